// The Windows half's one setting (platform.hpp), read through GetEnvironmentVariableW.
#include "failure_path_storage.hpp"
#include "platform.hpp"
#include "utf16.hpp"

#include <windows.h>

#include <iterator>

namespace {

// The setting's name and value, in static storage: the failure path's alone.
FAILURE_PATH_STORAGE wchar_t setting_name[64];
// Enough for any short word; of a longer value it is known only that it is long.
FAILURE_PATH_STORAGE wchar_t setting_units[16];
FAILURE_PATH_STORAGE char setting_value[3 * std::size(setting_units)];

} // namespace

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
