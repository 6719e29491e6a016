// Checks the protections of the release program on the running process, not in its file:
// it starts the program twice under ptrace, with address-space randomisation on, stops it
// as it enters its write, and reads its mappings and its thread's stack canary there.
//
//   runtime_protections PROGRAM
//
// At the write: the RELRO range (from the file's GNU_RELRO header, at the load base) is
// mapped read-only; the stack is not executable; the canary that GCC's stack protector
// compares with (the word at %fs:0x28 on x86-64) is set. Across the two runs the load
// base and the canary differ. Exits 0 when all hold; otherwise 1, saying what did not.
#include <elf.h>
#include <fcntl.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "runtime_protections: %s\n", message.c_str());
    std::exit(1);
}

[[noreturn]] void fail_system(const std::string& what) {
    fail(what + ": " + std::strerror(errno));
}

struct Mapping {
    std::uintptr_t start;
    std::uintptr_t end;
    std::string permissions; // "r-xp" and the like
    std::uintptr_t offset;
    std::string path;
};

std::vector<Mapping> mappings_of(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<Mapping> mappings;
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        Mapping mapping{};
        char dash = 0;
        std::string device;
        std::string inode;
        fields >> std::hex >> mapping.start >> dash >> mapping.end >> mapping.permissions >>
            mapping.offset >> device >> inode;
        std::getline(fields >> std::ws, mapping.path);
        mappings.push_back(mapping);
    }
    if (mappings.empty()) {
        fail("no mappings read for process " + std::to_string(pid));
    }
    return mappings;
}

// The GNU_RELRO program header of the ELF file at `path`.
Elf64_Phdr relro_header(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header{};
    file.read(reinterpret_cast<char*>(&header), sizeof header);
    if (!file || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        fail(path + " is no 64-bit ELF file");
    }
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
        file.read(reinterpret_cast<char*>(&segment), sizeof segment);
        if (file && segment.p_type == PT_GNU_RELRO) {
            return segment;
        }
    }
    fail(path + " has no GNU_RELRO program header");
}

// What one run showed at the moment of its write.
struct Seen {
    std::uintptr_t base = 0;
    std::uint64_t canary = 0;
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
Seen run_to_write(const std::string& program, const Elf64_Phdr& relro, int& failures) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail_system("fork");
    }
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        // Whatever the parent runs with, the child gets a randomised address space.
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0 ||
            ::personality(::personality(0xffffffff) & ~ADDR_NO_RANDOMIZE) < 0 ||
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(126);
        }
        char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
        char* const no_environment[] = {nullptr};
        ::execve(argv[0], argv, no_environment);
        ::_exit(127);
    }

    int status = 0;
    // The stop at the exec, then one at every entry to and exit from a system call.
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        fail("the traced program did not start");
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    Seen seen;
    bool entering = true;
    bool checked = false;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr) != 0) {
            fail_system("PTRACE_SYSCALL");
        }
        if (::waitpid(pid, &status, 0) != pid) {
            fail_system("waitpid");
        }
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
            char resolved[PATH_MAX];
            const std::string path =
                ::realpath(program.c_str(), resolved) != nullptr ? resolved : program;
            for (const Mapping& mapping : mappings) {
                if (mapping.path == path && mapping.offset == 0) {
                    seen.base = mapping.start;
                }
                if (mapping.path == "[stack]") {
                    expect(mapping.permissions.find('x') == std::string::npos,
                           "the stack is executable: " + mapping.permissions, failures);
                }
            }
            if (seen.base == 0) {
                fail("no mapping of " + path + " in the traced process");
            }

            // Whole pages, as the program can protect them.
            const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
            const std::uintptr_t start = (seen.base + relro.p_vaddr) & ~(page - 1);
            const std::uintptr_t end =
                (seen.base + relro.p_vaddr + relro.p_memsz) & ~(page - 1);
            expect(end > start, "the RELRO range covers no whole page", failures);
            for (std::uintptr_t address = start; address < end; address += page) {
                bool read_only = false;
                for (const Mapping& mapping : mappings) {
                    if (address >= mapping.start && address < mapping.end) {
                        read_only = mapping.permissions.starts_with("r-");
                    }
                }
                expect(read_only, "the RELRO page at " + hex(address) + " is not read-only",
                       failures);
            }

            errno = 0;
            seen.canary = static_cast<std::uint64_t>(
                ::ptrace(PTRACE_PEEKDATA, pid,
                         reinterpret_cast<void*>(registers.fs_base + 0x28), nullptr));
            expect(errno == 0 && seen.canary != 0, "no stack canary at %fs:0x28", failures);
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
        fail("address-space randomisation is off on this machine "
             "(/proc/sys/kernel/randomize_va_space), so it cannot be checked");
    }

    const std::string program = argv[1];
    const Elf64_Phdr relro = relro_header(program);
    int failures = 0;
    const Seen first = run_to_write(program, relro, failures);
    const Seen second = run_to_write(program, relro, failures);
    expect(first.base != second.base,
           "the load base is the same in two runs: " + hex(first.base), failures);
    expect(first.canary != second.canary, "the stack canary is the same in two runs", failures);
    if (failures != 0) {
        return 1;
    }
    std::printf("load bases %s and %s; RELRO read-only and the stack not executable at the "
                "write; a canary set, different in each run\n",
                hex(first.base).c_str(), hex(second.base).c_str());
    return 0;
}
