// The kernel's struct sigaction as x86-64 and arm64 have it, like most Linux machines, which
// define SA_RESTORER (riscv64 has none, and MIPS another order): what rt_sigaction takes to
// ignore SIGPIPE and SIGXFSZ where blocking them is refused (write.cpp).
#pragma once

#include "signals.hpp"

#include <cstdint>

// The kernel's struct sigaction, as rt_sigaction takes it: the handler, the flags, the
// restorer and the mask.
struct SignalAction {
    std::uintptr_t handler;
    unsigned long flags;
    std::uintptr_t restorer;
    SignalSet mask;
};
