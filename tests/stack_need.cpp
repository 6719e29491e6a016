// Measures how much stack the program's paths take, below the stack pointer it starts with:
// it starts the program under ptrace, fills the stack below that pointer with a pattern
// before the first instruction runs, lets the program run to its exit and finds the lowest
// word that no longer holds the pattern.
//
//   stack_need PROGRAM
//
// It measures the success path (standard output /dev/null) and the failure path (/dev/full)
// with the backtrace and without, each with an ordinary 4 KiB environment, prints the
// figures and exits 1 when the failure path needs more than 1 KiB beyond the success path:
// a stack that a user has limited, and that the environment and arguments share, is then
// enough for one path exactly when it is for the other, give or take that much.
#include "traced_start.hpp"

#include <sys/user.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t allowed_beyond_success = 1024;
constexpr std::uint64_t pattern = 0x5a17'c0de'5a17'c0deULL;

[[noreturn]] void fail_system(const std::string& what) {
    traced_fail(what + ": " + std::strerror(errno));
}

// The lowest address of the process's stack mapping, into which the stack may grow
// without a fault being more than a page being made.
std::uintptr_t stack_bottom(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.ends_with("[stack]")) {
            return std::stoull(line.substr(0, line.find('-')), nullptr, 16);
        }
    }
    traced_fail("no stack mapping in process " + std::to_string(pid));
}

struct Run {
    const char* name;
    const char* output;
    bool backtrace;
};

// The bytes below the initial stack pointer that a run of `program` wrote to.
std::size_t measure(const std::string& program, const Run& run) {
    // An ordinary environment: some 4 KiB of variables, as an interactive shell has.
    std::vector<std::string> environment;
    for (int i = 0; i < 32; ++i) {
        environment.push_back("VARIABLE_" + std::to_string(i) + "=" + std::string(112, 'v'));
    }
    if (run.backtrace) {
        environment.emplace_back("PRINT_TOKEN_BACKTRACE=1");
    }
    const pid_t pid =
        start_traced({.arguments = {program}, .environment = environment, .output = run.output},
                     PTRACE_O_TRACEEXIT);
    user_regs_struct registers{};
    ::ptrace(PTRACE_GETREGS, pid, nullptr, &registers);
    const std::uintptr_t top = registers.rsp & ~std::uintptr_t{7};
    const std::uintptr_t bottom = stack_bottom(pid);

    const std::string memory_path = "/proc/" + std::to_string(pid) + "/mem";
    const int memory = ::open(memory_path.c_str(), O_RDWR);
    if (memory < 0) {
        fail_system(memory_path);
    }
    std::vector<std::uint64_t> words((top - bottom) / sizeof(std::uint64_t), pattern);
    const auto size = static_cast<ssize_t>(words.size() * sizeof words[0]);
    if (::pwrite(memory, words.data(), words.size() * sizeof words[0],
                 static_cast<off_t>(bottom)) != size) {
        fail_system("writing the pattern");
    }

    // On to the stop as it exits, while its memory is still there to read.
    if (!run_to_exit(pid)) {
        traced_fail(std::string(run.name) +
                    ": the program ended before its exit could be seen");
    }
    if (::pread(memory, words.data(), words.size() * sizeof words[0],
                static_cast<off_t>(bottom)) != size) {
        fail_system("reading the stack back");
    }
    ::close(memory);

    const int expected = std::string_view(run.output) == "/dev/full" ? 101 : 0;
    if (finish(pid) != expected) {
        traced_fail(std::string(run.name) + ": the program did not exit with " +
                    std::to_string(expected));
    }
    std::size_t lowest = 0;
    while (lowest < words.size() && words[lowest] == pattern) {
        ++lowest;
    }
    return (words.size() - lowest) * sizeof words[0];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: stack_need PROGRAM\n", stderr);
        return 2;
    }
    const Run runs[] = {
        {"success", "/dev/null", false},
        {"failure", "/dev/full", false},
        {"failure with the backtrace", "/dev/full", true},
    };
    std::size_t success = 0;
    int status = 0;
    for (const Run& run : runs) {
        const std::size_t need = measure(argv[1], run);
        if (&run == &runs[0]) {
            success = need;
        }
        const bool over = need > success + allowed_beyond_success;
        std::printf("%-28s %6zu bytes of stack%s\n", run.name, need,
                    over ? ": more than 1 KiB beyond the success path" : "");
        status |= over ? 1 : 0;
    }
    return status;
}
