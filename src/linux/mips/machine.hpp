// MIPS Linux, little-endian, in its 64-bit ABI (n64, mips64el) and its 32-bit one (o32,
// mipsel): the entry point, the switch to the failure path's stack, the system-call
// instruction and how it says a failure, where the stack protector's guard lives, the
// signals and the kernel's signal structures, which MIPS numbers and lays out otherwise
// than most Linux machines, and the frames, which its code keeps no chain of. The code is
// not position-independent (-fno-pic -mno-abicalls, cmake/targets.tsv): a MIPS PIE reaches
// its own data through a GOT that the start-up would have to relocate, though the image
// lists no relocation for it. So the image is linked at a fixed address, and nothing in it
// is reached through the GOT or $gp (-G0: no small-data section either), which no code
// here sets.
#pragma once

#include "generic/assembly.hpp"
#include "generic/stack_guard.hpp"
#include "system_call_result.hpp"

#include <cstdint>

// What the two ABIs do otherwise here. o32's addresses are 32-bit, and its caller reserves
// 16 bytes at the foot of its frame, where the callee may keep its four argument
// registers; an argument past the fourth goes above them. n64's addresses are 64-bit
// (daddiu, not addiu, moves its $sp), and its caller reserves no such area.
#if _MIPS_SIM == _ABIO32
#define PRINT_TOKEN_MIPS_ARGUMENT_AREA "    addiu $sp, $sp, -16\n"
#define PRINT_TOKEN_MIPS_TAKE_PATH "    lw $t9, 16($sp)\n"
#define PRINT_TOKEN_MIPS_FAILURE_STACK "    la $sp, failure_stack_top - 16\n"
#elif _MIPS_SIM == _ABI64
#define PRINT_TOKEN_MIPS_ARGUMENT_AREA "    nop\n"
#define PRINT_TOKEN_MIPS_TAKE_PATH "    move $t9, $a3\n"
#define PRINT_TOKEN_MIPS_FAILURE_STACK "    dla $sp, failure_stack_top\n"
#else
#error "print-token has no MIPS start-up code for this ABI (n32)"
#endif

// The kernel starts the process at __start, the entry point that the MIPS linker looks
// for, with the initial stack (argc, argv, the environment, the auxiliary vector) at $sp,
// 16-byte aligned. start_program takes its address as its one argument, in $a0, and never
// returns. The call's delay slot, filled by hand, reserves o32's argument area below the
// initial stack.
#define PRINT_TOKEN_ENTRY_POINT                                                                \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(                                                             \
        __start, "    .set push\n"                                                             \
                 "    .set noreorder\n"                                                        \
                 "    move $a0, $sp\n"                                                         \
                 "    jal start_program\n" PRINT_TOKEN_MIPS_ARGUMENT_AREA "    break\n"        \
                 "    .set pop\n")

// run_failure_path (platform.hpp): the path starts on its own stack as if its caller had
// called it there. The path's arguments are where the call left them: on n64 the path
// itself is the fourth, in $a3; on o32 the outcome takes two registers and the path is the
// fifth word, which the caller stored above its argument area, at 16($sp), and the path
// gets an argument area of its own below the failure stack's top. $ra is left as the call
// left it, the return address into the caller. Nothing is written to the process's stack.
// The path never returns.
#define PRINT_TOKEN_FAILURE_PATH_SWITCH                                                        \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(                                                             \
        run_failure_path,                                                                      \
        "    .set push\n"                                                                      \
        "    .set noreorder\n" PRINT_TOKEN_MIPS_TAKE_PATH PRINT_TOKEN_MIPS_FAILURE_STACK       \
        "    jr $t9\n"                                                                         \
        "    nop\n"                                                                            \
        "    .set pop\n")

// One system call: its number in $v0, its arguments in $a0 to $a3. The kernel returns what
// the call returned in $v0 and $a3 zero, or on failure the error code itself, positive, in
// $v0 and $a3 non-zero. The call may change $at, $v1, the temporaries and hi and lo.
inline SystemCallResult system_call(long number, long a = 0, long b = 0, long c = 0,
                                    long d = 0) {
    register long v0 asm("$2"){number};
    register long a0 asm("$4"){a};
    register long a1 asm("$5"){b};
    register long a2 asm("$6"){c};
    register long a3 asm("$7"){d};
    asm volatile("syscall"
                 : "+r"(v0), "+r"(a3)
                 : "r"(a0), "r"(a1), "r"(a2)
                 : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24",
                   "$25", "hi", "lo", "memory");
    if (a3 != 0) {
        return {0, static_cast<int>(v0)};
    }
    return {v0, 0};
}

// The kernel's signal structures as MIPS has them (its <asm/signal.h> numbers the signals,
// write.cpp).

// The kernel's signal set, of which it reads 16 bytes (128 signals): one bit a signal, in
// words of the machine's long, signal 1 at bit 0 of the first word.
// cppcheck-suppress ctuOneDefinitionRuleViolation ; it reads every machine's, a build one
struct SignalSet {
    unsigned long words[16 / sizeof(unsigned long)];
};

// The kernel's struct sigaction on MIPS, as rt_sigaction takes it: the flags, the handler
// and the mask, and no restorer.
// cppcheck-suppress ctuOneDefinitionRuleViolation ; it reads every machine's, a build one
struct SignalAction {
    unsigned int flags;
    std::uintptr_t handler;
    SignalSet mask;
};

// GCC's MIPS code saves the caller's frame pointer and the return address wherever in its
// frame the function's layout puts them, at no fixed place from the frame pointer: there is
// no chain of frame records to follow, and the backtrace says so (backtrace.cpp).
#define PRINT_TOKEN_NO_FRAME_CHAIN
