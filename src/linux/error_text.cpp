// The Linux half's error texts (platform.hpp): the kernel gives an error code alone, so its
// text comes from the program's own list of texts (error_texts.hpp), made at compile time
// into one table of this machine's numbers.
#include "error_texts.hpp"
#include "platform.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

// A code without a text of its own has this one, the first in the table, at offset 0.
constexpr std::string_view unknown_text = "No error information";

consteval std::size_t text_bytes() {
    std::size_t bytes = unknown_text.size() + 1;
    for (const ErrorText& error : error_texts) {
        bytes += error.text.size() + 1;
    }
    return bytes;
}

consteval std::size_t last_code() {
    int last = 0;
    for (const ErrorText& error : error_texts) {
        last = error.code > last ? error.code : last;
    }
    return static_cast<std::size_t>(last);
}

// Every text after another, each ending in a NUL, and where each code's text starts:
// offsets into one constant, not pointers, which would need relocating.
struct ErrorTable {
    char texts[text_bytes()];
    std::uint16_t text_at[last_code() + 1]; // indexed by the code
};

consteval ErrorTable error_table() {
    ErrorTable table{};
    std::size_t next = 0;
    const auto put = [&table, &next](std::string_view text) {
        const std::size_t start = next;
        for (const char c : text) {
            table.texts[next++] = c;
        }
        table.texts[next++] = '\0';
        return static_cast<std::uint16_t>(start);
    };
    put(unknown_text);
    for (const ErrorText& error : error_texts) {
        table.text_at[error.code] = put(error.text);
    }
    return table;
}

// Two texts under one code would leave one unread: a name that is another's alias on this
// machine.
consteval bool one_text_a_code() {
    for (const ErrorText& error : error_texts) {
        for (const ErrorText& other : error_texts) {
            if (&other != &error && other.code == error.code) {
                return false;
            }
        }
    }
    return true;
}
static_assert(one_text_a_code(), "two error texts under one code");

constexpr ErrorTable table = error_table();

} // namespace

SystemMessage system_message(int code, std::span<char> buffer) {
    // Every code has a text: a code without one of its own has the table's first,
    // "No error information".
    const auto index = static_cast<std::size_t>(code);
    const std::string_view text(table.texts + (code > 0 && index < std::size(table.text_at)
                                                   ? table.text_at[index]
                                                   : 0));
    const std::size_t length = std::min(text.size(), buffer.size());
    std::memcpy(buffer.data(), text.data(), length);
    return {{buffer.data(), length}, {}, 0};
}
