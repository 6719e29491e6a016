// The Linux half of the output layer on the C library, for the builds that need one: the
// sanitizers' run-times and GoogleTest run on glibc. The release program's start-up
// (start.cpp) is replaced by glibc's, which hands over the same environment and auxiliary
// vector, and the process ends through glibc's exit (process.cpp says why); everything else
// is the code that ships.
#include "process.hpp"
#include "platform.hpp"

namespace {

// glibc calls its constructors with main's arguments and the environment as the kernel
// laid it out, before any later change: the auxiliary vector follows its null.
[[gnu::constructor]] void adopt_process_start(int /*argc*/, char** /*argv*/,
                                              char** environment) {
    process_start = process_start_at(environment);
}

} // namespace

// The failure path stays on the thread's stack here, and the failure stack
// (failure_stack.cpp) goes unused. AddressSanitizer takes the thread's stack to be where the
// code runs: before each call of a function that does not return (the exit) it clears what
// it knows of the stack from the stack pointer up to the thread's stack top, which from
// another stack is most of the address space, and that it refuses with a warning on
// standard error, into the report. Its red zones also make the path's frames larger than
// the failure stack.
void run_failure_path(WriteOutcome failure, const char* file, int line, FailurePath path) {
    path(failure, file, line);
    __builtin_unreachable(); // the path ends the process
}
