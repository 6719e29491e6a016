// The kernel's signal set as x86-64, arm64 and riscv64 have it, like most Linux machines
// (MIPS lays it out otherwise): what the program needs of it to set SIGPIPE and SIGXFSZ
// aside (write.cpp, which takes the signals' numbers from the kernel's <asm/signal.h>). The
// struct sigaction that goes with it is signal_action.hpp.
#pragma once

// The kernel's signal set, of which it reads 8 bytes: one bit a signal, in words of the
// machine's long, signal 1 at bit 0 of the first word.
struct SignalSet {
    unsigned long words[8 / sizeof(unsigned long)];
};
