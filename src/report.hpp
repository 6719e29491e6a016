// The fatal report as output.cpp puts it together: UTF-8 text in a fixed buffer (report.cpp).
// The failure path does not lean on the heap, and with no operator new anywhere the program
// links no C++ run-time library at all.
#pragma once

#include "platform.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class Report {
public:
    static constexpr std::size_t capacity = report_capacity;

    // Where text does not fit, the report is cut short: it keeps what fits of the text, up to
    // the last character that fits whole, ends with a line feed and takes nothing more. It
    // is valid UTF-8, and its last line is whole, however long its parts are.
    void append(std::string_view text);
    void append(char c) { append(std::string_view(&c, 1)); }
    // `text` with each byte that is no part of a well-formed UTF-8 character, and each byte
    // of a control character (C0, DEL, C1) or of a character that reorders the text on a
    // terminal (the direction overrides, embeddings and isolates), written as \xHH: text
    // that the program did not choose, such as the name it was started by, shown safely and
    // without loss. A cut falls between two escapes or characters, never inside one.
    void append_escaped(std::string_view text);
    void append_decimal(long long value, std::size_t width = 0); // right-aligned in `width`
    void append_hex(std::uintptr_t value);

    // Text written in place: the free part of the buffer, then the length of the text put
    // at its start, which becomes part of the report as appended text does.
    std::span<char> room() { return {buffer_ + size_, capacity - size_}; }
    void commit(std::size_t length) { keep(fitting({buffer_ + size_, length}), length); }

    std::string_view text() const { return {buffer_, size_}; }

private:
    // How much of `text` fits, cut between two characters: all the room that is left but
    // the byte kept for the line feed of a cut, and none once the report is cut.
    std::size_t fitting(std::string_view text) const;
    // `unit` whole if it fits, or else the cut.
    void append_whole(std::string_view unit);
    // Copies `length` bytes of `text` to the end, and keeps them.
    void put(std::string_view text, std::size_t length);
    // Adds the `length` bytes at the end to the report; fewer than the `wanted` ones cut it.
    void keep(std::size_t length, std::size_t wanted);

    char buffer_[capacity]{};
    std::size_t size_ = 0;
    bool cut_ = false;
};
