// The stack protector's support in the exe, which has no C run-time to provide it: the
// guard, what a frame whose copy of it was overwritten calls, and the load configuration
// through which the loader seeds the guard once the image is mapped, before the entry
// point runs. (mingw's libssp would provide the first two, but imports ADVAPI32 for a
// random number that the loader gives for nothing.)
#include "stack_guard.hpp"

#include <windows.h>

extern "C" {

std::uintptr_t __stack_chk_guard = default_stack_guard;

namespace {

// __fastfail, which mingw-w64's headers lack: the instruction that Windows 8 and later take
// as a request to end the process at once, whatever its state, with the code in ecx (rcx)
// or x0, and report it to Windows Error Reporting.
[[noreturn]] void fast_fail(unsigned code) {
#if defined(__aarch64__)
    register unsigned long reason asm("x0") = code;
    asm volatile("brk #0xf003" : : "r"(reason) : "memory");
#else
    asm volatile("int $0x29" : : "c"(code) : "memory");
#endif
    __builtin_unreachable();
}

} // namespace

// The process ends at once, as Windows ends a program whose cookie check failed: through
// __fastfail where the system has it, which its error reporting sees; otherwise with the
// status that Windows gives a detected overrun. Nothing more of the overwritten frame runs.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): GCC's name
[[noreturn]] void __stack_chk_fail() {
    if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE) != 0) {
        fast_fail(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
    }
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_STACK_BUFFER_OVERRUN));
    __builtin_trap();
}

// The linker finds the load configuration by this name and points the PE header's
// directory to it. The cookie's address, an integer in this structure, is a constant that
// the linker fills in: GCC lays out the whole structure in the image and no initialiser
// runs (tests/hardening.sh reads the address back from the exe).
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the linker's name
extern const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used;
const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used = {
    .Size = sizeof(IMAGE_LOAD_CONFIG_DIRECTORY),
    .TimeDateStamp = 0,
    .MajorVersion = 0,
    .MinorVersion = 0,
    .GlobalFlagsClear = 0,
    .GlobalFlagsSet = 0,
    .CriticalSectionDefaultTimeout = 0,
    .DeCommitFreeBlockThreshold = 0,
    .DeCommitTotalFreeThreshold = 0,
    .LockPrefixTable = 0,
    .MaximumAllocationSize = 0,
    .VirtualMemoryThreshold = 0,
#ifdef _WIN64
    .ProcessAffinityMask = 0,
    .ProcessHeapFlags = 0,
#else
    .ProcessHeapFlags = 0,
    .ProcessAffinityMask = 0,
#endif
    .CSDVersion = 0,
    .Reserved1 = 0,
    .EditList = 0,
    .SecurityCookie = reinterpret_cast<std::uintptr_t>(&__stack_chk_guard),
    // No table of exception handlers: the exe registers none (and on i686 says so).
    .SEHandlerTable = 0,
    .SEHandlerCount = 0,
};

} // extern "C"
