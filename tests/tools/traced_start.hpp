// Starts a program under ptrace, stopped before its first instruction, for the tools that
// look at it as it runs: the stack it needs (tests/stack_need.cpp), its protections at its
// write (tests/runtime_protections.cpp), its memory at exit (bench/peak_rss.cpp); and finds
// where its mappings and its symbols are.
#pragma once

#include <elf.h>
#include <fcntl.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// How the program is started.
struct TracedStart {
    std::vector<std::string> arguments{};   // the program's path first
    std::vector<std::string> environment{}; // NAME=VALUE each; none by default
    const char* input = "/dev/null";
    const char* output = "/dev/null";
    const char* error = "/dev/null";
    // The load address chosen at random, as for any program, whatever the tool runs with;
    // or fixed, where a figure would otherwise move with it.
    bool randomise = true;
};

// Ends the tool with status 2, saying why, under the tool's name.
[[noreturn]] inline void traced_fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    std::exit(2);
}

inline int traced_wait(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            traced_fail(std::string("waitpid: ") + std::strerror(errno));
        }
    }
    return status;
}

// The process started as `start` says, stopped at its exec, ended with the tool (and so
// never left running by a tool that fails).
inline pid_t start_traced(const TracedStart& start, unsigned options = 0) {
    std::vector<std::string> environment = start.environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (const std::string& argument : start.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        traced_fail(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        const int input = ::open(start.input, O_RDONLY);
        const int output = ::open(start.output, O_WRONLY);
        const int error = ::open(start.error, O_WRONLY);
        const unsigned long persona = static_cast<unsigned long>(::personality(0xffffffff));
        if (input < 0 || output < 0 || error < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
            ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(error, STDERR_FILENO) < 0 ||
            ::personality(start.randomise ? persona & ~ADDR_NO_RANDOMIZE
                                          : persona | ADDR_NO_RANDOMIZE) < 0 ||
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    // The first stop is the SIGTRAP that follows a traced execve().
    if (!WIFSTOPPED(traced_wait(pid))) {
        traced_fail(start.arguments[0] + ": could not be started");
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, options | PTRACE_O_EXITKILL);
    return pid;
}

// Runs the process on to the stop as it exits (it must have been started with
// PTRACE_O_TRACEEXIT), with its memory still there to read, passing on its own signals.
// False when it ended before that could be seen.
inline bool run_to_exit(pid_t pid) {
    int signal = 0;
    for (;;) {
        ::ptrace(PTRACE_CONT, pid, nullptr, signal);
        const int status = traced_wait(pid);
        if (!WIFSTOPPED(status)) {
            return false;
        }
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            return true;
        }
        signal = WSTOPSIG(status);
    }
}

// Lets the process end and gives its exit status, or -1 when it did not exit.
inline int finish(pid_t pid) {
    ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    const int status = traced_wait(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One line of /proc/PID/maps.
struct Mapping {
    std::uintptr_t start;
    std::uintptr_t end;
    std::string permissions; // "r-xp" and the like
    std::uintptr_t offset;
    std::string path;
};

inline std::vector<Mapping> mappings_of(pid_t pid) {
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
        traced_fail("no mappings read for process " + std::to_string(pid));
    }
    return mappings;
}

// Where the traced process has `program` loaded: the start of its mapping of the file from
// offset 0, which is the base that the file's addresses are offset by.
inline std::uintptr_t load_base(const std::vector<Mapping>& mappings,
                                const std::string& program) {
    char resolved[PATH_MAX];
    const std::string path =
        ::realpath(program.c_str(), resolved) != nullptr ? resolved : program;
    for (const Mapping& mapping : mappings) {
        if (mapping.path == path && mapping.offset == 0) {
            return mapping.start;
        }
    }
    traced_fail("no mapping of " + path + " in the traced process");
}

template <typename T> T read_at(std::ifstream& file, std::uint64_t offset) {
    T value{};
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(&value), sizeof value);
    return value;
}

// The address, in the 64-bit ELF file at `path`, of the symbol `name`, from its symbol
// table.
inline std::uint64_t symbol_address(const std::string& path, const std::string& name) {
    std::ifstream file(path, std::ios::binary);
    const auto header = read_at<Elf64_Ehdr>(file, 0);
    if (!file || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64) {
        traced_fail(path + " is no 64-bit ELF file");
    }
    for (int i = 0; i < header.e_shnum; ++i) {
        const auto symbols = read_at<Elf64_Shdr>(file, header.e_shoff + i * sizeof(Elf64_Shdr));
        if (symbols.sh_type != SHT_SYMTAB) {
            continue;
        }
        const auto strings =
            read_at<Elf64_Shdr>(file, header.e_shoff + symbols.sh_link * sizeof(Elf64_Shdr));
        for (std::uint64_t at = 0; at < symbols.sh_size; at += sizeof(Elf64_Sym)) {
            const auto symbol = read_at<Elf64_Sym>(file, symbols.sh_offset + at);
            std::string text(name.size() + 1, '\0');
            file.seekg(static_cast<std::streamoff>(strings.sh_offset + symbol.st_name));
            file.read(text.data(), static_cast<std::streamsize>(text.size()));
            if (file && text == name + '\0') {
                return symbol.st_value;
            }
            file.clear();
        }
    }
    traced_fail(path + " has no symbol " + name);
}
