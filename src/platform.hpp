// What the output layer needs of the operating system, and nothing else: the seam between
// the shared code (output.cpp, os_error.cpp) and the two platform halves behind it, linux/
// and windows/, which keep each concern in a file of the same name: write.cpp (the writes
// on the standard outputs), error_text.cpp (system_message), backtrace.cpp, setting.cpp and
// process.cpp (the failure path's start and the process's end). The platform halves return
// data; every text of the fatal report is written by the shared code, and none of it names
// a platform.
#pragma once

#include "write_all.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The most the fatal report holds, in bytes of UTF-8. The report goes out in one write, and
// a pipe takes a write of up to 4 KiB whole (POSIX's PIPE_BUF on Linux), so the reports of
// runs that share one pipe never interleave.
constexpr std::size_t report_capacity = 4096;

// Writes every byte of `bytes` to standard output, through write_all(): no_output where the
// process has no standard output.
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

// Runs `path` once a write has failed, and never returns. C linkage, and the path last,
// after the arguments it takes, where they already are for a call of it. It has three kinds
// of definition, by where the path runs:
//  - the Linux program's, a few instructions of machine code in each machine's header
//    (linux/MACHINE/machine.hpp, emitted by linux/start.cpp), which run the path on a stack
//    of its own (linux/failure_stack.cpp), so that it takes of the process's stack no more
//    than the call of this function, less than the call of write_stdout() before it, which
//    the success path makes too: wherever the success path runs, so does the failure path,
//    however little of the stack the environment has left;
//  - the Linux half's on the C library (linux/hosted.cpp, for the sanitizers and the unit
//    tests), which calls the path on the thread's stack, the only one AddressSanitizer
//    accepts;
//  - the Windows half's (windows/process.cpp), which calls it on the thread's stack too: the
//    system's unwinder, which RtlCaptureStackBackTrace uses, ends the trace at any frame
//    outside the thread's stack bounds (as the arm64 exe's own walk does, by the same
//    bounds), so a trace taken on another stack would stop at its first frame (the path's
//    stack use is bounded at compile time there, src/CMakeLists.txt).
extern "C" [[noreturn]] void run_failure_path(WriteOutcome failure, const char* file, int line,
                                              FailurePath path);

// Ends the process with `status`. Nothing is left in any buffer: the output layer keeps
// none.
[[noreturn]] void exit_process(int status);
