// The kernel's signal numbers and signal set as x86-64, arm64 and riscv64 have them, like most
// Linux machines (MIPS numbers some signals otherwise, and lays the set out otherwise): what
// the program needs of them to set SIGPIPE and SIGXFSZ aside (write.cpp). The struct
// sigaction that goes with them is signal_action.hpp.
#pragma once

constexpr int broken_pipe_signal = 13;    // SIGPIPE
constexpr int file_too_large_signal = 25; // SIGXFSZ
constexpr long block_signals = 0;         // SIG_BLOCK, rt_sigprocmask's first argument

// The kernel's signal set, of which it reads 8 bytes: one bit a signal, in words of the
// machine's long, signal 1 at bit 0 of the first word.
struct SignalSet {
    unsigned long words[8 / sizeof(unsigned long)];
};
