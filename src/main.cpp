// print-token: writes one fixed line to standard output and exits.
#include <cstdlib>
#include <string_view>

#include "output.hpp"

// The whole output: the token and a line feed, four bytes. No carriage return is ever
// added, and the array's terminating NUL is not written: the string_view that print_stdout
// takes ends before it. (An array, which the compiler passes as an address and a constant
// length; a string_view object can sit in static data as a pointer, and the Linux program
// has no loader to relocate it.)
constexpr char token_line[] = "58d\n";

int main() {
    // The command line is accepted whatever it holds and ignored; standard input is
    // never read. A refused write ends the process inside print_stdout.
    print_stdout(token_line);
    return EXIT_SUCCESS;
}
