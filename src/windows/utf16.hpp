// The Windows half's conversions between the program's UTF-8 and the system's UTF-16: text
// is UTF-8 everywhere else in the program, and converted here, at the edge, and nowhere
// else. (Inline: each is a call of the system's, which the callers' code takes in place.)
#pragma once

#include <windows.h>

#include <span>
#include <string_view>

// `text` in UTF-8, written at the start of `buffer`; empty when it does not fit.
inline std::string_view to_utf8(std::wstring_view text, std::span<char> buffer) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                            buffer.data(), static_cast<int>(buffer.size()), nullptr, nullptr);
    return {buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0)};
}

// `text` in UTF-16, written at the start of `buffer`; empty when it does not fit.
inline std::wstring_view to_utf16(std::string_view text, std::span<wchar_t> buffer) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                            buffer.data(), static_cast<int>(buffer.size()));
    return {buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0)};
}
