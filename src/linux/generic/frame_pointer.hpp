// Where the frame pointer points on x86-64 and arm64: at its frame's record (frame_record.hpp),
// none below it.
#pragma once

#include <cstddef>

constexpr std::ptrdiff_t frame_records_below = 0;
