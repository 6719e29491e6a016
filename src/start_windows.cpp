// The exe's start-up code, in place of a C run-time's: the entry point and the few
// functions that the compiler calls on its own. The exe imports KERNEL32.dll alone; the
// command line is never read or parsed, so that ignoring it is a fact of the binary.
#include "stack_guard_windows.hpp"
#include "system.hpp"

#include <windows.h>

#include <cstddef>
#include <cstdint>

int main();

extern "C" {

// mingw's g++ makes main call __main first, for a C run-time's constructors; libgcc's
// __main would need atexit. The program has no static constructors (their list in the exe
// is empty, tests/hardening.sh checks it), so there is nothing to run.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): g++'s name
void __main() {}

// The entry point. It must not keep a canary of its own: the guard may change under it.
[[noreturn]] __attribute__((no_stack_protector)) void start() {
    // A loader that does not seed the guard (one that reads no load configuration) leaves
    // the default: then it is seeded here, from what differs between runs and processes
    // (the performance counter's time, the process and thread IDs, where the stack is).
    // That is weaker than the loader's random value: guessable by a local user who can
    // watch the process start, though not by whoever could only overwrite a frame from
    // outside, and the program reads no input at all.
    if (__stack_chk_guard == default_stack_guard) {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        const std::uintptr_t seed = static_cast<std::uintptr_t>(counter.QuadPart) ^
                                    GetCurrentProcessId() ^ (GetCurrentThreadId() << 16) ^
                                    reinterpret_cast<std::uintptr_t>(&counter);
        // Never the default again, nor zero.
        __stack_chk_guard =
            seed == default_stack_guard || seed == 0 ? ~default_stack_guard : seed;
    }
#pragma GCC diagnostic push
    // Calling main is the start-up code's work, which this is.
#pragma GCC diagnostic ignored "-Wpedantic"
    exit_process(main());
#pragma GCC diagnostic pop
}

// What the compiler may call for copies and fills. Built with
// -fno-tree-loop-distribute-patterns, which stops GCC from turning these very loops back
// into calls of themselves. (The C library's headers declare them with other parameter
// names.)
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
void* memcpy(void* destination, const void* source, std::size_t size) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    for (std::size_t i = 0; i < size; ++i) {
        to[i] = from[i];
    }
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t size) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to < from) {
        return memcpy(destination, source, size);
    }
    for (std::size_t i = size; i > 0; --i) {
        to[i - 1] = from[i - 1];
    }
    return destination;
}

void* memset(void* destination, int value, std::size_t size) {
    auto* to = static_cast<unsigned char*>(destination);
    for (std::size_t i = 0; i < size; ++i) {
        to[i] = static_cast<unsigned char>(value);
    }
    return destination;
}

int memcmp(const void* left, const void* right, std::size_t size) {
    const auto* a = static_cast<const unsigned char*>(left);
    const auto* b = static_cast<const unsigned char*>(right);
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

void* memchr(const void* bytes, int value, std::size_t size) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size; ++i) {
        if (at[i] == static_cast<unsigned char>(value)) {
            return const_cast<unsigned char*>(at + i); // C's signature: the caller's bytes
        }
    }
    return nullptr;
}

std::size_t strlen(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

std::size_t wcslen(const wchar_t* text) {
    std::size_t length = 0;
    while (text[length] != L'\0') {
        ++length;
    }
    return length;
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)

} // extern "C"
