// The text of a system error in the fatal report, as the shared code writes it from the
// system's own message (os_error.cpp).
#pragma once

#include "report.hpp"

#include <string_view>

// `message` without the white space (such as a line break) that some systems end it with.
std::string_view without_trailing_space(std::string_view message);

// Appends the text of the system's error `code`: its message, without its trailing white
// space, and " (os error CODE)"; or, where the system has no message for it, the code, the
// system's look-up that failed and the error it returned.
void append_os_error(Report& report, int code);
