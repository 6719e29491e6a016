// The program's start-up on Linux, in place of a C library's: the entry point hands the
// initial stack to start_program, which records what the output layer needs of it, seeds
// the stack protector's guard, runs main and ends the process with main's status. Nothing
// else runs before main or after it: no constructors, no relocation, no thread pointer.
// Beside it, the switch to the failure path's own stack, the other piece of machine code.
#include "machine.hpp"
#include "process.hpp"
#include "platform.hpp"

#include <elf.h>

#include <bit>
#include <cstdint>

int main();

PRINT_TOKEN_ENTRY_POINT;
PRINT_TOKEN_FAILURE_PATH_SWITCH;

namespace {

// The guard's byte that comes first in memory: the lowest on a little-endian machine, the
// highest on a big-endian one.
constexpr unsigned first_byte_shift =
    std::endian::native == std::endian::little ? 0 : 8 * (sizeof(std::uintptr_t) - 1);
constexpr std::uintptr_t first_byte_in_memory = std::uintptr_t{0xff} << first_byte_shift;

} // namespace

extern "C" {

// Called by the entry point alone, with the address of the initial stack: argc, then
// argv's pointers and a null, then the environment's and a null, then the auxiliary
// vector. It must not keep a canary of its own: the guard changes under it.
[[noreturn, gnu::used]] __attribute__((no_stack_protector)) void
start_program(const std::uintptr_t* stack) {
    // NOLINTBEGIN(performance-no-int-to-ptr): the kernel's layout of the initial stack, read
    // as it documents it
    const std::uintptr_t argument_count = stack[0];
    process_start =
        process_start_at(reinterpret_cast<const char* const*>(stack + 2 + argument_count));

    // The kernel's 16 random bytes for this process; the guard is the first word of them,
    // with its first byte in memory zero (as C libraries make it), so that an overflow by a
    // string function, which stops at a zero, cannot write the guard back.
    std::uintptr_t guard = 0;
    if (const std::uintptr_t random = auxiliary_value(AT_RANDOM); random != 0) {
        __builtin_memcpy(&guard, reinterpret_cast<const void*>(random), sizeof guard);
    }
    // NOLINTEND(performance-no-int-to-ptr)
    install_stack_guard(guard & ~first_byte_in_memory);

#pragma GCC diagnostic push
    // Calling main is the start-up code's work, which this is.
#pragma GCC diagnostic ignored "-Wpedantic"
    exit_process(main());
#pragma GCC diagnostic pop
}

// Where a frame whose canary was overwritten goes: the process ends at once, by a fault
// that no signal disposition or mask can stop, and nothing more of the frame runs.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): GCC's name
[[noreturn]] void __stack_chk_fail() { __builtin_trap(); }

} // extern "C"
