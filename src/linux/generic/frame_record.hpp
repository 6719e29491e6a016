// The frame record that the backtrace follows (backtrace.cpp), as code compiled with frame
// pointers lays it out on x86-64 and arm64: the frame pointer holds the record's address,
// and the record holds the caller's frame pointer, then the return address into the caller.
// Both machines keep the stack 16-byte aligned at a call, and so every record.
#pragma once

#include <cstdint>

struct FrameRecord {
    const FrameRecord* caller;
    std::uintptr_t return_address;
};
constexpr std::uintptr_t frame_record_alignment = 16;
