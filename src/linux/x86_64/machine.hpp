// x86-64 Linux: the entry point, the switch to the failure path's stack, the system-call
// instruction; its system calls' results, its signals and the kernel's signal structures,
// and its frame records are the ones most Linux machines share, and its stack protector's
// guard is a global (generic/).
#pragma once

#include "generic/assembly.hpp"
#include "generic/frame_pointer.hpp"
#include "generic/frame_record.hpp"
#include "generic/signal_action.hpp"
#include "generic/signals.hpp"
#include "generic/stack_guard.hpp"
#include "generic/system_call.hpp"

// The code is built for control-flow enforcement (-fcf-protection=full, src/CMakeLists.txt),
// and its image marked for indirect-branch tracking (IBT) and the shadow stack (SHSTK):
//  - IBT: an indirect branch, and the kernel's entry into the program, must land on an
//    `endbr64` (a no-op on a processor without CET). The compiler gives one to every
//    function that may be so entered; the two functions below are the program's own
//    assembly, and open with one too. The link checks that the entry point and every code
//    address that the code computes begin with one (cmake/branch-protection.cmake).
//  - SHSTK: every `ret` must return to the address that its `call` pushed, which the shadow
//    stack keeps apart. The compiled code pairs them (no setjmp, no exceptions, no signal
//    handler). _start's one call, of start_program, never returns: start_program ends the
//    process. run_failure_path moves the return address that its call pushed from the
//    process's stack to the failure stack's top, where the shadow stack still holds it
//    on its own top, and jumps to the path, which ends the process without returning: no
//    `ret` reads the moved address, and one that did would find the shadow stack's
//    entry the same. (Linux enables a shadow stack only for a program that asks for one,
//    which this one does not: README.md says why.)

// The kernel starts the process here with the initial stack (argc, argv, the environment,
// the auxiliary vector) at %rsp, which is 16-byte aligned. start_program takes its address
// as its one argument and never returns; the frame pointer is cleared first, so that a
// walk of the frame-pointer chain ends at the start.
#define PRINT_TOKEN_ENTRY_POINT                                                                \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(_start, "    endbr64\n"                                      \
                                          "    xor %ebp, %ebp\n"                               \
                                          "    mov %rsp, %rdi\n"                               \
                                          "    call start_program\n"                           \
                                          "    hlt\n")

// run_failure_path (platform.hpp): the path starts on its own stack as if its caller had
// called it there. The path's arguments are where the call left them (%rdi, %rsi, %edx), the
// path itself in %rcx; the return address into the caller moves to the failure stack's top,
// so that %rsp is 8 below a 16-byte boundary at the path's first instruction, as after any
// call, and the path's frame record, the caller's %rbp and that return address, links the
// frame-pointer chain from the failure stack straight to the caller's frame. Of the process's
// stack the switch takes the 8 bytes of the call alone. The path never returns.
#define PRINT_TOKEN_FAILURE_PATH_SWITCH                                                        \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(run_failure_path, "    endbr64\n"                            \
                                                    "    pop %rax\n"                           \
                                                    "    lea failure_stack_top(%rip), %rsp\n"  \
                                                    "    push %rax\n"                          \
                                                    "    jmp *%rcx\n")

// One system call, its result in %rax as most machines give it (generic/system_call.hpp).
// The instruction clobbers %rcx and %r11.
inline SystemCallResult system_call(long number, long a = 0, long b = 0, long c = 0,
                                    long d = 0) {
    long result;
    register long r10 asm("r10"){d};
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    return negated_error_result(result);
}
