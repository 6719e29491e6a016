// The Linux half's error texts (platform.hpp): the kernel gives an error code alone, so its
// text comes from the program's own list of texts (error_texts.hpp), made at compile time
// into one table of this machine's numbers.
#include "error_texts.hpp"
#include "platform.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numeric>

namespace {

// A code without a text of its own has this one, the first in the table, at offset 0.
constexpr std::string_view unknown_text = "No error information";

consteval std::size_t text_bytes() {
    return std::accumulate(std::begin(error_texts), std::end(error_texts),
                           unknown_text.size() + 1,
                           [](std::size_t bytes, const ErrorText& error) {
                               return bytes + error.text.size() + 1;
                           });
}

consteval std::size_t last_code() {
    return static_cast<std::size_t>(
        std::max_element(std::begin(error_texts), std::end(error_texts),
                         [](const ErrorText& a, const ErrorText& b) { return a.code < b.code; })
            ->code);
}

// Every text after another, each ending in a NUL, and where each code's text starts:
// offsets into one constant, not pointers, which would need relocating.
struct ErrorTable {
    char texts[text_bytes()];
    std::uint16_t text_at[last_code() + 1]; // indexed by the code
};

consteval ErrorTable error_table() {
    ErrorTable made{};
    std::size_t next = 0;
    const auto put = [&made, &next](std::string_view text) {
        const std::size_t start = next;
        for (const char c : text) {
            made.texts[next++] = c;
        }
        made.texts[next++] = '\0';
        return static_cast<std::uint16_t>(start);
    };
    put(unknown_text);
    for (const ErrorText& error : error_texts) {
        made.text_at[error.code] = put(error.text);
    }
    return made;
}

// Two texts under one code would leave one unread: a name that is another's alias on this
// machine.
consteval bool one_text_a_code() {
    return std::all_of(std::begin(error_texts), std::end(error_texts),
                       [](const ErrorText& error) {
                           return std::count_if(std::begin(error_texts), std::end(error_texts),
                                                [&error](const ErrorText& other) {
                                                    return other.code == error.code;
                                                }) == 1;
                       });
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
