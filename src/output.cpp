// The shared half of the output layer: what counts as a failed print, and the fatal
// report. The system calls it needs come from the platform file.
#include "output.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int fatal_exit_status = 101;

// The environment setting that swaps the report's closing note for a backtrace.
constexpr char backtrace_setting[] = "PRINT_TOKEN_BACKTRACE";

std::string hexadecimal(std::uintptr_t value) {
    char digits[2 * sizeof value];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value, 16).ptr;
    return {std::begin(digits), end};
}

std::string error_text(const WriteOutcome& failure) {
    if (failure.status == WriteOutcome::Status::no_progress) {
        return "failed to write whole buffer";
    }
    return os_error_text(failure.error);
}

// Read here and nowhere else: the success path consults no environment at all.
bool backtrace_requested() {
    const char* value = std::getenv(backtrace_setting);
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

[[noreturn]] void fail_printing(const WriteOutcome& failure, const std::source_location& where) {
    std::string report = "print-token: thread 'main' failed at ";
    report += where.file_name();
    report += ':';
    report += decimal(where.line());
    report += ":\nfailed printing to stdout: ";
    report += error_text(failure);
    report += '\n';
    if (backtrace_requested()) {
        report += "stack backtrace of thread 'main':\n";
        append_backtrace(report);
    } else {
        report += "note: set ";
        report += backtrace_setting;
        report += "=1 to show a backtrace of thread 'main'\n";
    }
    write_stderr(report);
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

std::string decimal(long long value) {
    char digits[24]; // a sign and the 19 digits of the widest 64-bit value fit
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    return {std::begin(digits), end};
}

std::string with_error_code(std::string_view message, int code) {
    const auto last = message.find_last_not_of(" \t\r\n");
    std::string text(message.substr(0, last == std::string_view::npos ? 0 : last + 1));
    text += " (os error ";
    text += decimal(code);
    text += ')';
    return text;
}

void append_frame(std::string& report, std::size_t index, std::string_view module,
                  std::uintptr_t offset, std::string_view function) {
    std::string index_text = decimal(static_cast<long long>(index));
    report.append(index_text.size() < 4 ? 4 - index_text.size() : 0, ' ');
    report += index_text;
    report += ": ";
    report += module;
    report += "+0x";
    report += hexadecimal(offset);
    if (!function.empty()) {
        report += ' ';
        report += function;
    }
    report += '\n';
}
