// The process as the Linux half knows it, in the release program and in a build on the C
// library alike: what the start-up recorded of how the kernel started it (process.hpp), and
// its end.
#include "process.hpp"
#include "platform.hpp"

#ifdef PRINT_TOKEN_HOSTED
#include <cstdlib>
#else
#include "machine.hpp"

#include <asm/unistd.h>
#endif

constinit ProcessStart process_start{};

void exit_process(int status) {
#ifdef PRINT_TOKEN_HOSTED
    // On the C library (hosted.cpp), through its exit, so that what it runs at exit (a
    // sanitizer's leak check among it) runs on this path as it does when main returns.
    std::exit(status);
#else
    static_cast<void>(system_call(__NR_exit_group, status));
    __builtin_unreachable();
#endif
}
