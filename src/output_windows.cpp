// The Windows half of the output layer: WriteFile and WriteConsoleW on the standard
// handles, FormatMessageW for error texts, RtlCaptureStackBackTrace for the backtrace.
// Text is UTF-8 everywhere else in the program; it is converted to and from UTF-16 here,
// at the edge, and nowhere else.
#include "output.hpp"

#include <windows.h>

#include <iterator>

const int invalid_handle_error = ERROR_INVALID_HANDLE;

namespace {

std::string to_utf8(std::wstring_view text) {
    const int length = static_cast<int>(text.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::wstring to_utf16(std::string_view text) {
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring utf16(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, utf16.data(), size);
    return utf16;
}

WriteCall write_file_once(HANDLE file, std::string_view bytes) {
    DWORD taken = 0;
    if (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &taken, nullptr)) {
        return {WriteCall::Status::accepted, taken, 0};
    }
    return {WriteCall::Status::failed, 0, static_cast<int>(GetLastError())};
}

WriteCall write_console_once(HANDLE console, std::wstring_view text) {
    DWORD taken = 0;
    if (WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &taken, nullptr)) {
        return {WriteCall::Status::accepted, taken, 0};
    }
    return {WriteCall::Status::failed, 0, static_cast<int>(GetLastError())};
}

WriteOutcome write_file(HANDLE file, std::string_view bytes) {
    return write_all(bytes,
                     [file](std::string_view rest) { return write_file_once(file, rest); });
}

// One of the process's standard handles, or the error code that its absence stands for.
struct StandardHandle {
    HANDLE handle;
    int error;
};

StandardHandle standard_handle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == INVALID_HANDLE_VALUE) {
        return {handle, static_cast<int>(GetLastError())};
    }
    // A process started without the handle gets a null one: the same, for us, as a
    // handle the system calls invalid.
    return {handle, handle == nullptr ? ERROR_INVALID_HANDLE : 0};
}

// The file name of `module`, without its folder.
std::string module_name(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
    const std::wstring_view full(path, length);
    return to_utf8(full.substr(full.find_last_of(L"\\/") + 1));
}

} // namespace

WriteOutcome write_stdout(std::string_view bytes) {
    const StandardHandle out = standard_handle(STD_OUTPUT_HANDLE);
    if (out.error != 0) {
        return {WriteOutcome::Status::os_error, out.error};
    }
    return write_file(out.handle, bytes);
}

void write_stderr(std::string_view report) {
    const StandardHandle err = standard_handle(STD_ERROR_HANDLE);
    if (err.error != 0) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(err.handle, &mode) != 0) {
        // A console shows UTF-16 right whatever its code page; UTF-8 bytes would be read in
        // that code page and garble a system message in any language but English.
        const std::wstring text = to_utf16(report);
        static_cast<void>(write_all(std::wstring_view(text), [&err](std::wstring_view rest) {
            return write_console_once(err.handle, rest);
        }));
    } else {
        static_cast<void>(write_file(err.handle, report));
    }
}

std::string os_error_text(int code) {
    wchar_t message[2048];
    // Language 0 lets the system choose, as it does for its own messages.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, message, static_cast<DWORD>(std::size(message)), nullptr);
    if (length == 0) {
        const auto lookup_error = static_cast<long long>(GetLastError());
        return "OS Error " + decimal(code) + " (FormatMessageW() returned error " +
               decimal(lookup_error) + ")";
    }
    return with_error_code(to_utf8({message, length}), code);
}

void append_backtrace(std::string& report) {
    // 62 frames: older Windows refuses a capture that skips and takes 63 or more.
    void* frames[62];
    // Skip this function: the trace starts where the failure is being reported.
    const USHORT count =
        RtlCaptureStackBackTrace(1, static_cast<DWORD>(std::size(frames)) - 1, frames, nullptr);
    // The frame-pointer chain ends in a null return address.
    for (USHORT i = 0; i < count && frames[i] != nullptr; ++i) {
        const auto pc = reinterpret_cast<std::uintptr_t>(frames[i]);
        HMODULE module = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module) != 0) {
            append_frame(report, i, module_name(module),
                         pc - reinterpret_cast<std::uintptr_t>(module), {});
        } else {
            append_frame(report, i, "?", pc, {});
        }
    }
}
