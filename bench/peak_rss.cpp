// Prints a command's resident memory, in KiB, as its process exits: the peak (all pages,
// the program's file pages included) and the anonymous part (the memory it made itself:
// stack, heap, writable data), separated by a space.
//
//   peak_rss PROGRAM [ARGUMENT...]
//
// The resource usage that wait4() reports for a child cannot serve: a process's peak
// counts the memory of its parent, which the child shares or copies until it calls
// execve(), and a spawning parent is larger than the programs measured here. A traced
// child stops at its exit with its memory still in place, where /proc gives the figures of
// the program alone.
//
// Like spawn_timer, it gives the command an empty environment and /dev/null as standard
// input and output. It also turns address-space randomisation off for it: the kernel maps
// the file pages around each one that faults, in windows aligned to fixed addresses, so
// where a program lands would move its peak from run to run. The file pages mapped still
// depend on what the page cache holds; the anonymous part does not.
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
#include <string_view>

namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "peak_rss: %s\n", message.c_str());
    std::exit(2);
}

struct Memory {
    long peak_kib = -1;
    long anonymous_kib = -1;
};

// From /proc/PID/status, whose lines read "VmHWM:     1234 kB".
Memory memory_of(pid_t pid) {
    Memory memory;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        const auto value = [&line](std::string_view field, long& kib) {
            if (line.starts_with(field)) {
                kib = std::atol(line.c_str() + field.size());
            }
        };
        value("VmHWM:", memory.peak_kib);
        value("RssAnon:", memory.anonymous_kib);
    }
    if (memory.peak_kib < 0 || memory.anonymous_kib < 0) {
        fail("no VmHWM or RssAnon in /proc/" + std::to_string(pid) + "/status");
    }
    return memory;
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
            personality(ADDR_NO_RANDOMIZE) < 0 ||
            ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) < 0) {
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
    Memory memory;
    int signal = 0;
    for (;;) {
        ptrace(PTRACE_CONT, pid, nullptr, signal);
        status = wait_for(pid);
        if (!WIFSTOPPED(status)) {
            break;
        }
        signal = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            memory = memory_of(pid);
        } else {
            signal = WSTOPSIG(status); // the child's own signal, passed on
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || memory.peak_kib < 0) {
        fail(std::string(argv[1]) + ": did not exit with status 0");
    }
    std::printf("%ld %ld\n", memory.peak_kib, memory.anonymous_kib);
    return 0;
}
