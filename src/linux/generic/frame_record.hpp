// The frame record that the backtrace follows (backtrace.cpp), as code compiled with frame
// pointers lays it out on x86-64, arm64 and riscv64: the caller's frame pointer, then the
// return address into the caller. Each machine keeps the stack 16-byte aligned at a call, and
// so every record. Where a frame pointer points, at its frame's record or just above it, is
// frame_records_below (generic/frame_pointer.hpp, where it points at the record).
#pragma once

#include <cstdint>

struct FrameRecord {
    // The caller's frame pointer: its record, or where a frame pointer points just above its
    // record, one past it. Null where the chain ends.
    const FrameRecord* caller;
    std::uintptr_t return_address;
};
constexpr std::uintptr_t frame_record_alignment = 16;
