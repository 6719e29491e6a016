// The stack protector's guard as a global, __stack_chk_guard, for the machines whose code
// reads it there, relative to the code or at its fixed address (x86-64 with
// -mstack-protector-guard=global, src/CMakeLists.txt; MIPS, where GCC knows no other
// place): the program has no thread pointer to read it through. Setting it costs nothing
// beyond the store.
#pragma once

#include <cstdint>

extern "C" {
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): GCC's name
constinit inline std::uintptr_t __stack_chk_guard = 0;
}
[[gnu::always_inline]] inline void install_stack_guard(std::uintptr_t guard) {
    __stack_chk_guard = guard;
}
