// What the output layer needs of the operating system: the seam between the shared code in
// output.cpp and the platform halves behind it (linux/, a file for each part, and
// windows/system.cpp). The platform halves return data; every text of the fatal report is
// written by output.cpp, and none of it names a platform.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The most the fatal report holds, in bytes of UTF-8. The report goes out in one write, and
// a pipe takes a write of up to 4 KiB whole (POSIX's PIPE_BUF on Linux), so the reports of
// runs that share one pipe never interleave.
constexpr std::size_t report_capacity = 4096;

// Marks the static storage that only the failure path uses: its buffers are there rather
// than on the stack, so that the path runs wherever the success path runs. Zero-filled and
// never touched on the success path, they cost it nothing, as long as the zero-filled data
// that every run touches (where the start-up records the environment, the stack guard)
// does not share their pages: on ELF they go in
// a section that failure-path.ld places after all the rest. (GCC gives a named section no
// file space only under a name it knows for zero-filled data; .bss.* is the default linker
// script's, so .sbss.*, which neither the x86-64 nor the arm64 script uses.)
#ifdef __ELF__
#define FAILURE_PATH_SECTION ".sbss.failure_path"
#define FAILURE_PATH_STORAGE [[gnu::section(FAILURE_PATH_SECTION)]]
#else
#define FAILURE_PATH_STORAGE
#endif

// What one call of the system's write function reported.
struct WriteCall {
    enum class Status { accepted, interrupted, failed };
    Status status;
    std::size_t accepted; // units taken, for Status::accepted
    int error;            // the system's error code, for Status::failed and ::interrupted
};

// The most interruptions in a row, with no unit taken between them, that a write is
// repeated through. The program sets no signal handler, so a real interruption is rare and
// soon over; one that comes back on every try (a seccomp filter that answers the call with
// EINTR) would keep the loop spinning for ever.
constexpr std::size_t max_interruptions = 16;

// How the write of a whole buffer ended.
struct WriteOutcome {
    enum class Status {
        written,
        // The process has no usable standard output: started without one, or with one the
        // system calls invalid. Its output is to go nowhere, and that is no failure.
        no_stdout,
        os_error,
        no_progress,
    };
    Status status;
    int error; // the system's error code, for Status::os_error
};

// Hands every unit of `data` to `write_once`, which makes one system call for as much of
// it as the system takes. A partial write is continued with the rest and an interrupted
// one is repeated with the same units, up to max_interruptions in a row: the last
// interruption ends the write as its error. A call that succeeds without taking anything
// would make the loop spin for ever, so it ends the write as no_progress.
template <typename Char, typename WriteOnce>
WriteOutcome write_all(std::basic_string_view<Char> data, WriteOnce write_once) {
    std::size_t interruptions = 0;
    while (!data.empty()) {
        const WriteCall call = write_once(data);
        switch (call.status) {
        case WriteCall::Status::interrupted:
            if (++interruptions == max_interruptions) {
                return {WriteOutcome::Status::os_error, call.error};
            }
            continue;
        case WriteCall::Status::failed:
            return {WriteOutcome::Status::os_error, call.error};
        case WriteCall::Status::accepted:
            if (call.accepted == 0) {
                return {WriteOutcome::Status::no_progress, 0};
            }
            data.remove_prefix(std::min(call.accepted, data.size()));
            interruptions = 0;
            break;
        }
    }
    return {WriteOutcome::Status::written, 0};
}

// Writes every byte of `bytes` to standard output, through write_all().
WriteOutcome write_stdout(std::string_view bytes);

// Writes the UTF-8 `report`, at most report_capacity bytes, to standard error in one
// request, as well as it can. It is the last thing the process says, and there is nowhere
// left to report a failure of its own.
void write_stderr(std::string_view report);

// The system's own message for error `code`, as the system words it, trailing line break
// and all: UTF-8 written at the start of `buffer`, and cut to fit it. When the system has no
// message for the code, `text` is empty, `lookup` names the system's function that looked
// it up, as the report names it, and `lookup_error` says why the look-up failed.
struct SystemMessage {
    std::string_view text;
    std::string_view lookup;
    int lookup_error;
};
SystemMessage system_message(int code, std::span<char> buffer);

// One frame of a backtrace: the module that holds the code, the return address's offset
// from the module's base (stable however the system placed it) and, when known, the
// function's name.
struct Frame {
    std::string_view module;
    std::uintptr_t offset;
    std::string_view function;
};

// The calling thread's frames, innermost first, from the function that calls this one on:
// the trace starts where the failure is being reported. The frames and their names are held
// in the platform file's static storage until the next call.
std::span<const Frame> capture_backtrace();

// An environment setting, read through the system. A value too long for the platform's
// buffer is neither empty nor any short word: it is only known to be long.
struct Setting {
    enum class State { unset_or_empty, value, too_long };
    State state;
    std::string_view value; // UTF-8, for State::value
};
Setting read_setting(const char* name);

// The failure path: it reports `failure` at the caller's place, `file` and `line`, and ends
// the process.
using FailurePath = void (*)(WriteOutcome failure, const char* file, int line);

// Runs `path` once a write has failed, and never returns. The Linux program runs it on a stack
// of its own, in the failure path's static storage, so that it takes of the process's stack no
// more than the call of this function, less than the call of write_stdout() before it, which
// the success path makes too: wherever the success path runs, so does the failure path, however
// little of the stack the environment has left. Windows keeps it on the thread's stack: the
// system's unwinder, which RtlCaptureStackBackTrace uses, ends the trace at any frame outside
// the thread's stack bounds (as the arm64 exe's own walk does, by the same bounds), so a trace
// taken on another stack would stop at its first frame (the path's stack use is bounded at
// compile time there, src/CMakeLists.txt). C linkage, and the path last, after the arguments it
// takes, where they already are for a call of it: in the Linux program this is a few
// instructions of machine code (machine.hpp).
extern "C" [[noreturn]] void run_failure_path(WriteOutcome failure, const char* file, int line,
                                              FailurePath path);

// Ends the process with `status`. Nothing is left in any buffer: the output layer keeps
// none.
[[noreturn]] void exit_process(int status);
