// print-token: writes one fixed line to standard output and exits.
#include <cstdlib>
#include <string_view>

#include "output.hpp"

// The whole output: the token and a line feed, four bytes. No carriage return is ever
// added and no terminating NUL is written.
constexpr std::string_view token_line = "58d\n";

int main() {
    // The command line is accepted whatever it holds and ignored; standard input is
    // never read. A refused write ends the process inside print_stdout.
    print_stdout(token_line);
    return EXIT_SUCCESS;
}
