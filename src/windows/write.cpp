// The Windows half's writes (platform.hpp): WriteFile on the standard handles, and
// WriteConsoleW where standard error is a console.
#include "console_text.hpp"
#include "failure_path_storage.hpp"
#include "platform.hpp"
#include "utf16.hpp"

#include <windows.h>

#include <algorithm>

namespace {

// What a write that the system refused with `error` was: a handle that it calls invalid is
// no output at all.
WriteCall refused(int error) {
    return {error == ERROR_INVALID_HANDLE ? WriteCall::Status::no_output
                                          : WriteCall::Status::failed,
            0, error};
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

// Writes every unit of `units` to the standard handle `standard` through `api`: WriteFile
// for bytes, or WriteConsoleW for UTF-16 units. The two take their arguments alike, and
// count what they took in the units they were handed. A handle whose look-up failed
// refuses the first write with the look-up's error.
template <typename Char, typename Api>
WriteOutcome write_handle(Api api, StandardHandle standard,
                          std::basic_string_view<Char> units) {
    return write_all(units, [api, standard](std::basic_string_view<Char> rest) {
        if (standard.error != 0) {
            return refused(standard.error);
        }
        DWORD taken = 0;
        if (api(standard.handle, rest.data(), static_cast<DWORD>(rest.size()), &taken,
                nullptr) != 0) {
            return WriteCall{WriteCall::Status::accepted, taken, 0};
        }
        return refused(static_cast<int>(GetLastError()));
    });
}

// The report in UTF-16 for a console, in static storage: the failure path's alone.
FAILURE_PATH_STORAGE wchar_t console_units[report_capacity];

} // namespace

WriteOutcome write_stdout(std::string_view bytes) {
    return write_handle(WriteFile, standard_handle(STD_OUTPUT_HANDLE), bytes);
}

void write_stderr(std::string_view report) {
    const StandardHandle err = standard_handle(STD_ERROR_HANDLE);
    if (err.error != 0) {
        return;
    }
    DWORD mode = 0;
    if (GetConsoleMode(err.handle, &mode) == 0) {
        static_cast<void>(write_handle(WriteFile, err, report));
        return;
    }
    // UTF-8 bytes written to a console would be read in its code page and garble a system
    // message in any language but English.
    static_cast<void>(write_handle(WriteConsoleW, err, console_text(report)));
}

std::wstring_view console_text(std::string_view report) {
    return to_utf16({report.data(), std::min(report.size(), report_capacity)}, console_units);
}
