// The output layer, as main sees it: the standard-output writer, which ends the process
// with a fatal report when the system refuses the write.
#pragma once

#include <source_location>
#include <string_view>

// Writes `bytes` to standard output in one request. A process without a usable standard
// output drops them silently; any other refusal ends the process with a report on
// standard error that names `where`, and exit status 101.
void print_stdout(std::string_view bytes,
                  std::source_location where = std::source_location::current());
