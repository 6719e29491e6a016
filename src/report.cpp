// The fatal report's buffer (report.hpp): where a text is cut, and how a text that the
// program did not choose, and a number, are written into it.
#include "report.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

std::size_t Report::fitting(std::string_view text) const {
    std::size_t length = std::min(text.size(), cut_ ? 0 : capacity - 1 - size_);
    // Cut short: a UTF-8 continuation byte (10xxxxxx) cannot begin what is dropped. The
    // byte looked at is the first one dropped, and so within the text: the loop says so,
    // for GCC 14 to see that a one-byte text is never read past.
    while (length > 0 && length < text.size() &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return length;
}

void Report::append(std::string_view text) { put(text, fitting(text)); }

void Report::append_whole(std::string_view unit) {
    put(unit, fitting(unit) == unit.size() ? unit.size() : 0);
}

// Out of line, small as it is: every text of the report reaches it, and a copy of it in each
// caller costs the exes more than the call does.
[[gnu::noinline]] void Report::put(std::string_view text, std::size_t length) {
    std::memcpy(buffer_ + size_, text.data(), length);
    keep(length, text.size());
}

void Report::keep(std::size_t length, std::size_t wanted) {
    size_ += length;
    // The byte that fitting() leaves free is there for this line feed: a cut report still
    // ends its last line, and stays within its capacity.
    if (length < wanted && !cut_) {
        buffer_[size_++] = '\n';
        cut_ = true;
    }
}

namespace {

// The length of the UTF-8 character that starts `text`, or 0 where `text` does not start
// with a whole, well-formed one (a stray continuation byte, an overlong form, a surrogate,
// a code point past U+10FFFF, a character cut short).
std::size_t utf8_character_length(std::string_view text) {
    const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80; // the second byte's range, which the lead byte narrows
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// The code point of `character`, one whole, well-formed UTF-8 character.
char32_t code_point(std::string_view character) {
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) {
        return lead;
    }
    // The lead byte's bits below its length marker, then six bits a continuation byte.
    char32_t value = lead & (0x7FU >> character.size());
    for (std::size_t i = 1; i < character.size(); ++i) {
        value = (value << 6) | (static_cast<unsigned char>(character[i]) & 0x3FU);
    }
    return value;
}

// Whether a terminal would act on `c` rather than show it: the C0 and C1 controls and DEL,
// which start escape sequences and move the cursor, and the direction overrides,
// embeddings (U+202A to U+202E) and isolates (U+2066 to U+2069), which show the text after
// them in another order than it has.
bool acted_on(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// The digits of `value` in `base`, written from the end of `digits` backwards; the
// characters used. (Written here rather than taken from std::to_chars, whose digit tables
// are objects that another module could replace, which arm64 code reaches through a
// pointer in the GOT, and the Linux program has no loader to relocate it.)
constexpr char numerals[] = "0123456789abcdef";

std::string_view digits_of(std::uintmax_t value, unsigned base, std::span<char> digits) {
    // The span's size, which cppcheck 2.17 takes for a read of the bytes of the callers'
    // uninitialised buffers: each byte is written before any is read.
    // cppcheck-suppress uninitvar
    std::size_t first = digits.size();
    do {
        digits[--first] = numerals[value % base];
        value /= base;
    } while (value != 0 && first > 0);
    return {digits.data() + first, digits.size() - first};
}

} // namespace

void Report::append_escaped(std::string_view text) {
    while (!text.empty()) {
        const std::size_t length = utf8_character_length(text);
        const std::string_view character(text.data(), length == 0 ? 1 : length);
        text.remove_prefix(character.size());
        if (length != 0 && !acted_on(code_point(character))) {
            append_whole(character);
            continue;
        }
        // A byte that is no part of a well-formed character is escaped alone, and the next
        // one looked at afresh; a character that a terminal would act on, byte by byte, and
        // kept whole as any other character is.
        char escapes[4 * 4]; // \xHH for each byte of the longest character
        std::size_t used = 0;
        for (const char byte : character) {
            const auto value = static_cast<unsigned char>(byte);
            for (const char c : {'\\', 'x', numerals[value >> 4], numerals[value & 0xF]}) {
                escapes[used++] = c;
            }
        }
        append_whole({escapes, used});
    }
}

void Report::append_decimal(long long value, std::size_t width) {
    char digits[20]; // the 19 digits of the widest 64-bit value fit
    const bool negative = value < 0;
    const std::string_view magnitude = digits_of(
        negative ? 0 - static_cast<std::uintmax_t>(value) : static_cast<std::uintmax_t>(value),
        10, digits);
    for (std::size_t column = magnitude.size() + (negative ? 1 : 0); column < width; ++column) {
        append(' ');
    }
    if (negative) {
        append('-');
    }
    append(magnitude);
}

void Report::append_hex(std::uintptr_t value) {
    char digits[2 * sizeof value];
    append(digits_of(value, 16, digits));
}
