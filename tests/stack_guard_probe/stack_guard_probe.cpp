// Prints the stack protector's guard as the loader left it, in hexadecimal, and exits with
// 0, or 1 when that is still the default: an exe built as print-token is, with its guard
// and load configuration, but with an entry point of its own that reads the guard before
// anything else could change it. Two runs that succeed with two values show that the
// loader seeds the guard.
#include "stack_guard.hpp"

#include <windows.h>

extern "C" [[noreturn]] void start() {
    char text[2 * sizeof __stack_chk_guard + 1];
    std::uintptr_t guard = __stack_chk_guard;
    for (std::size_t digit = 2 * sizeof guard; digit > 0; --digit, guard >>= 4) {
        text[digit - 1] = "0123456789abcdef"[guard & 0xf];
    }
    text[sizeof text - 1] = '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, sizeof text, &written, nullptr);
    ExitProcess(__stack_chk_guard == default_stack_guard ? 1 : 0);
}
