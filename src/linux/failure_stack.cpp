// The failure path's own stack (run_failure_path, platform.hpp), 4 KiB, 16-byte aligned as the
// stack is at a call, with the failure path's other zero-filled storage. Laid out by the
// assembler, which names both its ends (failure_stack.hpp). The stack protector's guard lies
// on neither stack, so the canaries of the path's frames are checked here as anywhere.
// tests/stack_need.cpp measures what the path takes of it, with the backtrace and without,
// and checks that it is at most half.
#include "failure_path_storage.hpp"

asm(".pushsection " FAILURE_PATH_SECTION ", \"aw\", %nobits\n"
    ".balign 16\n"
    ".global failure_stack, failure_stack_top\n"
    ".hidden failure_stack, failure_stack_top\n"
    "failure_stack:\n"
    "    .skip 4096\n"
    "failure_stack_top:\n"
    ".popsection\n");
