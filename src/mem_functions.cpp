// The memory and string functions that the compiler calls on its own, for copies, fills and
// comparisons, and that the program's code reaches through the standard headers: the
// release programs link no C library to provide them, on Windows as on Linux. Built with
// -fno-tree-loop-distribute-patterns, which stops GCC from turning these very loops back
// into calls of themselves. Plain loops: the program copies a few hundred bytes at most,
// and only on the failure path.
#include <cstddef>

extern "C" {

// (The C library's headers declare them with other parameter names.)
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

#ifdef __linux__
// clang turns a comparison of memcmp's result with zero into a call of bcmp, which a Linux
// C library has and this program must then have too.
int bcmp(const void* left, const void* right, std::size_t size) {
    return memcmp(left, right, size);
}
#endif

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

#ifdef _WIN32
// For the Windows API's UTF-16 strings.
std::size_t wcslen(const wchar_t* text) {
    std::size_t length = 0;
    while (text[length] != L'\0') {
        ++length;
    }
    return length;
}
#endif
// NOLINTEND(readability-inconsistent-declaration-parameter-name)

} // extern "C"

// A packager's flags may turn on the checks of the C and C++ headers, which call into a C
// library: -D_FORTIFY_SOURCE's checked copies and -D_GLIBCXX_ASSERTIONS's assertion hook
// (Debian's flags and Fedora's do). The program has no C library to give them: they are
// here, where the flags ask for them, and a check that fails ends the program with a trap,
// as a stack canary that was overwritten does.
#if defined(_FORTIFY_SOURCE) && _FORTIFY_SOURCE > 0
namespace {
// A copy or fill of `size` bytes where the headers know that the destination has `room`.
inline void check_room(std::size_t size, std::size_t room) {
    if (size > room) {
        __builtin_trap();
    }
}
} // namespace

extern "C" {
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
// The copies and fills that the headers check against the size of their destination,
// where the compiler knows that size and cannot prove them within it.
void* __memcpy_chk(void* destination, const void* source, std::size_t size, std::size_t room) {
    check_room(size, room);
    return memcpy(destination, source, size);
}

void* __memmove_chk(void* destination, const void* source, std::size_t size, std::size_t room) {
    check_room(size, room);
    return memmove(destination, source, size);
}

void* __memset_chk(void* destination, int value, std::size_t size, std::size_t room) {
    check_room(size, room);
    return memset(destination, value, size);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
} // extern "C"
#endif

#ifdef _GLIBCXX_ASSERTIONS
// What a failed precondition of the C++ headers calls: an index past a std::span's end, a
// prefix longer than its std::string_view. (The headers declare it to return never.)
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,cert-dcl58-cpp)
void std::__glibcxx_assert_fail(const char* /*file*/, int /*line*/, const char* /*function*/,
                                const char* /*condition*/) noexcept {
    __builtin_trap();
}
#endif
