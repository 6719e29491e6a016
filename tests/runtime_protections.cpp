// Checks the protections of the release program on the running process, not in its file:
// it starts the program twice under ptrace, with address-space randomisation on, stops it
// as it enters its write, and reads its mappings and its stack protector's guard there.
//
//   runtime_protections PROGRAM
//
// At the write: no mapping is both writable and executable, the stack is not executable,
// and the guard that GCC's stack protector compares with (__stack_chk_guard, at the load
// base plus its address in the file's symbol table) is set, with its first byte zero.
// Across the two runs the load base and the guard differ. Two runs are enough: the kernel
// draws the base with vm.mmap_rnd_bits bits of randomness (28 on x86-64), so two runs meet
// the same one about once in 270 million, and the guard is seven of the kernel's random
// bytes (AT_RANDOM's first word, its low byte zeroed). Exits 0 when all hold; otherwise 1,
// saying what did not.
#include "traced_start.hpp"

#include <sys/syscall.h>
#include <sys/user.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What one run showed at the moment of its write.
struct Seen {
    std::uintptr_t base = 0;
    std::uint64_t guard = 0;
};

void expect(bool held, const std::string& what, int& failures) {
    if (!held) {
        std::fprintf(stderr, "runtime_protections: %s\n", what.c_str());
        ++failures;
    }
}

std::string hex(std::uintptr_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIxPTR, value);
    return text;
}

// Starts `program` traced, runs it to the entry of its first write and checks it there.
Seen run_to_write(const std::string& program, std::uint64_t guard_address, int& failures) {
    const pid_t pid = start_traced({.arguments = {program}}, PTRACE_O_TRACESYSGOOD);
    Seen seen;
    bool entering = true;
    bool checked = false;
    int status = 0;
    // One stop at every entry to and exit from a system call.
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr) != 0) {
            traced_fail(std::string("PTRACE_SYSCALL: ") + std::strerror(errno));
        }
        status = traced_wait(pid);
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            break;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            continue;
        }
        user_regs_struct registers{};
        ::ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
        if (entering && registers.orig_rax == SYS_write && !checked) {
            checked = true;
            const std::vector<Mapping> mappings = mappings_of(pid);
            seen.base = load_base(mappings, program);
            for (const Mapping& mapping : mappings) {
                expect(mapping.permissions.find('w') == std::string::npos ||
                           mapping.permissions.find('x') == std::string::npos,
                       "a mapping both writable and executable: " + hex(mapping.start) + " " +
                           mapping.permissions + " " + mapping.path,
                       failures);
                if (mapping.path == "[stack]") {
                    expect(mapping.permissions.find('x') == std::string::npos,
                           "the stack is executable: " + mapping.permissions, failures);
                }
            }
            errno = 0;
            seen.guard = static_cast<std::uint64_t>(
                ::ptrace(PTRACE_PEEKDATA, pid,
                         reinterpret_cast<void*>(seen.base + guard_address), nullptr));
            expect(errno == 0 && seen.guard != 0, "the stack protector's guard is not set",
                   failures);
            expect((seen.guard & 0xff) == 0,
                   "the guard's first byte is not zero: " + hex(seen.guard), failures);
        }
        entering = !entering;
    }
    expect(checked, "the program made no write", failures);
    expect(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the program did not exit with 0",
           failures);
    return seen;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: runtime_protections PROGRAM\n", stderr);
        return 2;
    }
    std::ifstream randomisation("/proc/sys/kernel/randomize_va_space");
    int level = 0;
    if (!(randomisation >> level) || level == 0) {
        traced_fail("address-space randomisation is off on this machine "
                    "(/proc/sys/kernel/randomize_va_space), so it cannot be checked");
    }

    const std::string program = argv[1];
    const std::uint64_t guard_address = symbol_address(program, "__stack_chk_guard");
    int failures = 0;
    const Seen first = run_to_write(program, guard_address, failures);
    const Seen second = run_to_write(program, guard_address, failures);
    expect(first.base != second.base,
           "the load base is the same in two runs: " + hex(first.base), failures);
    expect(first.guard != second.guard, "the stack guard is the same in two runs", failures);
    if (failures != 0) {
        return 1;
    }
    std::printf("load bases %s and %s; no mapping writable and executable and the stack not "
                "executable at the write; a stack guard set, different in each run\n",
                hex(first.base).c_str(), hex(second.base).c_str());
    return 0;
}
