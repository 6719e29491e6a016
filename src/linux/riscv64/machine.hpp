// riscv64 Linux: the entry point, the switch to the failure path's stack, the system-call
// instruction, where the stack protector's guard lives, the kernel's struct sigaction, which
// has no restorer here, and where the frame pointer points, just above its frame record; its
// system calls' results, its signal set, and its frame records' layout
// are the ones most Linux machines share (generic/).
#pragma once

#include "generic/assembly.hpp"
#include "generic/frame_record.hpp"
#include "generic/signals.hpp"
#include "generic/system_call.hpp"

#include <cstdint>

// The kernel starts the process here with the initial stack (argc, argv, the environment,
// the auxiliary vector) at sp, which is 16-byte aligned. start_program takes its address as
// its one argument and never returns; the frame pointer (s0) is cleared first, so that a
// walk of the frame-record chain ends at the start. gp is left as the kernel left it: nothing
// reads it, for the code reaches its data relative to the pc, and the linker relaxes none of
// those accesses to gp in a PIE.
#define PRINT_TOKEN_ENTRY_POINT                                                                \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(_start, "    li s0, 0\n"                                     \
                                          "    mv a0, sp\n"                                    \
                                          "    call start_program\n"                           \
                                          "    unimp\n")

// run_failure_path (platform.hpp): the path starts on its own stack as if its caller had
// called it there. The path's arguments are where the call left them (a0 to a2), the path
// itself in a3; the frame pointer and ra, the return address into the caller, are left as
// the call left them, so that the path's frame record, which it keeps just below its frame
// pointer, links the chain from the failure stack straight to the caller's frame. sp is the
// failure stack's top, 16-byte aligned as at any call. As on arm64, nothing is written to the
// process's stack. The path never returns.
#define PRINT_TOKEN_FAILURE_PATH_SWITCH                                                        \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(run_failure_path, "    lla sp, failure_stack_top\n"          \
                                                    "    jr a3\n")

// One system call, its number in a7 and its result in a0 as most machines give it
// (generic/system_call.hpp).
inline SystemCallResult system_call(long number, long a = 0, long b = 0, long c = 0,
                                    long d = 0) {
    register long a7 asm("a7"){number};
    register long a0 asm("a0"){a};
    register long a1 asm("a1"){b};
    register long a2 asm("a2"){c};
    register long a3 asm("a3"){d};
    asm volatile("ecall" : "+r"(a0) : "r"(a7), "r"(a1), "r"(a2), "r"(a3) : "memory");
    return negated_error_result(a0);
}

// The stack protector reads its guard at the thread pointer plus 0 (-mstack-protector-guard=
// tls, src/CMakeLists.txt says why not a global). The program has one thread and no C
// library to want tp for thread-local storage: it points at a guard of the program's own.
// The write is one instruction, made before any protected function runs.
inline constinit std::uintptr_t stack_guard = 0;
[[gnu::always_inline]] inline void install_stack_guard(std::uintptr_t guard) {
    stack_guard = guard;
    asm volatile("mv tp, %0" : : "r"(&stack_guard) : "memory");
}

// The kernel's struct sigaction, as rt_sigaction takes it: riscv64 has no SA_RESTORER (the
// kernel returns from a handler through its vDSO), and so no restorer between the flags and
// the mask.
struct SignalAction {
    std::uintptr_t handler;
    unsigned long flags;
    SignalSet mask;
};

// The frame pointer holds the frame's top, the caller's stack pointer, just above the frame's
// record: the record (the caller's frame pointer, then ra) is the frame's highest 16 bytes.
constexpr std::uintptr_t frame_pointer_offset = sizeof(FrameRecord);
