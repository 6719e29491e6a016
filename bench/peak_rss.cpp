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
#include "traced_start.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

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
        traced_fail("no VmHWM or RssAnon in /proc/" + std::to_string(pid) + "/status");
    }
    return memory;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        traced_fail("usage: peak_rss PROGRAM [ARGUMENT...]");
    }
    const pid_t pid = start_traced({.arguments = {argv + 1, argv + argc}, .randomise = false},
                                   PTRACE_O_TRACEEXIT);
    Memory memory;
    if (run_to_exit(pid)) {
        memory = memory_of(pid);
    }
    if (finish(pid) != 0 || memory.peak_kib < 0) {
        traced_fail(std::string(argv[1]) + ": did not exit with status 0");
    }
    std::printf("%ld %ld\n", memory.peak_kib, memory.anonymous_kib);
    return 0;
}
