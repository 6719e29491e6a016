// The frame record that the backtrace follows (backtrace.cpp), as code compiled with frame
// pointers lays it out on x86-64, arm64 and riscv64: the caller's frame pointer, then the
// return address into the caller. Each machine keeps the stack 16-byte aligned at a call, and
// so every record. Where a frame pointer points, at its frame's record or just above it, is
// frame_records_below (generic/frame_pointer.hpp, where it points at the record).
#pragma once

#include <cstdint>

// A machine whose frames are laid out otherwise has a FrameRecord of its own (ppc64le/,
// s390x/); a program holds one machine's, though cppcheck reads every machine's at once.
// cppcheck-suppress ctuOneDefinitionRuleViolation
struct FrameRecord {
    // The caller's frame pointer: its record, or where a frame pointer points just above its
    // record, one past it. Null where the chain ends.
    const FrameRecord* caller;
    std::uintptr_t return_address;
};
constexpr std::uintptr_t frame_record_alignment = 16;

// The record that holds the return address of the function whose frame address
// (__builtin_frame_address(0)) is `frame_address`: there, the frame pointer points at it.
inline const FrameRecord* frame_record_of(const void* frame_address) {
    return static_cast<const FrameRecord*>(frame_address);
}
