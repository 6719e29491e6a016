// The Windows half of the output layer: WriteFile and WriteConsoleW on the standard
// handles, FormatMessageW for error texts, RtlCaptureStackBackTrace for the backtrace.
// Text is UTF-8 everywhere else in the program; it is converted to and from UTF-16 here,
// at the edge, and nowhere else.
#include "output.hpp"

#include <windows.h>

#include <iterator>
#include <span>

const int invalid_handle_error = ERROR_INVALID_HANDLE;

namespace {

// `text` in UTF-8, held in `buffer`.
std::string_view to_utf8(std::wstring_view text, std::span<char> buffer) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                            buffer.data(), static_cast<int>(buffer.size()), nullptr, nullptr);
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
    // handle the system calls invalid. (cppcheck's model of GetStdHandle() leaves the
    // null out.)
    // cppcheck-suppress knownConditionTrueFalse
    return {handle, handle == nullptr ? ERROR_INVALID_HANDLE : 0};
}

} // namespace

WriteOutcome write_stdout(std::string_view bytes) {
    const StandardHandle out = standard_handle(STD_OUTPUT_HANDLE);
    if (out.error != 0) {
        return {WriteOutcome::Status::os_error, out.error};
    }
    return write_handle(WriteFile, out.handle, bytes);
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
    // A console shows UTF-16 right whatever its code page; UTF-8 bytes would be read in
    // that code page and garble a system message in any language but English. The report
    // goes in pieces that end between two characters, so that the copy stays small on the
    // stack; a piece never has more UTF-16 units than UTF-8 bytes.
    wchar_t piece[1024];
    while (!report.empty()) {
        std::size_t length = std::min(report.size(), std::size(piece));
        // A UTF-8 continuation byte (10xxxxxx) cannot start the next piece.
        while (length < report.size() && length > 1 &&
               (static_cast<unsigned char>(report[length]) & 0xC0) == 0x80) {
            --length;
        }
        const int units =
            MultiByteToWideChar(CP_UTF8, 0, report.data(), static_cast<int>(length), piece,
                                static_cast<int>(std::size(piece)));
        if (units <= 0 ||
            write_handle(WriteConsoleW, err.handle,
                         std::wstring_view(piece, static_cast<std::size_t>(units)))
                    .status != WriteOutcome::Status::written) {
            return;
        }
        report.remove_prefix(length);
    }
}

void append_os_error(Report& report, int code) {
    wchar_t message[1024]; // the system's messages run to a few lines at most
    // Language 0 lets the system choose, as it does for its own messages.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, message, static_cast<DWORD>(std::size(message)), nullptr);
    if (length == 0) {
        const DWORD lookup_error = GetLastError();
        report.append("OS Error ");
        report.append_decimal(code);
        report.append(" (FormatMessageW() returned error ");
        report.append_decimal(lookup_error);
        report.append(')');
        return;
    }
    char utf8[3 * std::size(message)];
    append_error_code(report, to_utf8({message, length}, utf8), code);
}

void append_backtrace(Report& report) {
    void* frames[64];
    // Skip this function: the trace starts where the failure is being reported.
    const USHORT count =
        RtlCaptureStackBackTrace(1, static_cast<DWORD>(std::size(frames)), frames, nullptr);
    // The frame-pointer chain ends in a null return address.
    for (USHORT i = 0; i < count && frames[i] != nullptr; ++i) {
        const auto pc = reinterpret_cast<std::uintptr_t>(frames[i]);
        HMODULE module = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module) == 0) {
            append_frame(report, i, "?", pc, {});
            continue;
        }
        wchar_t path[MAX_PATH];
        std::wstring_view file(
            path, GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path))));
        file.remove_prefix(file.find_last_of(L"\\/") + 1); // none found: npos + 1 == 0
        char name[3 * MAX_PATH];
        append_frame(report, i, to_utf8(file, name),
                     pc - reinterpret_cast<std::uintptr_t>(module), {});
    }
}
