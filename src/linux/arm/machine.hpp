// 32-bit Arm Linux, armhf (ARMv7) and armel (ARMv5TE), built in the Arm instruction set
// (-marm, the rows of cmake/targets.tsv: in Thumb code r7 would be both the frame pointer and
// the system-call number): the entry point, the switch to the failure path's stack, the
// system-call instruction, where the stack protector's guard lives and where the frame
// pointer points in its record; its system calls' results, its signals and the kernel's
// signal structures, and the layout of its frame records are the ones most Linux machines
// share (generic/).
#pragma once

#include "generic/assembly.hpp"
#include "generic/frame_record.hpp"
#include "generic/signal_action.hpp"
#include "generic/signals.hpp"
#include "generic/system_call.hpp"

#include <asm/unistd.h>

#include <cstdint>

// The kernel starts the process here with the initial stack (argc, argv, the environment,
// the auxiliary vector) at sp, which is 8-byte aligned as at any call. start_program takes
// its address as its one argument and never returns; the frame pointer is cleared first, so
// that a walk of the frame-record chain ends at the start.
#define PRINT_TOKEN_ENTRY_POINT                                                                \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(_start, "    mov fp, #0\n"                                   \
                                          "    mov r0, sp\n"                                   \
                                          "    bl start_program\n"                             \
                                          "    udf #0\n")

// run_failure_path (platform.hpp): the path starts on its own stack as if its caller had
// called it there. The path's arguments are where the call left them (the failure in r0 and
// r1, the file in r2, the line in r3); the path itself is the call's fifth word, on the
// process's stack. The frame pointer and the link register, the return address into the
// caller, are left as the call left them, so that the path's frame record links the chain
// from the failure stack straight to the caller's record; sp is the failure stack's top,
// found relative to this code. With r12 the one register free, the process's stack pointer
// passes through the failure stack's top word on its way to the path's address. Nothing is
// written to the process's stack: the failure path takes of it no more than its caller's
// frame, below which the success path's call of write_stdout() goes (qemu-user, under which
// the Arm programs are tested here, shows a tracer the emulator's stack, not the program's).
// The path never returns.
#define PRINT_TOKEN_FAILURE_PATH_SWITCH                                                        \
    PRINT_TOKEN_ASSEMBLY_FUNCTION(run_failure_path,                                            \
                                  "    ldr ip, 2f\n"                                           \
                                  "1:  add ip, pc, ip\n"                                       \
                                  "    str sp, [ip, #-4]!\n"                                   \
                                  "    mov sp, ip\n"                                           \
                                  "    pop {ip}\n"                                             \
                                  "    ldr ip, [ip]\n"                                         \
                                  "    bx ip\n"                                                \
                                  "2:  .word failure_stack_top - (1b + 8)\n")

// One system call, its number in r7, its result in r0 as most machines give it
// (generic/system_call.hpp).
inline SystemCallResult system_call(long number, long a = 0, long b = 0, long c = 0,
                                    long d = 0) {
    register long r7 asm("r7"){number};
    register long r0 asm("r0"){a};
    register long r1 asm("r1"){b};
    register long r2 asm("r2"){c};
    register long r3 asm("r3"){d};
    asm volatile("svc #0" : "+r"(r0) : "r"(r7), "r"(r1), "r"(r2), "r"(r3) : "memory");
    return negated_error_result(r0);
}

// GCC's frame pointer (fp, r11) points at the return address, the record's second word, not
// at the record: the caller's frame pointer lies one word below it.
constexpr std::uintptr_t frame_pointer_offset = sizeof(std::uintptr_t);

#if __ARM_ARCH >= 7
// armhf: the stack protector reads its guard at the user read-only thread register
// (TPIDRURO) plus 0 (-mstack-protector-guard=tls): a global would be read through the GOT,
// a pointer that nothing would relocate in a position-independent image. User code cannot
// write the register; the kernel's set_tls call points it at a guard of the program's own,
// once, before any protected function runs. The guard and this function have internal
// linkage, the one in start.cpp alone: GCC takes the address of a variable that could be
// another file's through the GOT too, hidden or not.
[[gnu::always_inline]] static inline void install_stack_guard(std::uintptr_t guard) {
    static constinit std::uintptr_t stack_guard = 0;
    stack_guard = guard;
    static_cast<void>(system_call(
        __ARM_NR_set_tls, static_cast<long>(reinterpret_cast<std::uintptr_t>(&stack_guard))));
}
#else
// armel: ARMv5 has no thread register to read a guard through, so the guard is a global
// (generic/stack_guard.hpp), in an image at a fixed address (cmake/targets.tsv), whose
// code reads it at that address, with nothing to relocate.
#include "generic/stack_guard.hpp"
#endif
