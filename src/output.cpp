// The shared half of the output layer: what counts as a failed print, and every text of the
// fatal report. What it needs of the system comes from the platform file (system.hpp).
#include "output.hpp"

#include "report.hpp"
#include "system.hpp"

#include <cstdint>
#include <cstring>
#include <span>

namespace {

constexpr int fatal_exit_status = 101;

// The report names the thread that failed; the program has only the one. (Arrays here and
// below, not string_view objects: GCC stores those as pointers that the start-up code has
// to relocate, a few instructions each on every run.)
constexpr char thread[] = "thread 'main'";

// The environment setting that swaps the report's closing note for a backtrace.
constexpr char backtrace_setting[] = "PRINT_TOKEN_BACKTRACE";

// Read here and nowhere else: the success path consults no environment at all. Empty and
// "0" mean no; anything else, a value too long to read among them, means yes.
bool backtrace_requested() {
    const Setting setting = read_setting(backtrace_setting);
    return setting.state == Setting::State::too_long ||
           (setting.state == Setting::State::value && !setting.value.empty() &&
            setting.value != "0");
}

void append_backtrace(Report& report) {
    std::size_t index = 0;
    for (const Frame& frame : capture_backtrace()) {
        // Right-aligned, so that the frames of a long trace line up.
        report.append_decimal(static_cast<long long>(index++), 4);
        report.append(": ");
        // The module's name is the name the program was started by, which whoever started
        // it chose: escaped, like the function's, so that no control byte reaches a
        // terminal.
        report.append_escaped(frame.module);
        report.append("+0x");
        report.append_hex(frame.offset);
        if (!frame.function.empty()) {
            report.append(' ');
            report.append_escaped(frame.function);
        }
        report.append('\n');
    }
}

[[noreturn]] void fail_printing(WriteOutcome failure, const char* file, int line) {
    // In static storage, not on the stack: the failure path runs wherever the success path
    // does, on a stack that a user has limited to 16 KiB with most of it taken by the
    // environment, or on a small one of its own (run_failure_path). The process has one
    // thread and reports once, so nothing else uses it.
    FAILURE_PATH_STORAGE static Report report;
    report.append("print-token: ");
    report.append(thread);
    report.append(" failed at ");
    report.append(file);
    report.append(':');
    report.append_decimal(line);
    report.append(":\nfailed printing to stdout: ");
    if (failure.status == WriteOutcome::Status::no_progress) {
        report.append("failed to write whole buffer");
    } else {
        append_os_error(report, failure.error);
    }
    report.append('\n');
    if (backtrace_requested()) {
        report.append("stack backtrace of ");
        report.append(thread);
        report.append(":\n");
        append_backtrace(report);
    } else {
        report.append("note: set ");
        report.append(backtrace_setting);
        report.append("=1 to show a backtrace of ");
        report.append(thread);
        report.append('\n');
    }
    write_stderr(report.text());
    exit_process(fatal_exit_status);
}

} // namespace

void print_stdout(std::string_view bytes, const char* file, int line) {
    const WriteOutcome outcome = write_stdout(bytes);
    // A process started without standard output has asked for its output to go nowhere:
    // the line is dropped and the run still succeeds. Callers rely on this.
    if (outcome.status == WriteOutcome::Status::written ||
        outcome.status == WriteOutcome::Status::no_stdout) {
        return;
    }
    run_failure_path(outcome, file, line, fail_printing);
}

void append_os_error(Report& report, int code) {
    const SystemMessage message = system_message(code, report.room());
    if (message.text.empty()) {
        report.append("OS Error ");
        report.append_decimal(code);
        report.append(" (FormatMessageW() returned error ");
        report.append_decimal(message.lookup_error);
        report.append(')');
        return;
    }
    report.commit(without_trailing_space(message.text).size());
    report.append(" (os error ");
    report.append_decimal(code);
    report.append(')');
}

std::string_view without_trailing_space(std::string_view message) {
    const std::size_t last = message.find_last_not_of(" \t\r\n");
    return {message.data(), last == std::string_view::npos ? 0 : last + 1};
}

std::size_t Report::fitting(std::string_view text) const {
    std::size_t length = std::min(text.size(), cut_ ? 0 : capacity - 1 - size_);
    // Cut short: a UTF-8 continuation byte (10xxxxxx) cannot begin what is dropped.
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    return length;
}

void Report::append(std::string_view text) { put(text, fitting(text)); }

void Report::append_whole(std::string_view unit) {
    put(unit, fitting(unit) == unit.size() ? unit.size() : 0);
}

void Report::put(std::string_view text, std::size_t length) {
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
// pointer that the start-up code would have to relocate.)
constexpr char numerals[] = "0123456789abcdef";

std::string_view digits_of(std::uintmax_t value, unsigned base, std::span<char> digits) {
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
