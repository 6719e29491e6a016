// s390x Linux (64-bit IBM Z, big-endian): the entry point, the switch to the failure path's
// stack, the system-call instruction, where the stack protector's guard lives, and the
// frame records, which the code keeps only when compiled with -mbackchain and which hold
// the return address in the caller's frame; its system calls' results, its signals and the
// kernel's signal structures are the ones most Linux machines share (generic/).
#pragma once

#include "generic/assembly.hpp"
#include "generic/frame_pointer.hpp"
#include "generic/signal_action.hpp"
#include "generic/signals.hpp"
#include "generic/system_call.hpp"

#include <cstdint>

// The kernel starts the process here with the initial stack (argc, argv, the environment,
// the auxiliary vector) at r15, 8-byte aligned. start_program takes its address as its
// one argument and never returns; it is called with the 160 bytes that the ABI has a caller
// provide for its callee's registers, whose back chain is null, so that a walk of the
// chain ends at the start, and where start_program keeps its return address into _start.
// The last instruction, as GCC's trap, jumps into the middle of itself, which is no valid
// instruction.
#define PRINT_TOKEN_ENTRY_POINT                                                                \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(_start, "    lgr %r2, %r15\n"                                \
                                          "    aghi %r15, -160\n"                              \
                                          "    xc 0(8, %r15), 0(%r15)\n"                       \
                                          "    brasl %r14, start_program\n"                    \
                                          "    j .+2\n")

// run_failure_path (platform.hpp): the path starts on its own stack as if its caller had
// called it there. The path's arguments are where the call left them (r2 to r4), the path
// itself in r5; r14, the return address into the caller, is left as the call left it, and
// r15 becomes a frame at the failure stack's top (the 160 bytes that a caller provides)
// whose back chain is the caller's: the path saves its return address there, so that this
// frame stands for the caller's in the chain, and links it from the failure stack straight
// to the caller's caller. Nothing is written to the process's stack: the failure path
// takes of it no more than its caller's frame. The path never returns.
#define PRINT_TOKEN_FAILURE_PATH_SWITCH                                                        \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(run_failure_path, "    lg %r0, 0(%r15)\n"                    \
                                                    "    larl %r15, failure_stack_top\n"       \
                                                    "    aghi %r15, -160\n"                    \
                                                    "    stg %r0, 0(%r15)\n"                   \
                                                    "    br %r5\n")

// One system call: the number in r1, the arguments from r2, the result in r2 as most
// machines give it (generic/system_call.hpp). The kernel keeps every other register.
inline SystemCallResult system_call(long number, long a = 0, long b = 0, long c = 0,
                                    long d = 0) {
    register long r1 asm("r1"){number};
    register long r2 asm("r2"){a};
    register long r3 asm("r3"){b};
    register long r4 asm("r4"){c};
    register long r5 asm("r5"){d};
    asm volatile("svc 0" : "+r"(r2) : "r"(r1), "r"(r3), "r"(r4), "r"(r5) : "memory");
    return negated_error_result(r2);
}

// The stack protector reads its guard 40 bytes past the thread pointer, which is held in
// the access registers a0 (its high half) and a1 (its low half); GCC 12 has no option to
// read it elsewhere. The program has one thread and no C library to want the thread
// pointer for thread-local storage: it is set 40 bytes before a guard of the program's own,
// made before any protected function runs.
inline constinit std::uintptr_t stack_guard = 0;
[[gnu::always_inline]] inline void install_stack_guard(std::uintptr_t guard) {
    stack_guard = guard;
    constexpr std::uintptr_t guard_offset = 40;
    // The low half into a1, then the high half into a0.
    std::uintptr_t thread_pointer =
        reinterpret_cast<std::uintptr_t>(&stack_guard) - guard_offset;
    asm volatile("sar %%a1, %0\n\t"
                 "srlg %0, %0, 32\n\t"
                 "sar %%a0, %0"
                 : "+d"(thread_pointer)
                 :
                 : "memory");
}

// The frame record that the backtrace follows, in the frame that code compiled with
// -mbackchain keeps (this machine's row of cmake/targets.tsv gives the option): a
// function's frame opens with the back chain, its caller's stack pointer, then a reserved
// word and the save slots of r2 to r15, where the function that this one calls saves the
// registers it uses, r14, its return address into this one, among them. So the return
// address of a function is in its caller's frame. The stack is 8-byte aligned, and so
// every frame.
struct FrameRecord {
    const FrameRecord* caller;
    std::uintptr_t reserved_and_r2_to_r13[13];
    std::uintptr_t return_address; // r14's save slot
};
constexpr std::uintptr_t frame_record_alignment = 8;

// GCC's frame address is the stack pointer that the function was called with, its caller's
// frame: there is the record with its return address.
inline const FrameRecord* frame_record_of(const void* frame_address) {
    return static_cast<const FrameRecord*>(frame_address);
}
