// The Windows half's backtrace (platform.hpp): the return addresses of the thread's frames,
// each named by its module and, in the exe's own code, by its function from the table in
// the image (function_names.hpp).
#include "failure_path_storage.hpp"
#include "function_names.hpp"
#include "platform.hpp"
#include "utf16.hpp"

#include <windows.h>

#include <cstdint>
#include <iterator>

namespace {

// The failure path's buffers, in static storage: the path runs on the thread's stack,
// whatever the success path left of it, and the process reports once, from its one thread.
constexpr std::size_t max_frames = 64;
FAILURE_PATH_STORAGE void* return_addresses[max_frames];
// constinit: the frames' string_views zero-filled in the image, with no initialiser to run
// at start (the exe has no start-up code that would run one).
FAILURE_PATH_STORAGE constinit Frame frames[max_frames]{};
// The frames' module names, one after another.
FAILURE_PATH_STORAGE char module_names[report_capacity];
// A module's path is not held to MAX_PATH: a path cut there would end in a folder's name,
// not the module's. This holds the longest that the system has, 32,767 units, and the null.
FAILURE_PATH_STORAGE wchar_t module_path[32768];

#if defined(__aarch64__)
// The return addresses of the calling thread, from the caller of the function this is
// inlined into on, by its frame records: on Windows arm64 every function keeps one (x29,
// the caller's record, and x30, the return address, side by side), as the ABI requires, so
// the chain is whole on Windows and under Wine alike, whose arm64 RtlCaptureStackBackTrace
// returns nothing. A record is followed while it lies above the last, aligned as its two
// pointers are, and within the thread's stack. (Not 16-byte aligned, as the stack pointer
// is at every call: clang puts a function's record after the other registers it saves, so
// after an odd number of them, as in start, at 8 past a multiple of 16.)
[[gnu::always_inline]] inline USHORT capture_return_addresses() {
    struct FrameRecord {
        const FrameRecord* caller;
        void* return_address;
    };
    // The TEB begins with it.
    const auto* const stack = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
    const auto top = reinterpret_cast<std::uintptr_t>(stack->StackBase);
    const auto* frame = static_cast<const FrameRecord*>(__builtin_frame_address(0));
    USHORT count = 0;
    while (count < std::size(return_addresses) && frame->return_address != nullptr) {
        return_addresses[count++] = frame->return_address;
        const auto here = reinterpret_cast<std::uintptr_t>(frame);
        const auto caller = reinterpret_cast<std::uintptr_t>(frame->caller);
        if (caller <= here || caller % alignof(FrameRecord) != 0 ||
            caller > top - sizeof(FrameRecord)) {
            break;
        }
        frame = frame->caller;
    }
    return count;
}
#else
// The return addresses of the calling thread, from the caller of the function this is
// inlined into on, as the system unwinds them.
[[gnu::always_inline]] inline USHORT capture_return_addresses() {
    // Skip the function this is inlined into: the trace starts where the failure is being
    // reported.
    return RtlCaptureStackBackTrace(1, static_cast<DWORD>(std::size(return_addresses)),
                                    return_addresses, nullptr);
}
#endif

// The module that is the exe itself: the image that the linker's __ImageBase begins.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the linker's name
extern "C" const IMAGE_DOS_HEADER __ImageBase;
HMODULE own_module() {
    return reinterpret_cast<HMODULE>(const_cast<IMAGE_DOS_HEADER*>(&__ImageBase));
}

} // namespace

std::span<const Frame> capture_backtrace() {
    const USHORT captured = capture_return_addresses();
    std::span<char> free_names(module_names);
    std::size_t count = 0;
    // The frame-pointer chain ends in a null return address.
    for (; count < captured && return_addresses[count] != nullptr; ++count) {
        const auto pc = reinterpret_cast<std::uintptr_t>(return_addresses[count]);
        HMODULE module = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(return_addresses[count]), &module) == 0) {
            frames[count] = {"?", pc, {}};
            continue;
        }
        std::wstring_view file(module_path,
                               GetModuleFileNameW(module, module_path, std::size(module_path)));
        file.remove_prefix(file.find_last_of(L"\\/") + 1); // none found: npos + 1 == 0
        const std::string_view name = to_utf8(file, free_names);
        free_names = free_names.subspan(name.size());
        const std::uintptr_t offset = pc - reinterpret_cast<std::uintptr_t>(module);
        // The exe's own functions are named from its table; a system module's frames keep
        // their module and offset alone. A return address follows the call: the byte
        // before it is in the calling function.
        frames[count] = {name, offset, module == own_module() ? function_name(offset - 1) : ""};
    }
    return {frames, count};
}
