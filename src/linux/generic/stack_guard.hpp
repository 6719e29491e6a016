// The stack protector's guard as a global, __stack_chk_guard, for the machines whose code
// reads a global without a relocation (-mstack-protector-guard=global, or where GCC knows no
// other place, the machine's row of cmake/targets.tsv): relative to the code on x86-64, i386
// and loong64 (there with -mdirect-extern-access, without which GCC reads even a hidden
// global through the GOT), or at its fixed address in an image that has one (armel, MIPS).
// The program has no thread pointer to read it through. Setting it costs nothing beyond the
// store.
#pragma once

#include <cstdint>

extern "C" {
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): GCC's name
constinit inline std::uintptr_t __stack_chk_guard = 0;
}
[[gnu::always_inline]] inline void install_stack_guard(std::uintptr_t guard) {
    __stack_chk_guard = guard;
}
