// The frame record that the backtrace follows (backtrace.cpp), as code compiled with frame
// pointers lays it out on x86-64, arm64, riscv64, i386 and 32-bit Arm: the record holds the
// caller's frame pointer, then the return address into the caller. Every record is aligned to
// its own size, two words: each of these machines keeps the stack aligned to at least that
// at a call, and a record ends where the stack pointer stood at the call (x86, 32-bit Arm)
// or starts at the stack pointer (arm64); i386's, 8 bytes below a 16-byte boundary, to its
// 8. Where a frame pointer points in it is frame_pointer_offset (generic/frame_pointer.hpp).
#pragma once

#include <cstdint>

// A machine whose frames are laid out otherwise has a FrameRecord of its own (ppc64le/,
// s390x/); a program holds one machine's, though cppcheck reads every machine's at once.
// cppcheck-suppress ctuOneDefinitionRuleViolation
struct FrameRecord {
    // The caller's frame pointer (not always its record: frame_pointer_offset says where
    // in the record it points). Null where the chain ends.
    const FrameRecord* caller;
    std::uintptr_t return_address;
};
constexpr std::uintptr_t frame_record_alignment = sizeof(FrameRecord);

// The record that holds the return address of the function whose frame address
// (__builtin_frame_address(0)) is `frame_address`: there, its frame pointer points.
inline const FrameRecord* frame_record_of(const void* frame_address) {
    return static_cast<const FrameRecord*>(frame_address);
}
