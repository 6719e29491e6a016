// The look-up in the table of function names (function_names.hpp).
#include "function_names.hpp"

std::string_view function_name(std::uintptr_t offset) {
    // A few dozen entries: read in order, the last start at or before `offset` is the
    // function that holds it. An address in the program's code always lies in one of its
    // functions, so a function ends where the next begins.
    std::uint32_t name = 0;
    for (const FunctionStart* entry = function_starts;
         entry->offset != end_of_functions && entry->offset <= offset; ++entry) {
        name = entry->name;
    }
    return function_name_text + name;
}
