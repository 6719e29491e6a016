// The shared half of the output layer: what counts as a failed print, and the fatal
// report. The system calls it needs come from the platform file.
#include "output.hpp"

#include <charconv>
#include <cstdlib>
#include <iterator>

namespace {

constexpr int fatal_exit_status = 101;

// The report names the thread that failed; the program has only the one.
constexpr std::string_view thread = "thread 'main'";

// The environment setting that swaps the report's closing note for a backtrace.
constexpr char backtrace_setting[] = "PRINT_TOKEN_BACKTRACE";

void append_error_text(Report& report, const WriteOutcome& failure) {
    if (failure.status == WriteOutcome::Status::no_progress) {
        report.append("failed to write whole buffer");
    } else {
        append_os_error(report, failure.error);
    }
}

// Read here and nowhere else: the success path consults no environment at all.
bool backtrace_requested() {
    const char* value = std::getenv(backtrace_setting);
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

[[noreturn]] void fail_printing(const WriteOutcome& failure,
                                const std::source_location& where) {
    Report report;
    report.append("print-token: ");
    report.append(thread);
    report.append(" failed at ");
    report.append(where.file_name());
    report.append(':');
    report.append_decimal(where.line());
    report.append(":\nfailed printing to stdout: ");
    append_error_text(report, failure);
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
    // Nothing is left in any buffer: the output layer keeps none.
    std::exit(fatal_exit_status);
}

} // namespace

void print_stdout(std::string_view bytes, std::source_location where) {
    const WriteOutcome outcome = write_stdout(bytes);
    if (outcome.status == WriteOutcome::Status::written) {
        return;
    }
    // A process started without standard output has asked for its output to go nowhere:
    // the line is dropped and the run still succeeds. Callers rely on this.
    if (outcome.status == WriteOutcome::Status::os_error &&
        outcome.error == invalid_handle_error) {
        return;
    }
    fail_printing(outcome, where);
}

void Report::append(std::string_view text) {
    const std::size_t length = std::min(text.size(), capacity - size_);
    text.copy(buffer_ + size_, length);
    size_ += length;
}

void Report::append_decimal(long long value, std::size_t width) {
    char digits[24]; // a sign and the 19 digits of the widest 64-bit value fit
    const char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    const auto length = static_cast<std::size_t>(end - std::begin(digits));
    for (std::size_t column = length; column < width; ++column) {
        append(' ');
    }
    append({std::begin(digits), length});
}

void Report::append_hex(std::uintptr_t value) {
    char digits[2 * sizeof value];
    append({std::begin(digits),
            std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr});
}

void append_error_code(Report& report, std::string_view message, int code) {
    const std::size_t last = message.find_last_not_of(" \t\r\n");
    report.append(message.substr(0, last == std::string_view::npos ? 0 : last + 1));
    report.append(" (os error ");
    report.append_decimal(code);
    report.append(')');
}

void append_frame(Report& report, std::size_t index, std::string_view module,
                  std::uintptr_t offset, std::string_view function) {
    // Right-aligned, so that the frames of a long trace line up.
    report.append_decimal(static_cast<long long>(index), 4);
    report.append(": ");
    report.append(module);
    report.append("+0x");
    report.append_hex(offset);
    if (!function.empty()) {
        report.append(' ');
        report.append(function);
    }
    report.append('\n');
}
