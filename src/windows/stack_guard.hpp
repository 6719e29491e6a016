// The stack protector's guard in the exe, which has no C run-time to provide it
// (stack_guard.cpp).
#pragma once

#include <cstdint>

// The value with which the guard starts, as Windows documents it for a load
// configuration's security cookie: the loader replaces the cookie with a random value only
// while it holds this one.
#ifdef _WIN64
constexpr std::uintptr_t default_stack_guard = 0x00002B992DDFA232;
#else
constexpr std::uintptr_t default_stack_guard = 0xBB40E64E;
#endif

// The canary that code compiled with -fstack-protector-strong keeps in its frames.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): GCC's name
extern "C" std::uintptr_t __stack_chk_guard;
