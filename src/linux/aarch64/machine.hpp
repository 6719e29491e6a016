// arm64 Linux: the entry point, the switch to the failure path's stack, the system-call
// instruction and where the stack protector's guard lives; its system calls' results, its
// signals and the kernel's signal structures, and its frame records are the ones most Linux
// machines share (generic/).
#pragma once

#include "generic/assembly.hpp"
#include "generic/frame_pointer.hpp"
#include "generic/frame_record.hpp"
#include "generic/signal_action.hpp"
#include "generic/signals.hpp"
#include "generic/system_call.hpp"

#include <cstdint>

// The code is built for branch target identification (BTI) and return-address signing
// (-mbranch-protection=standard, src/CMakeLists.txt), and its image marked for both: on a
// processor that has BTI, an indirect branch into the image's code must land on a landing
// pad that admits its kind, or the process dies of SIGILL. The compiler gives its functions
// theirs; the two functions below are the program's own assembly, and each opens with
// `bti c` too (a hint, a no-op on a processor without BTI), which admits a call through a
// register and a jump through x16 or x17, so that they hold to the mark as the compiler's
// functions do, wherever they are entered from.

// The kernel starts the process here with the initial stack (argc, argv, the environment,
// the auxiliary vector) at sp, which is 16-byte aligned. start_program takes its address as
// its one argument and never returns; the frame pointer is cleared first, so that a walk of
// the frame-record chain ends at the start.
#define PRINT_TOKEN_ENTRY_POINT                                                                \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(_start, "    bti c\n"                                        \
                                          "    mov x29, #0\n"                                  \
                                          "    mov x0, sp\n"                                   \
                                          "    bl start_program\n"                             \
                                          "    brk #0\n")

// run_failure_path (platform.hpp): the path starts on its own stack as if its caller had
// called it there. The path's arguments are where the call left them (x0 to x2), the path
// itself in x3; the frame pointer and the link register, the return address into the
// caller, are left as the call left them, so that the path's frame record, which it keeps
// at the foot of its frame, links the chain from the failure stack straight to the caller's
// record. sp is the failure stack's top, 16-byte aligned as at any call. Nothing is written
// to the process's stack: the failure path takes of it no more than its caller's frame,
// below which the success path's call of write_stdout() goes, and so no more of it than the
// success path, by the structure alone (qemu-user, under which the arm64 program is
// tested here, shows a tracer the emulator's stack, not the program's). The path never
// returns. The jump into the path goes through x16: BTI admits a jump through x16 or x17 at
// a function's own landing pad (`bti c`, or the `paciasp` that signs its return address),
// but a jump through any other register only at a jump's (`bti j`), which the compiler
// gives no function.
#define PRINT_TOKEN_FAILURE_PATH_SWITCH                                                        \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(run_failure_path,                                            \
                                  "    bti c\n"                                                \
                                  "    adrp x16, failure_stack_top\n"                          \
                                  "    add x16, x16, :lo12:failure_stack_top\n"                \
                                  "    mov sp, x16\n"                                          \
                                  "    mov x16, x3\n"                                          \
                                  "    br x16\n")

// One system call, its result in x0 as most machines give it (generic/system_call.hpp).
inline SystemCallResult system_call(long number, long a = 0, long b = 0, long c = 0,
                                    long d = 0) {
    register long x8 asm("x8"){number};
    register long x0 asm("x0"){a};
    register long x1 asm("x1"){b};
    register long x2 asm("x2"){c};
    register long x3 asm("x3"){d};
    asm volatile("svc #0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
    return negated_error_result(x0);
}

// The stack protector reads its guard at the thread register plus 0 (-mstack-protector-
// guard=sysreg, src/CMakeLists.txt says why not a global). The program has one thread and
// no C library to want the register for thread-local storage: it points at a guard of the
// program's own. The write is one instruction, made before any protected function runs.
inline constinit std::uintptr_t stack_guard = 0;
[[gnu::always_inline]] inline void install_stack_guard(std::uintptr_t guard) {
    stack_guard = guard;
    asm volatile("msr tpidr_el0, %0" : : "r"(&stack_guard) : "memory");
}

// A return address as a frame record keeps it, as an address in the code. A function built
// with return-address signing signs the link register before it saves it in its record
// (`paciasp`), and on a processor with pointer authentication the signature fills the
// address's top bits, so that the address lies in no module until it is stripped: by
// `xpaclri` (a hint, which a processor without pointer authentication takes as a no-op, and
// which works on the link register alone, so the address passes through x30).
#define PRINT_TOKEN_SIGNED_RETURN_ADDRESSES
inline std::uintptr_t unsigned_return_address(std::uintptr_t address) {
    register std::uintptr_t x30 asm("x30"){address};
    asm("hint #7" : "+r"(x30)); // xpaclri
    return x30;
}
