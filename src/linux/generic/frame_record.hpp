// The frame record that the backtrace follows (backtrace.cpp), as code compiled with frame
// pointers lays it out on x86-64, arm64, i386 and 32-bit Arm: the record holds the caller's
// frame pointer, then the return address into the caller. Every record is aligned to its own
// size, two words: each of these machines keeps the stack aligned to at least that at a
// call, and a record ends where the stack pointer stood at the call (x86, 32-bit Arm) or
// starts at the stack pointer (arm64); i386's, 8 bytes below a 16-byte boundary, to its 8.
#pragma once

#include <cstdint>

struct FrameRecord {
    std::uintptr_t caller; // the caller's frame pointer, 0 at the start of the chain
    std::uintptr_t return_address;
};
constexpr std::uintptr_t frame_record_alignment = sizeof(FrameRecord);
