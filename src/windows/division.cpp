// The helper that the compiler calls for the i686 exe beside the memory functions
// (mem_functions.cpp): 64-bit unsigned division, which the processor has no instruction
// for, for the report's decimal numbers. libgcc has one too, but linking it would bring
// its unwind tables along, an .eh_frame section that nothing in the exe reads.
#include <cstdint>

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the compiler's name
extern "C" std::uint64_t __udivdi3(std::uint64_t dividend, std::uint64_t divisor) {
    // Long division, a bit at a time: a few hundred instructions, for the few numbers of a
    // report. No divisor is zero: the report divides by its bases alone.
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
    for (int bit = 63; bit >= 0; --bit) {
        remainder = remainder << 1 | (dividend >> bit & 1);
        if (remainder >= divisor) {
            remainder -= divisor;
            quotient |= std::uint64_t{1} << bit;
        }
    }
    return quotient;
}
