// x86-64 Linux: the entry point and the system-call instruction.
#pragma once

#include <cstdint>

// The kernel starts the process here with the initial stack (argc, argv, the environment,
// the auxiliary vector) at %rsp, which is 16-byte aligned. start_program takes its address
// as its one argument and never returns; the frame pointer is cleared first, so that a
// walk of the frame-pointer chain ends at the start.
#define PRINT_TOKEN_ENTRY_POINT                                                                \
    asm(".text\n"                                                                              \
        ".global _start\n"                                                                     \
        ".type _start, @function\n"                                                            \
        "_start:\n"                                                                            \
        "    xor %ebp, %ebp\n"                                                                 \
        "    mov %rsp, %rdi\n"                                                                 \
        "    call start_program\n"                                                             \
        "    hlt\n"                                                                            \
        ".size _start, . - _start\n")

// One system call: the kernel's result, a negated error code from -4095 to -1 on failure.
// The instruction clobbers %rcx and %r11.
inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    long result;
    register long r10 asm("r10") = d;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                 : "rcx", "r11", "memory");
    return result;
}

// The stack protector reads its guard from __stack_chk_guard (-mstack-protector-guard=
// global, src/CMakeLists.txt): the program has no thread pointer to read it through.
// Setting it costs nothing beyond the store.
extern "C" {
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cppcoreguidelines-avoid-non-const-global-variables)
constinit inline std::uintptr_t __stack_chk_guard = 0;
}
[[gnu::always_inline]] inline void install_stack_guard(std::uintptr_t guard) {
    __stack_chk_guard = guard;
}
