// The fatal report as output.cpp puts it together: UTF-8 text in a fixed buffer. The
// failure path does not lean on the heap, and with no operator new anywhere the program
// links no C++ run-time library at all.
#pragma once

#include "system.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class Report {
public:
    static constexpr std::size_t capacity = report_capacity;

    // Text past the end of the buffer is dropped, and a character that does not fit whole
    // with it: the report is valid UTF-8 however long its parts are.
    void append(std::string_view text);
    void append(char c) { append(std::string_view(&c, 1)); }
    // `text` with each control byte, and each byte that is no part of a well-formed UTF-8
    // character, written as \xHH: text that the program did not choose, such as the name
    // it was started by, shown safely and without loss.
    void append_escaped(std::string_view text);
    void append_decimal(long long value, std::size_t width = 0); // right-aligned in `width`
    void append_hex(std::uintptr_t value);

    // Text written in place: the free part of the buffer, then the length of the text put
    // at its start, which becomes part of the report.
    std::span<char> room() { return {buffer_ + size_, capacity - size_}; }
    void commit(std::size_t length) { size_ += fitting({buffer_ + size_, length}); }

    std::string_view text() const { return {buffer_, size_}; }

private:
    // How much of `text` fits in the room that is left, cut between two characters.
    std::size_t fitting(std::string_view text) const;

    char buffer_[capacity]{};
    std::size_t size_ = 0;
};

// `message` without the white space (such as a line break) that some systems end it with.
std::string_view without_trailing_space(std::string_view message);

// Appends the text of the system's error `code`: its message, without its trailing white
// space, and " (os error CODE)"; or,
// where the system has no message for it, the code and why the look-up failed.
void append_os_error(Report& report, int code);
