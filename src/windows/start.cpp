// The exe's start-up code, in place of a C run-time's: the entry point, and what the
// compiler's code for main expects to call first. The exe imports KERNEL32.dll alone; the
// command line is never read or parsed, so that ignoring it is a fact of the binary.
#include "stack_guard.hpp"
#include "platform.hpp"

#include <windows.h>

#include <cstdint>

int main();

extern "C" {

// mingw's g++ makes main call __main first, for a C run-time's constructors; libgcc's
// __main would need atexit. The program has no static constructors (their list in the exe
// is empty, tests/hardening.sh checks it), so there is nothing to run.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): g++'s name
void __main() {}

// The entry point. It must not keep a canary of its own: the guard may change under it.
[[noreturn]] __attribute__((no_stack_protector)) void start() {
    // A loader that does not seed the guard (one that reads no load configuration) leaves
    // the default: then it is seeded here, from what differs between runs and processes
    // (the performance counter's time, the process and thread IDs, where the stack is).
    // That is weaker than the loader's random value: guessable by a local user who can
    // watch the process start, though not by whoever could only overwrite a frame from
    // outside, and the program reads no input at all.
    if (__stack_chk_guard == default_stack_guard) {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        const std::uintptr_t seed = static_cast<std::uintptr_t>(counter.QuadPart) ^
                                    GetCurrentProcessId() ^ (GetCurrentThreadId() << 16) ^
                                    reinterpret_cast<std::uintptr_t>(&counter);
        // Never the default again, nor zero.
        __stack_chk_guard =
            seed == default_stack_guard || seed == 0 ? ~default_stack_guard : seed;
    }
#pragma GCC diagnostic push
    // Calling main is the start-up code's work, which this is.
#pragma GCC diagnostic ignored "-Wpedantic"
    exit_process(main());
#pragma GCC diagnostic pop
}

} // extern "C"
