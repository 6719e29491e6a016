// i386 Linux: the entry point, the switch to the failure path's stack and the system-call
// instruction; its system calls' results, its signals and the kernel's signal structures, and
// its frame records are the ones most Linux machines share, and its stack protector's guard
// a global (generic/), read relative to the code as on x86-64.
#pragma once

#include "generic/assembly.hpp"
#include "generic/frame_pointer.hpp"
#include "generic/frame_record.hpp"
#include "generic/stack_guard.hpp"
#include "generic/signal_action.hpp"
#include "generic/signals.hpp"
#include "generic/system_call.hpp"

// The kernel starts the process here with the initial stack (argc, argv, the environment,
// the auxiliary vector) at %esp, which is 16-byte aligned. start_program takes its address
// as its one argument, on the stack, which is 16-byte aligned again at the call, as every
// call has it; it never returns. The frame pointer is cleared first, so that a walk of the
// frame-pointer chain ends at the start.
// Code compiled position-independent for i386 calls __stack_chk_fail_local, the hidden name
// that a C library would give its __stack_chk_fail within each module: here the one
// function under both names (start.cpp).
#define PRINT_TOKEN_ENTRY_POINT                                                                \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(_start, "    xor %ebp, %ebp\n"                               \
                                          "    mov %esp, %eax\n"                               \
                                          "    sub $12, %esp\n"                                \
                                          "    push %eax\n"                                    \
                                          "    call start_program\n"                           \
                                          "    hlt\n");                                        \
    asm(".pushsection .text\n"                                                                 \
        ".global __stack_chk_fail_local\n"                                                     \
        ".hidden __stack_chk_fail_local\n"                                                     \
        ".set __stack_chk_fail_local, __stack_chk_fail\n"                                      \
        ".popsection\n")

// run_failure_path (platform.hpp): the path starts on its own stack as if its caller had
// called it there. The path's arguments are on the stack, above the return address into the
// caller: the failure (two words), the file and the line, then the path itself, which is
// not the path's to take. The return address and those four words move to the failure
// stack's top, so that at the path's first instruction they lie where a call of the path
// would have left them, %esp 4 below a 16-byte boundary as after any call, and the path's
// frame record, the caller's %ebp and that return address, links the frame-pointer chain
// from the failure stack straight to the caller's frame. The failure stack is found relative
// to this code, whose address a call to the next instruction leaves where the return address
// was: of the process's stack the switch takes no more than the call and its arguments. The
// path never returns.
#define PRINT_TOKEN_FAILURE_PATH_SWITCH                                                        \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(run_failure_path,                                            \
                                  "    pop %eax\n"                                             \
                                  "    call 1f\n"                                              \
                                  "1:  pop %ecx\n"                                             \
                                  "    mov 16(%esp), %edx\n"                                   \
                                  "    lea failure_stack_top - 1b(%ecx), %ecx\n"               \
                                  "    xchg %ecx, %esp\n"                                      \
                                  "    push 12(%ecx)\n"                                        \
                                  "    push 8(%ecx)\n"                                         \
                                  "    push 4(%ecx)\n"                                         \
                                  "    push (%ecx)\n"                                          \
                                  "    push %eax\n"                                            \
                                  "    jmp *%edx\n")

// One system call, its result in %eax as most machines give it (generic/system_call.hpp),
// its arguments in %ebx, %ecx, %edx and %esi.
inline SystemCallResult system_call(long number, long a = 0, long b = 0, long c = 0,
                                    long d = 0) {
    long result;
    asm volatile("int $0x80"
                 : "=a"(result)
                 : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d)
                 : "memory");
    return negated_error_result(result);
}
