// The output layer, as main sees it: the standard-output writer, which ends the process
// with a fatal report when the system refuses the write.
#pragma once

#include <string_view>

// Writes `bytes` to standard output in one request. A process without a usable standard
// output drops them silently; any other refusal ends the process with a report on
// standard error that names the caller's place, `file` and `line`, and exit status 101.
// (The place by value, as the compiler gives it at the call: a std::source_location is a
// pointer to a record of pointers, which a program without a loader to relocate them
// cannot hold.)
void print_stdout(std::string_view bytes, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE());
