// Starts a program under ptrace, stopped before its first instruction, for the tools that
// look at it as it runs: the stack it needs (tests/stack_need.cpp), its protections at its
// write (tests/runtime_protections.cpp), its memory at exit (bench/peak_rss.cpp).
#pragma once

#include <fcntl.h>
#include <sys/personality.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
