// The Windows half of the output layer's system calls: WriteFile and WriteConsoleW on the
// standard handles, FormatMessageW for error texts, RtlCaptureStackBackTrace for the
// backtrace, GetEnvironmentVariableW for the one setting. Text is UTF-8 everywhere else in
// the program; it is converted to and from UTF-16 here, at the edge, and nowhere else.
//
// The failure path's buffers are in static storage: it runs on whatever stack the success
// path had, and the process reports once, from its one thread.
#include "console_text.hpp"
#include "function_names.hpp"
#include "system.hpp"

#include <windows.h>

#include <algorithm>
#include <iterator>

namespace {

// `text` in UTF-8, written at the start of `buffer`; empty when it does not fit.
std::string_view to_utf8(std::wstring_view text, std::span<char> buffer) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                            buffer.data(), static_cast<int>(buffer.size()), nullptr, nullptr);
    return {buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0)};
}

// `text` in UTF-16, written at the start of `buffer`; empty when it does not fit.
std::wstring_view to_utf16(std::string_view text, std::span<wchar_t> buffer) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                            buffer.data(), static_cast<int>(buffer.size()));
    return {buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0)};
}

// Writes every unit of `units` to `handle` through `api`: WriteFile for bytes, or
// WriteConsoleW for UTF-16 units. The two take their arguments alike, and count what
// they took in the units they were handed.
template <typename Char, typename Api>
WriteOutcome write_handle(Api api, HANDLE handle, std::basic_string_view<Char> units) {
    return write_all(units, [api, handle](std::basic_string_view<Char> rest) {
        DWORD taken = 0;
        if (api(handle, rest.data(), static_cast<DWORD>(rest.size()), &taken, nullptr) != 0) {
            return WriteCall{WriteCall::Status::accepted, taken, 0};
        }
        return WriteCall{WriteCall::Status::failed, 0, static_cast<int>(GetLastError())};
    });
}

// One of the process's standard handles, or the error code of the look-up.
struct StandardHandle {
    HANDLE handle;
    int error;
};

StandardHandle standard_handle(DWORD which) {
    // GetStdHandle sets the last error only when the look-up itself fails. A parent can
    // also store INVALID_HANDLE_VALUE as the handle, which it then returns with no error
    // set, and the last error would be whatever an earlier call left: cleared first, it
    // tells the two apart, and the stored one is the invalid handle that it is.
    SetLastError(ERROR_SUCCESS);
    const HANDLE handle = GetStdHandle(which);
    if (handle == INVALID_HANDLE_VALUE) {
        const auto error = static_cast<int>(GetLastError());
        return {handle, error != ERROR_SUCCESS ? error : ERROR_INVALID_HANDLE};
    }
    // A process started without the handle gets a null one: the same, for us, as a
    // handle the system calls invalid. (cppcheck's model of GetStdHandle() leaves the
    // null out.)
    // cppcheck-suppress knownConditionTrueFalse
    return {handle, handle == nullptr ? ERROR_INVALID_HANDLE : 0};
}

// The failure path's buffers. (constinit: all zeros, laid out by the loader, with no
// initialiser of its own, which GCC would otherwise run on every start for the
// string_views.)
FAILURE_PATH_STORAGE wchar_t console_units[report_capacity];
// The system's messages run to a few lines at most.
FAILURE_PATH_STORAGE wchar_t message_units[1024];

constexpr std::size_t max_frames = 64;
FAILURE_PATH_STORAGE void* return_addresses[max_frames];
FAILURE_PATH_STORAGE constinit Frame frames[max_frames]{};
// The frames' module names, one after another.
FAILURE_PATH_STORAGE char module_names[report_capacity];
// A module's path is not held to MAX_PATH: a path cut there would end in a folder's name,
// not the module's. This holds the longest that the system has, 32,767 units, and the null.
FAILURE_PATH_STORAGE wchar_t module_path[32768];

FAILURE_PATH_STORAGE wchar_t setting_name[64];
// Enough for any short word; of a longer value it is known only that it is long.
FAILURE_PATH_STORAGE wchar_t setting_units[16];
FAILURE_PATH_STORAGE char setting_value[3 * std::size(setting_units)];

} // namespace

WriteOutcome write_stdout(std::string_view bytes) {
    const StandardHandle out = standard_handle(STD_OUTPUT_HANDLE);
    const WriteOutcome outcome = out.error != 0
                                     ? WriteOutcome{WriteOutcome::Status::os_error, out.error}
                                     : write_handle(WriteFile, out.handle, bytes);
    if (outcome.status == WriteOutcome::Status::os_error &&
        outcome.error == ERROR_INVALID_HANDLE) {
        return {WriteOutcome::Status::no_stdout, 0};
    }
    return outcome;
}

void write_stderr(std::string_view report) {
    const StandardHandle err = standard_handle(STD_ERROR_HANDLE);
    if (err.error != 0) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(err.handle, &mode) == 0) {
        static_cast<void>(write_handle(WriteFile, err.handle, report));
        return;
    }
    // UTF-8 bytes written to a console would be read in its code page and garble a system
    // message in any language but English.
    static_cast<void>(write_handle(WriteConsoleW, err.handle, console_text(report)));
}

std::wstring_view console_text(std::string_view report) {
    return to_utf16({report.data(), std::min(report.size(), report_capacity)}, console_units);
}

SystemMessage system_message(int code, std::span<char> buffer) {
    // Language 0 lets the system choose, as it does for its own messages.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(code), 0, message_units,
                       static_cast<DWORD>(std::size(message_units)), nullptr);
    // No message, or none that converts: the last error is the failed call's.
    const std::string_view text =
        length != 0 ? to_utf8({message_units, length}, buffer) : std::string_view();
    return {text, "FormatMessageW()", text.empty() ? static_cast<int>(GetLastError()) : 0};
}

namespace {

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

Setting read_setting(const char* name) {
    const std::wstring_view wide_name = to_utf16(name, setting_name);
    if (wide_name.empty() || wide_name.size() == std::size(setting_name)) {
        return {Setting::State::unset_or_empty, {}};
    }
    setting_name[wide_name.size()] = L'\0';
    // 0 both for an unset and for an empty value, and the last error then tells them apart
    // no better than stale (Wine leaves it so): both mean the same here, so it is not read.
    // A value too long for the buffer gives the size it would need, and nothing else.
    const DWORD length = GetEnvironmentVariableW(setting_name, setting_units,
                                                 static_cast<DWORD>(std::size(setting_units)));
    if (length == 0) {
        return {Setting::State::unset_or_empty, {}};
    }
    if (length >= std::size(setting_units)) {
        return {Setting::State::too_long, {}};
    }
    return {Setting::State::value, to_utf8({setting_units, length}, setting_value)};
}

// On the thread's stack, the only one a backtrace is taken on here (system.hpp says why).
void run_failure_path(WriteOutcome failure, const char* file, int line, FailurePath path) {
    path(failure, file, line);
    __builtin_unreachable(); // the path ends the process
}

void exit_process(int status) { ExitProcess(static_cast<UINT>(status)); }
