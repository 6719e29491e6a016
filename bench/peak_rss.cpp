// Prints the peak resident set of a command, in KiB: the high-water mark of the memory of
// the program it runs, read from /proc as the process exits.
//
//   peak_rss PROGRAM [ARGUMENT...]
//
// The exit status of a child as wait4() reports it cannot serve: a process's peak counts
// the memory of its parent, which the child shares or copies until it calls execve(), and
// a spawning parent is larger than the programs measured here. A traced child stops at its
// exit with its memory still in place, where /proc gives the peak of the program alone.
// Like spawn_timer, it gives the command an empty environment and /dev/null as standard
// input and output. It also turns address-space randomisation off for it: the kernel maps
// the pages around each one that faults, in windows aligned to fixed addresses, so where a
// program lands moves its peak by tens of KiB from run to run.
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
#include <fstream>
#include <string>

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "peak_rss: %s\n", message.c_str());
    std::exit(2);
}

// The VmHWM line of /proc/PID/status: "VmHWM:     1234 kB".
long peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + std::strlen("VmHWM:"));
        }
    }
    fail("no VmHWM in /proc/" + std::to_string(pid) + "/status");
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            fail(std::string("waitpid: ") + std::strerror(errno));
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fail("usage: peak_rss PROGRAM [ARGUMENT...]");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        fail(std::string("fork: ") + std::strerror(errno));
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 ||
            personality(ADDR_NO_RANDOMIZE) < 0 || ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0) {
            _exit(126);
        }
        char* no_environment[] = {nullptr};
        execve(argv[1], argv + 1, no_environment);
        _exit(127);
    }

    // The first stop is the SIGTRAP that follows a traced execve().
    int status = wait_for(pid);
    if (!WIFSTOPPED(status)) {
        fail(std::string(argv[1]) + ": could not be started");
    }
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    long peak = -1;
    int signal = 0;
    for (;;) {
        ptrace(PTRACE_CONT, pid, nullptr, signal);
        status = wait_for(pid);
        if (!WIFSTOPPED(status)) {
            break;
        }
        signal = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak = peak_kib(pid);
        } else {
            signal = WSTOPSIG(status); // the child's own signal, passed on
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || peak < 0) {
        fail(std::string(argv[1]) + ": did not exit with status 0");
    }
    std::printf("%ld\n", peak);
    return 0;
}
