// The Windows half's error texts (platform.hpp): the system's own, from FormatMessageW, in
// the system's language.
#include "failure_path_storage.hpp"
#include "platform.hpp"
#include "utf16.hpp"

#include <windows.h>

#include <iterator>

namespace {

// The system's messages run to a few lines at most. In static storage: the failure path's
// alone.
FAILURE_PATH_STORAGE wchar_t message_units[1024];

} // namespace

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
