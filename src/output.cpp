// The shared half of the output layer: what counts as a failed print, and every text of the
// fatal report. What it needs of the system comes from the platform half (platform.hpp); the
// report's buffer is report.cpp's, and the error's text os_error.cpp's.
#include "output.hpp"

#include "failure_path_storage.hpp"
#include "os_error.hpp"
#include "platform.hpp"
#include "report.hpp"

#include <cstddef>
#include <span>

namespace {

constexpr int fatal_exit_status = 101;

// The report names the thread that failed; the program has only the one. (Arrays here and
// below, not string_view objects: GCC can keep such an object in static data, a pointer and
// a length, and the Linux program has no loader to relocate the pointer.)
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
    const std::span<const Frame> frames = capture_backtrace();
    // Where no frame can be followed (a machine whose code keeps no chain of frames), one
    // line that says so, rather than a header over nothing.
    if (frames.empty()) {
        report.append("no stack backtrace of ");
        report.append(thread);
        report.append(": its frames cannot be followed\n");
        return;
    }
    report.append("stack backtrace of ");
    report.append(thread);
    report.append(":\n");
    std::size_t index = 0;
    for (const Frame& frame : frames) {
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
        outcome.status == WriteOutcome::Status::no_output) {
        return;
    }
    run_failure_path(outcome, file, line, fail_printing);
}
