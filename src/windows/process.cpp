// The Windows half's process (platform.hpp): the failure path's start, and the end.
#include "platform.hpp"

#include <windows.h>

// On the thread's stack, the only one a backtrace is taken on here (platform.hpp says why).
void run_failure_path(WriteOutcome failure, const char* file, int line, FailurePath path) {
    path(failure, file, line);
    __builtin_unreachable(); // the path ends the process
}

void exit_process(int status) { ExitProcess(static_cast<UINT>(status)); }
