// Where the frame pointer points in its frame record (generic/frame_record.hpp) on x86-64,
// arm64 and i386, like most Linux machines: at the record itself. A machine whose frame
// pointer points elsewhere in its record, or past it, says how many bytes past its start.
#pragma once

#include <cstdint>

constexpr std::uintptr_t frame_pointer_offset = 0;
