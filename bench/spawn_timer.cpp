// Times process starts: runs each command in turn, round after round, so that a drift in
// the machine's speed hits every command alike, and prints one line per command, in the
// order given: the median wall time of a start in nanoseconds (spawn to reaped) and the
// fewest minor page faults of any of its starts. The fewest, not the median: the kernel's
// random placement of a new process's stack and image costs a page or two more in about
// half the starts, an edge on which the median of one run falls either way.
//
//   spawn_timer ROUNDS COMMAND...
//
// Each COMMAND is one argument: a program's path and its arguments, separated by spaces.
// Every start gets an empty environment, /dev/null as standard input and output, and must
// exit with status 0.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Rounds run first and thrown away: they bring the programs into the page cache.
constexpr int warm_up_rounds = 20;

struct Command {
    std::string text;
    std::vector<std::string> words;
    std::vector<char*> argv; // the words, as execve() takes them
    std::vector<long> nanoseconds;
    std::vector<long> page_faults;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "spawn_timer: %s\n", message.c_str());
    std::exit(2);
}

long now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000L + now.tv_nsec;
}

void start_once(Command& command, const posix_spawn_file_actions_t& actions, bool keep) {
    char* no_environment[] = {nullptr};
    const long started = now_ns();
    pid_t pid = 0;
    const int error = posix_spawn(&pid, command.argv[0], &actions, nullptr, command.argv.data(),
                                  no_environment);
    if (error != 0) {
        fail(command.text + ": " + std::strerror(error));
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            fail(std::string("wait4: ") + std::strerror(errno));
        }
    }
    const long ended = now_ns();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(command.text + ": did not exit with status 0");
    }
    if (keep) {
        command.nanoseconds.push_back(ended - started);
        command.page_faults.push_back(usage.ru_minflt);
    }
}

long median(std::vector<long> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fail("usage: spawn_timer ROUNDS COMMAND...");
    }
    const int rounds = std::atoi(argv[1]);
    if (rounds < 1) {
        fail("ROUNDS must be a positive number");
    }
    std::vector<Command> commands;
    for (int i = 2; i < argc; ++i) {
        Command command{argv[i], {}, {}, {}, {}};
        std::istringstream words(command.text);
        for (std::string word; words >> word;) {
            command.words.push_back(word);
        }
        commands.push_back(command);
    }
    // Pointers into the words, taken now that the commands stay where they are.
    for (Command& command : commands) {
        for (std::string& word : command.words) {
            command.argv.push_back(word.data());
        }
        command.argv.push_back(nullptr);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    // Each round starts from the next command along, so that none is always first.
    for (int round = 0; round < warm_up_rounds + rounds; ++round) {
        for (std::size_t i = 0; i < commands.size(); ++i) {
            start_once(commands[(i + round) % commands.size()], actions,
                       round >= warm_up_rounds);
        }
    }
    posix_spawn_file_actions_destroy(&actions);

    for (const Command& command : commands) {
        std::printf("%ld %ld\n", median(command.nanoseconds),
                    *std::min_element(command.page_faults.begin(), command.page_faults.end()));
    }
    return 0;
}
