// The stack protector's support in the exe, which has no C run-time to provide it: the
// guard, what a frame whose copy of it was overwritten calls, and the load configuration
// through which the loader seeds the guard once the image is mapped, before the entry
// point runs, and sets up Control Flow Guard. (mingw's libssp would provide the first two,
// but imports ADVAPI32 for a random number that the loader gives for nothing.)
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
    register unsigned long reason asm("x0"){code};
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

// The load configuration as Windows lays it out (IMAGE_LOAD_CONFIG_DIRECTORY32 and 64), as
// far as Control Flow Guard's flags: mingw-w64's headers end it before Control Flow Guard's
// fields. The fields that hold an address or a count are pointer-sized in both layouts.
struct LoadConfiguration {
    std::uint32_t Size;
    std::uint32_t TimeDateStamp;
    std::uint16_t MajorVersion;
    std::uint16_t MinorVersion;
    std::uint32_t GlobalFlagsClear;
    std::uint32_t GlobalFlagsSet;
    std::uint32_t CriticalSectionDefaultTimeout;
    std::uintptr_t DeCommitFreeBlockThreshold;
    std::uintptr_t DeCommitTotalFreeThreshold;
    std::uintptr_t LockPrefixTable;
    std::uintptr_t MaximumAllocationSize;
    std::uintptr_t VirtualMemoryThreshold;
#ifdef _WIN64
    std::uintptr_t ProcessAffinityMask;
    std::uint32_t ProcessHeapFlags;
#else
    std::uint32_t ProcessHeapFlags;
    std::uintptr_t ProcessAffinityMask;
#endif
    std::uint16_t CSDVersion;
    std::uint16_t DependentLoadFlags;
    std::uintptr_t EditList;
    std::uintptr_t SecurityCookie;
    std::uintptr_t SEHandlerTable;
    std::uintptr_t SEHandlerCount;
    std::uintptr_t GuardCFCheckFunctionPointer;
    std::uintptr_t GuardCFDispatchFunctionPointer;
    std::uintptr_t GuardCFFunctionTable;
    std::uintptr_t GuardCFFunctionCount;
    // A DWORD in both layouts, to hold the linker's __guard_flags, an absolute symbol: C++
    // takes a symbol's address only whole, pointer-sized, so on the 64-bit machines this
    // field runs on over the first two words of CodeIntegrity, which the value (below
    // 2^32) leaves zero; the configuration ends before the rest of CodeIntegrity, and so
    // has none.
    std::uintptr_t GuardFlags;
};

// What the linker makes of Control Flow Guard (--guard-cf), by these names: the table of
// the functions that an indirect call may reach, its length, and the flags that say what
// the image holds (instrumented code, the table and the size of its entries). The length
// and the flags are absolute symbols, values rather than places: their addresses are
// what the load configuration holds.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the linker's names
extern const char __guard_fids_table[];
extern const char __guard_fids_count[];
extern const char __guard_flags[];
// The pointers through which instrumented code checks a target (control_flow_guard.cpp),
// which the loader sets.
extern void (*const __guard_check_icall_fptr)();
#ifdef __x86_64__
extern void (*const __guard_dispatch_icall_fptr)();
#endif

// The linker finds the load configuration by this name and points the PE header's
// directory to it. The addresses in it are constants that the linker fills in: the whole
// structure is laid out in the image and no initialiser runs (tests/hardening.sh reads it
// back from the exe).
extern const LoadConfiguration _load_config_used;
const LoadConfiguration _load_config_used = {
    .Size = sizeof(LoadConfiguration),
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
    .DependentLoadFlags = 0,
    .EditList = 0,
    .SecurityCookie = reinterpret_cast<std::uintptr_t>(&__stack_chk_guard),
    // No table of exception handlers: the exe registers none (and on i686 says so).
    .SEHandlerTable = 0,
    .SEHandlerCount = 0,
    .GuardCFCheckFunctionPointer = reinterpret_cast<std::uintptr_t>(&__guard_check_icall_fptr),
#ifdef __x86_64__
    .GuardCFDispatchFunctionPointer =
        reinterpret_cast<std::uintptr_t>(&__guard_dispatch_icall_fptr),
#else
    .GuardCFDispatchFunctionPointer = 0,
#endif
    .GuardCFFunctionTable = reinterpret_cast<std::uintptr_t>(__guard_fids_table),
    .GuardCFFunctionCount = reinterpret_cast<std::uintptr_t>(__guard_fids_count),
    .GuardFlags = reinterpret_cast<std::uintptr_t>(__guard_flags),
};
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

} // extern "C"
