// The one place that picks this machine's entry point, switch to the failure path's stack,
// system-call instruction and stack guard: one small file per machine, with the same names
// in each.
#pragma once

#if defined(__x86_64__)
#include "x86_64/machine.hpp"
#elif defined(__aarch64__)
#include "aarch64/machine.hpp"
#else
#error "print-token has no Linux start-up code for this machine"
#endif
