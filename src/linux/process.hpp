// What the Linux half of the output layer knows of its process from how the kernel started
// it: the environment and the auxiliary vector, which the kernel lays on the initial stack.
// The program's own start-up (start.cpp) records them before main runs; in a build on the
// C library (hosted.cpp, for the sanitizers and the unit tests), the C library's start-up
// hands them over.
#pragma once

#include <cstdint>

struct ProcessStart {
    const char* const* environment;         // "NAME=VALUE" strings, ending in a null
    const std::uintptr_t* auxiliary_vector; // pairs of type and value, ending in type 0
};

// Written once, before main runs (process.cpp defines it); zero-filled until then: a
// pointer in the image's static data would need relocating, and there is no loader to do
// it. Hidden, so that its address is taken relative to the code, not read from a table of
// addresses, which would need relocating too.
extern constinit ProcessStart process_start [[gnu::visibility("hidden")]];

// What the kernel laid on the initial stack, from where the environment starts: the
// auxiliary vector follows the environment's null.
inline ProcessStart process_start_at(const char* const* environment) {
    const char* const* end = environment;
    while (*end != nullptr) {
        ++end;
    }
    // The kernel's layout.
    return {environment, reinterpret_cast<const std::uintptr_t*>(end + 1)};
}

// The value of the auxiliary vector's entry of `type` (AT_RANDOM, AT_EXECFN, ...), or 0
// where it has none.
inline std::uintptr_t auxiliary_value(std::uintptr_t type) {
    for (const std::uintptr_t* entry = process_start.auxiliary_vector;
         entry != nullptr && entry[0] != 0; entry += 2) {
        if (entry[0] == type) {
            return entry[1];
        }
    }
    return 0;
}
