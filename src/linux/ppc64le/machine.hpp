// 64-bit little-endian PowerPC Linux (ppc64el), the ELFv2 ABI: the entry point, the switch
// to the failure path's stack, the system-call instruction and how it says a failure,
// where the stack protector's guard lives, and the frame records, which hold the return
// address in the caller's frame; its signals and the kernel's signal structures are the
// ones most Linux machines share (generic/).
#pragma once

#include "generic/assembly.hpp"
#include "generic/frame_pointer.hpp"
#include "generic/signal_action.hpp"
#include "generic/signals.hpp"
#include "system_call_result.hpp"

#include <cstdint>

// The kernel starts the process here with the initial stack (argc, argv, the environment,
// the auxiliary vector) at r1. The code reaches its data relative to the TOC pointer, r2,
// which nothing has set: _start computes it from its own address (the link gives the
// distance, so no relocation is left). start_program takes the initial stack as its one
// argument and never returns; it is called with the frame that the ABI has a caller
// provide, 16-byte aligned, whose back chain is null, so that a walk of the chain ends at
// the start, and in whose LR save word start_program keeps its return address into _start.
#define PRINT_TOKEN_ENTRY_POINT                                                                \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(_start, "    mr 3, 1\n"                                      \
                                          "    bcl 20, 31, 1f\n"                               \
                                          "1:  mflr 12\n"                                      \
                                          "    addis 2, 12, (.TOC. - 1b)@ha\n"                 \
                                          "    addi 2, 2, (.TOC. - 1b)@l\n"                    \
                                          "    clrrdi 1, 1, 4\n"                               \
                                          "    li 0, 0\n"                                      \
                                          "    stdu 0, -32(1)\n"                               \
                                          "    bl start_program\n"                             \
                                          "    trap\n")

// run_failure_path (platform.hpp): the path starts on its own stack as if its caller had
// called it there. The path's arguments are where the call left them (r3 to r5), the path
// itself in r6, entered through its global entry point, which wants its address in r12;
// the link register, the return address into the caller, is left as the call left it, and
// r1 becomes a frame at the failure stack's top (16-byte aligned, the 32 bytes that a
// caller provides) whose back chain is the caller's: the path keeps its return address
// there, so that this frame stands for the caller's in the chain, and links it from the
// failure stack straight to the caller's caller. Nothing is written to the process's
// stack: the failure path takes of it no more than its caller's frame. The path never
// returns.
#define PRINT_TOKEN_FAILURE_PATH_SWITCH                                                        \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(run_failure_path,                                            \
                                  "    ld 0, 0(1)\n"                                           \
                                  "    addis 11, 2, failure_stack_top@toc@ha\n"                \
                                  "    addi 11, 11, failure_stack_top@toc@l\n"                 \
                                  "    stdu 0, -32(11)\n"                                      \
                                  "    mr 1, 11\n"                                             \
                                  "    mr 12, 6\n"                                             \
                                  "    mtctr 12\n"                                             \
                                  "    bctr\n")

// One system call: the number in r0, the arguments from r3, the result in r3. A failure
// sets the summary-overflow bit of condition field 0 and leaves the error code in r3,
// positive; the instruction leaves the other volatile registers undefined.
inline SystemCallResult system_call(long number, long a = 0, long b = 0, long c = 0,
                                    long d = 0) {
    register long r0 asm("r0"){number};
    register long r3 asm("r3"){a};
    register long r4 asm("r4"){b};
    register long r5 asm("r5"){c};
    register long r6 asm("r6"){d};
    // The condition register after the call, into r0: condition field 0 is its top four
    // bits, of which summary overflow is the last.
    asm volatile("sc\n\tmfcr %0"
                 : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5), "+r"(r6)
                 :
                 : "r7", "r8", "r9", "r10", "r11", "r12", "cr0", "cr1", "cr5", "cr6", "cr7",
                   "ctr", "xer", "memory");
    constexpr long summary_overflow = 1L << 28;
    if ((r0 & summary_overflow) != 0) {
        return {0, static_cast<int>(r3)};
    }
    return {r3, 0};
}

// The stack protector reads its guard at r13 plus 0 (-mstack-protector-guard=tls with
// -reg=r13 and -offset=0, the options of this machine's row of cmake/targets.tsv): r13 is
// the thread pointer, which the ABI keeps from the compiler's use, and the program has one
// thread and no C library to want it for thread-local storage. It points at a guard of the
// program's own: one instruction, made before any protected function runs. (A global guard
// would be read through a TOC entry, a pointer that nothing would relocate.)
inline constinit std::uintptr_t stack_guard = 0;
[[gnu::always_inline]] inline void install_stack_guard(std::uintptr_t guard) {
    stack_guard = guard;
    asm volatile("mr 13, %0" : : "r"(&stack_guard) : "memory");
}

// The frame record that the backtrace follows: a function's frame opens with the back
// chain, its caller's stack pointer, which every frame stores as it is made; the word for
// the condition register; and the link register's save word, where the function that this
// one calls keeps its return address into this one. So the return address of a function
// is in its caller's frame, the record that its own frame's back chain leads to. The
// stack is 16-byte aligned, and so every frame.
struct FrameRecord {
    const FrameRecord* caller;
    std::uintptr_t condition_register; // its save word, and a reserved one
    std::uintptr_t return_address;
};
constexpr std::uintptr_t frame_record_alignment = 16;

// GCC's frame address is the function's own stack pointer, where its frame begins: the
// record with its return address is its caller's frame, one back chain up.
inline const FrameRecord* frame_record_of(const void* frame_address) {
    return static_cast<const FrameRecord* const*>(frame_address)[0];
}
