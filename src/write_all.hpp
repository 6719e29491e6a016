// How a whole buffer is written through a system call that may take only part of it, be
// interrupted, or refuse: the policy that both platform halves write through
// (platform.hpp's write_stdout and write_stderr).
#pragma once

#include <cstddef>
#include <string_view>

// What one call of the system's write function reported.
struct WriteCall {
    enum class Status {
        accepted,
        interrupted,
        // The system knows no such output: on Linux a descriptor that is closed or not open
        // for writing, on Windows a handle that it calls invalid.
        no_output,
        failed,
    };
    Status status;
    std::size_t accepted; // units taken, for Status::accepted
    int error;            // the system's error code, for every other status
};

// The most calls, with no unit taken between them, that an interrupted write is made in: the
// first and its repetitions. The program sets no signal handler, so a real interruption is
// rare and soon over; one that comes back on every try (a seccomp filter that answers the
// call with EINTR) would keep the loop spinning for ever.
constexpr std::size_t max_interruptions = 16;

// How the write of a whole buffer ended.
struct WriteOutcome {
    enum class Status {
        written,
        // The process has no usable output of this kind, and nothing was written: started
        // without one, or with one the system calls invalid. Its output is to go nowhere,
        // and that is no failure.
        no_output,
        os_error,
        no_progress,
    };
    Status status;
    int error; // the system's error code, for Status::os_error and ::no_output
};

// Hands every unit of `data` to `write_once`, which makes one system call for as much of
// it as the system takes. A partial write is continued with the rest and an interrupted
// one is made again with the same units, in max_interruptions calls in a row at most: the
// last interruption ends the write as its error. A call that succeeds without taking
// anything would make the loop spin for ever, so it ends the write as no_progress.
template <typename Char, typename WriteOnce>
WriteOutcome write_all(std::basic_string_view<Char> data, WriteOnce write_once) {
    const std::size_t whole = data.size();
    std::size_t interruptions = 0;
    while (!data.empty()) {
        const WriteCall call = write_once(data);
        switch (call.status) {
        case WriteCall::Status::interrupted:
            if (++interruptions == max_interruptions) {
                return {WriteOutcome::Status::os_error, call.error};
            }
            continue;
        case WriteCall::Status::no_output:
            // No output holds only while nothing has gone out: once part of the data has
            // been written, the output was there, and its refusal of the rest is a refused
            // write like any other, or a cut line would pass for success.
            return {data.size() == whole ? WriteOutcome::Status::no_output
                                         : WriteOutcome::Status::os_error,
                    call.error};
        case WriteCall::Status::failed:
            return {WriteOutcome::Status::os_error, call.error};
        case WriteCall::Status::accepted:
            if (call.accepted == 0) {
                return {WriteOutcome::Status::no_progress, 0};
            }
            data.remove_prefix(call.accepted < data.size() ? call.accepted : data.size());
            interruptions = 0;
            break;
        }
    }
    return {WriteOutcome::Status::written, 0};
}
