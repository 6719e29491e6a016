// Measures how much stack the program's paths take: it starts the program under ptrace and,
// before the first instruction runs, fills with a pattern the process's stack below the
// stack pointer it starts with and the failure path's own stack (failure_stack to
// failure_stack_top in the program's symbol table), lets the program run to its exit and
// finds in each the lowest word that no longer holds the pattern.
//
//   stack_need PROGRAM
//
// It measures the success path (standard output /dev/null) and the failure path (/dev/full)
// with the backtrace and without, each with an ordinary 4 KiB environment, prints the
// figures and exits 1 when a failure path takes more of the process's stack than the
// success path, or more than half of its own. The process's stack is the one that a user
// limits and that the environment and arguments share: whatever of it is enough for the
// success path must be enough for the report too. The half is the failure stack's margin,
// for a change that makes the path deeper to be seen here rather than overflow it.
#include "traced_start.hpp"

#include <sys/user.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t pattern = 0x5a17'c0de'5a17'c0deULL;

[[noreturn]] void fail_system(const std::string& what) {
    traced_fail(what + ": " + std::strerror(errno));
}

// A stack, or the part of one that a run may use: it grows down from `top`.
struct Stack {
    std::uintptr_t bottom;
    std::uintptr_t top;

    std::size_t words() const { return (top - bottom) / sizeof(std::uint64_t); }
};

void fill(int memory, const Stack& stack) {
    const std::vector<std::uint64_t> words(stack.words(), pattern);
    const auto size = static_cast<ssize_t>(words.size() * sizeof words[0]);
    if (::pwrite(memory, words.data(), words.size() * sizeof words[0],
                 static_cast<off_t>(stack.bottom)) != size) {
        fail_system("writing the pattern");
    }
}

// The bytes from the lowest word that no longer holds the pattern up to the top.
std::size_t used(int memory, const Stack& stack) {
    std::vector<std::uint64_t> words(stack.words());
    const auto size = static_cast<ssize_t>(words.size() * sizeof words[0]);
    if (::pread(memory, words.data(), words.size() * sizeof words[0],
                static_cast<off_t>(stack.bottom)) != size) {
        fail_system("reading the stack back");
    }
    std::size_t lowest = 0;
    while (lowest < words.size() && words[lowest] == pattern) {
        ++lowest;
    }
    return (words.size() - lowest) * sizeof words[0];
}

struct Run {
    const char* name;
    const char* output;
    bool backtrace;
};

// What a run took of each stack, in bytes.
struct Need {
    std::size_t process;
    std::size_t failure_stack;
};

Need measure(const std::string& program, const Run& run, const Stack& failure_stack_in_file) {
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
    // The process's stack below the stack pointer it starts with, down to the lowest address
    // of its mapping, into which it may grow without a fault being more than a page being
    // made.
    const std::vector<Mapping> mappings = mappings_of(pid);
    Stack process{0, registers.rsp & ~std::uintptr_t{7}};
    for (const Mapping& mapping : mappings) {
        if (mapping.path == "[stack]") {
            process.bottom = mapping.start;
        }
    }
    if (process.bottom == 0) {
        traced_fail("no stack mapping in process " + std::to_string(pid));
    }
    const std::uintptr_t base = load_base(mappings, program);
    const Stack failure_stack{base + failure_stack_in_file.bottom,
                              base + failure_stack_in_file.top};

    const std::string memory_path = "/proc/" + std::to_string(pid) + "/mem";
    const int memory = ::open(memory_path.c_str(), O_RDWR);
    if (memory < 0) {
        fail_system(memory_path);
    }
    fill(memory, process);
    fill(memory, failure_stack);
    // On to the stop as it exits, while its memory is still there to read.
    if (!run_to_exit(pid)) {
        traced_fail(std::string(run.name) +
                    ": the program ended before its exit could be seen");
    }
    const Need need{used(memory, process), used(memory, failure_stack)};
    ::close(memory);

    const int expected = std::string_view(run.output) == "/dev/full" ? 101 : 0;
    if (finish(pid) != expected) {
        traced_fail(std::string(run.name) + ": the program did not exit with " +
                    std::to_string(expected));
    }
    return need;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: stack_need PROGRAM\n", stderr);
        return 2;
    }
    const std::string program = argv[1];
    const Stack failure_stack{symbol_address(program, "failure_stack"),
                              symbol_address(program, "failure_stack_top")};
    const std::size_t failure_stack_size = failure_stack.top - failure_stack.bottom;
    const Run runs[] = {
        {"success", "/dev/null", false},
        {"failure", "/dev/full", false},
        {"failure with the backtrace", "/dev/full", true},
    };
    std::size_t success = 0;
    int status = 0;
    for (const Run& run : runs) {
        const Need need = measure(program, run, failure_stack);
        if (&run == &runs[0]) {
            success = need.process;
        }
        const bool more_than_success = need.process > success;
        const bool beyond_margin = need.failure_stack > failure_stack_size / 2;
        std::printf("%-28s %6zu bytes of the process's stack, %4zu of the failure stack's "
                    "%zu%s%s\n",
                    run.name, need.process, need.failure_stack, failure_stack_size,
                    more_than_success ? ": more of the process's stack than the success path"
                                      : "",
                    beyond_margin ? ": more than half of the failure stack" : "");
        status |= more_than_success || beyond_margin ? 1 : 0;
    }
    return status;
}
