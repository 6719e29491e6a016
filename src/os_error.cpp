// The text of a system error in the fatal report (os_error.hpp).
#include "os_error.hpp"

#include "platform.hpp"

#include <cstddef>

// Lets the system write its message straight into the report's free room, then keeps its trimmed
// length and adds the code, or reports the failed look-up when there is no text.
void append_os_error(Report& report, int code) {
    const SystemMessage message = system_message(code, report.room());
    if (message.text.empty()) {
        report.append("OS Error ");
        report.append_decimal(code);
        report.append(" (");
        report.append(message.lookup);
        report.append(" returned error ");
        report.append_decimal(message.lookup_error);
        report.append(')');
        return;
    }
    // Only a length is passed, as the bytes already lie there; trimming must therefore cut from
    // the end alone.
    report.commit(without_trailing_space(message.text).size());
    report.append(" (os error ");
    report.append_decimal(code);
    report.append(')');
}

std::string_view without_trailing_space(std::string_view message) {
    const std::size_t last = message.find_last_not_of(" \t\r\n");
    // "Denied.\r\n" gives last 6, length 7; empty or all-blank text gives length 0.
    return {message.data(), last == std::string_view::npos ? 0 : last + 1};
}
