// The layer between main and the operating system: the standard-output writer and the
// fatal report for a write that the system refuses.
//
// main needs print_stdout() alone. The rest of this header is the seam between the
// shared code in output.cpp and the one file per platform behind it (output_posix.cpp,
// output_windows.cpp), which supplies the handful of system calls declared at the end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string_view>

// Writes `bytes` to standard output in one request. A process without a usable standard
// output drops them silently; any other refusal ends the process with a report on
// standard error that names `where`, and exit status 101.
void print_stdout(std::string_view bytes,
                  std::source_location where = std::source_location::current());

// What one call of the system's write function reported.
struct WriteCall {
    enum class Status { accepted, interrupted, failed };
    Status status;
    std::size_t accepted; // units taken, for Status::accepted
    int error;            // the system's error code, for Status::failed
};

// How the write of a whole buffer ended.
struct WriteOutcome {
    enum class Status { written, os_error, no_progress };
    Status status;
    int error; // the system's error code, for Status::os_error
};

// Hands every unit of `data` to `write_once`, which makes one system call for as much of
// it as the system takes. A partial write is continued with the rest and an interrupted
// one is repeated with the same units. A call that succeeds without taking anything
// would make the loop spin for ever, so it ends the write as no_progress.
template <typename Char, typename WriteOnce>
WriteOutcome write_all(std::basic_string_view<Char> data, WriteOnce write_once) {
    while (!data.empty()) {
        const WriteCall call = write_once(data);
        switch (call.status) {
        case WriteCall::Status::interrupted:
            continue;
        case WriteCall::Status::failed:
            return {WriteOutcome::Status::os_error, call.error};
        case WriteCall::Status::accepted:
            if (call.accepted == 0) {
                return {WriteOutcome::Status::no_progress, 0};
            }
            data.remove_prefix(std::min(call.accepted, data.size()));
            break;
        }
    }
    return {WriteOutcome::Status::written, 0};
}

// The fatal report as it is put together: UTF-8 text in a fixed buffer on the stack. The
// failure path does not lean on the heap, and with no operator new anywhere the program
// links no C++ run-time library at all. Text past the end of the buffer is dropped. 4 KiB
// holds the report and a backtrace of the program's frames many times over, and leaves
// the failure path room on a stack that a user has limited to 16 KiB.
class Report {
public:
    static constexpr std::size_t capacity = 4096;

    void append(std::string_view text);
    void append(char c) { append(std::string_view(&c, 1)); }
    void append_decimal(long long value, std::size_t width = 0); // right-aligned in `width`
    void append_hex(std::uintptr_t value);
    std::string_view text() const { return {buffer_, size_}; }

private:
    char buffer_[capacity]{};
    std::size_t size_ = 0;
};

// Helpers from output.cpp that both platform files format with.

// Appends the system's `message` for error `code`, without the trailing white space (such
// as a line break) that some systems end it with, followed by " (os error CODE)".
void append_error_code(Report& report, std::string_view message, int code);

// Appends one numbered backtrace line: the module, the frame's offset from the module's
// base (stable however the system placed it) and, when known, the function.
void append_frame(Report& report, std::size_t index, std::string_view module,
                  std::uintptr_t offset, std::string_view function);

// Supplied by the platform file.

// The error code with which a write fails when standard output is missing or invalid.
extern const int invalid_handle_error;

// Writes every byte of `bytes` to standard output, through write_all().
WriteOutcome write_stdout(std::string_view bytes);

// Writes the UTF-8 `report` to standard error as well as it can. It is the last thing the
// process says, and there is nowhere left to report a failure of its own.
void write_stderr(std::string_view report);

// Appends the text for the system's error `code`: the system's own message and the code.
void append_os_error(Report& report, int code);

// Appends a backtrace of the calling thread, innermost frame first, through append_frame().
void append_backtrace(Report& report);
