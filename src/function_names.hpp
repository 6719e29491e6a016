// The names of the program's own functions, for the backtrace's frames: a table in the
// image's read-only data, so that naming a frame reads no file. The table is made from the
// linked program by cmake/function-names.cmake, so the program is linked again with it
// (doc/DEVELOPING.md, The backtrace, says how often, and why), and the build checks that
// the last link has its functions where its table says.
#pragma once

#include <cstdint>
#include <string_view>

// Where one function starts, as an offset from the image's base, and where its name starts
// in function_name_text. Offsets rather than pointers: a program without a loader has
// nothing to relocate a pointer with.
struct FunctionStart {
    std::uint32_t offset;
    std::uint32_t name;
};

// The table's last entry, after every function: its offset is past all code, its name
// empty.
constexpr std::uint32_t end_of_functions = 0xFFFFFFFF;

// Hidden on ELF, so that the code reaches them relative to itself and not through a table
// of pointers that nothing would relocate.
#ifdef __ELF__
#define FUNCTION_NAMES_VISIBILITY [[gnu::visibility("hidden")]]
#else
#define FUNCTION_NAMES_VISIBILITY
#endif

// Sorted by offset, ending with {end_of_functions, 0}.
FUNCTION_NAMES_VISIBILITY extern const FunctionStart function_starts[];
// The names, each ending in a NUL; the first is the empty name.
FUNCTION_NAMES_VISIBILITY extern const char function_name_text[];

// The name of the program's function whose code holds `offset`, an offset from the image's
// base; empty where it is before the first function or the table is empty.
std::string_view function_name(std::uintptr_t offset);
