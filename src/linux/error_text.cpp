// The Linux half's error texts: the kernel gives an error code alone, so its text comes
// from the program's own table (error_texts.hpp, which the build makes from this machine's
// table of texts, src/CMakeLists.txt).
#include "error_texts.hpp"
#include "platform.hpp"

#include <algorithm>
#include <cstring>

SystemMessage system_message(int code, std::span<char> buffer) {
    // Every code has a text: a code without one of its own has the table's first,
    // "No error information".
    const std::span<const std::uint16_t> starts(error_text_at);
    const auto index = static_cast<std::size_t>(code);
    const std::string_view text(error_texts +
                                (code > 0 && index < starts.size() ? starts[index] : 0));
    const std::size_t length = std::min(text.size(), buffer.size());
    std::memcpy(buffer.data(), text.data(), length);
    return {{buffer.data(), length}, {}, 0};
}
