// Starts print-token as a child process in each situation a caller can start it in, and
// checks its standard output byte for byte, its standard error and its exit status.
//
//   process_test [gtest options] posix|windows [--no-seccomp] [--no-frame-chain] COMMAND...
//
// COMMAND starts the program under test: build/host/print-token, or wine followed by
// build/win32/print-token.exe. The first word says which system's error codes to expect.
// --no-seccomp leaves out the cases that refuse the program's system calls through a
// seccomp filter: under an emulator or a sanitizer's run-time, the filter would refuse
// their calls too. They are left out as well where the system takes no filter at all
// (qemu-user refuses every one, for the same reason). --no-frame-chain says that the
// program's machine keeps no chain of frames to follow: its backtrace is the one line that
// says so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

enum class Platform { posix, windows };

Platform target_platform = Platform::posix;
// Why the cases that install a seccomp filter are left out; empty where they run.
std::string no_seccomp_reason;
bool frame_chain = true;
std::vector<std::string> program_command;

[[noreturn]] void fail_system(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A descriptor of the test's own, closed on exec unless it is dup2()ed onto a child's
// standard descriptor, and closed here when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {
        if (fd_ < 0) {
            fail_system("open");
        }
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    Fd duplicate() const { return Fd(::fcntl(fd_, F_DUPFD_CLOEXEC, 3)); }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

Pipe make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        fail_system("pipe2");
    }
    return {Fd(ends[0]), Fd(ends[1])};
}

Fd open_path(const char* path, int flags) { return Fd(::open(path, flags | O_CLOEXEC)); }

void set_nonblocking(const Fd& fd) {
    if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK) != 0) {
        fail_system("fcntl");
    }
}

// Everything readable from `fd` now: a file from its start, a pipe until it is empty.
std::string drain(const Fd& fd) {
    ::lseek(fd.get(), 0, SEEK_SET);
    set_nonblocking(fd);
    std::string text;
    char chunk[4096];
    ssize_t length = 0;
    while ((length = ::read(fd.get(), chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(length));
    }
    return text;
}

// What the child's standard input is.
enum class Source {
    held_open_pipe, // a pipe whose writer stays open and silent: a read would block
    empty_file,     // /dev/null
    closed,
};

// What the child's standard output or standard error is.
enum class Sink {
    file, // a scratch file, read back afterwards
    pipe, // a pipe, read back afterwards
    closed,
    read_only,             // open, but not for writing
    broken_pipe,           // a pipe whose reader has gone
    full_device,           // /dev/full: every write fails for want of space
    full_nonblocking_pipe, // a non-blocking pipe already filled: a write would block
};

// One of the child's standard descriptors: what it gets, and what the test keeps of it.
struct Slot {
    Fd child; // dup2()ed onto the descriptor; none leaves the descriptor closed
    Fd kept;  // the test's end: what it reads back, or a pipe end held open
    bool readable = false;
};

Slot source_slot(Source source) {
    switch (source) {
    case Source::held_open_pipe: {
        Pipe pipe = make_pipe();
        return {std::move(pipe.read), std::move(pipe.write)};
    }
    case Source::empty_file:
        return {open_path("/dev/null", O_RDONLY), {}};
    case Source::closed:
        break;
    }
    return {};
}

Slot sink_slot(Sink sink) {
    switch (sink) {
    case Sink::file: {
        char name[] = "/tmp/print-token-test.XXXXXX";
        Fd file(::mkostemp(name, O_CLOEXEC));
        ::unlink(name);
        Fd child = file.duplicate();
        return {std::move(child), std::move(file), true};
    }
    case Sink::pipe: {
        Pipe pipe = make_pipe();
        return {std::move(pipe.write), std::move(pipe.read), true};
    }
    case Sink::closed:
        break;
    case Sink::read_only:
        return {open_path("/dev/null", O_RDONLY), {}};
    case Sink::broken_pipe:
        // The reader closes with the temporary pipe, before the child starts.
        return {make_pipe().write, {}};
    case Sink::full_device:
        return {open_path("/dev/full", O_WRONLY), {}};
    case Sink::full_nonblocking_pipe: {
        Pipe pipe = make_pipe();
        set_nonblocking(pipe.write);
        // Big writes first, then single bytes for whatever room they left.
        const std::string filler(4096, 'x');
        for (const std::size_t size : {filler.size(), std::size_t{1}}) {
            while (::write(pipe.write.get(), filler.data(), size) > 0) {
            }
        }
        // The reader stays open, so the pipe is full rather than broken.
        return {std::move(pipe.write), std::move(pipe.read)};
    }
    }
    return {};
}

// A system call that a seccomp filter makes fail with `error`, as a container's profile
// refuses the calls it does not expect: every call of it, or only those on standard
// output.
struct SystemCallRefusal {
    long number;
    int error;
    bool on_stdout_only = false;
};

struct Launch {
    std::vector<std::string> args{};
    Source in = Source::held_open_pipe;
    Sink out = Sink::file;
    Sink err = Sink::file;
    bool ignore_sigpipe = false;
    std::optional<std::string> backtrace_setting{}; // unset when absent
    std::vector<SystemCallRefusal> refused{};
    std::optional<rlim_t> file_size_limit{}; // ulimit -f, in bytes
    // The path the program is started by, a link to it in a scratch folder, relative to
    // that folder (whatever folders it names are made there too); its own when absent.
    std::optional<std::string> started_as{};
};

// A link to the program under test at `path` in a scratch folder of its own, removed with
// the folder when it goes out of scope.
class ProgramLink {
public:
    explicit ProgramLink(const std::string& path) {
        char folder[] = "/tmp/print-token-name.XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            fail_system("mkdtemp");
        }
        folder_ = folder;
        link_ = folder_ / path;
        std::filesystem::create_directories(link_.parent_path());
        // The program is the command's last word, after any emulator, by its path from
        // here: the link is elsewhere.
        std::filesystem::create_symlink(std::filesystem::absolute(program_command.back()),
                                        link_);
    }
    ProgramLink(const ProgramLink&) = delete;
    ProgramLink& operator=(const ProgramLink&) = delete;
    ~ProgramLink() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::string& path() const { return link_.native(); }

private:
    std::filesystem::path folder_;
    std::filesystem::path link_;
};

// The machine whose system calls the filter refuses: the driver's own, which is the
// program's wherever the filter applies (no emulator between them). A call of another
// kind of the same machine (i386's on x86-64) carries another number and passes.
#if defined(__x86_64__)
constexpr unsigned this_architecture = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
constexpr unsigned this_architecture = AUDIT_ARCH_I386;
#elif defined(__aarch64__)
constexpr unsigned this_architecture = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
constexpr unsigned this_architecture = AUDIT_ARCH_ARM;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr unsigned this_architecture = AUDIT_ARCH_RISCV64;
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
constexpr unsigned this_architecture = AUDIT_ARCH_PPC64LE;
#elif defined(__s390x__)
constexpr unsigned this_architecture = AUDIT_ARCH_S390X;
#elif defined(__mips__) && defined(__MIPSEL__) && _MIPS_SIM == _ABI64
constexpr unsigned this_architecture = AUDIT_ARCH_MIPSEL64;
#elif defined(__mips__) && defined(__MIPSEL__) && _MIPS_SIM == _ABIO32
constexpr unsigned this_architecture = AUDIT_ARCH_MIPSEL;
#elif defined(__loongarch64)
constexpr unsigned this_architecture = AUDIT_ARCH_LOONGARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

// The low half of a call's first argument, which the filter reads as a 32-bit word of
// the 64-bit one: the second word on a big-endian machine.
constexpr std::uint32_t first_argument_low =
    offsetof(seccomp_data, args) + (std::endian::native == std::endian::big ? 4 : 0);

// Why this system takes no seccomp filter, or empty where it takes one: tried with a
// filter that allows everything, in a child, which the filter would otherwise outlive the
// test in.
std::string seccomp_refusal() {
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail_system("fork");
    }
    if (pid == 0) {
        sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        const sock_fprog program{1, &allow};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            ::_exit(errno);
        }
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) {
        fail_system("waitpid");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    return std::string("this system takes no seccomp filter (") +
           (WIFEXITED(status) ? std::strerror(WEXITSTATUS(status)) : "the child was killed") +
           ")";
}

// Installs a filter that refuses the calls of `refused` in this process and what it
// executes. In the child, so that failing is exiting.
void refuse(const std::vector<SystemCallRefusal>& refused) {
    const auto load = [](std::uint32_t offset) {
        return sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
    };
    const auto allow = sock_filter BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    std::vector<sock_filter> filter = {
        load(offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, this_architecture, 1, 0),
        allow,
    };
    for (const SystemCallRefusal& refusal : refused) {
        const auto fail = sock_filter BPF_STMT(
            BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(refusal.error));
        const auto number = static_cast<std::uint32_t>(refusal.number);
        filter.push_back(load(offsetof(seccomp_data, nr)));
        if (refusal.on_stdout_only) {
            // On to the next refusal unless the call is this one, on descriptor 1 (the low
            // half of the first argument).
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 3));
            filter.push_back(load(first_argument_low));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 1));
        } else {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
        }
        filter.push_back(fail);
    }
    filter.push_back(allow);
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        ::_exit(125);
    }
}

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;   // the exit status, when the child exited
    int signal = 0;    // the signal that ended it, when one did
    bool hung = false; // killed by the test after the time limit
};

constexpr auto time_limit = std::chrono::seconds(30);

// `link`, when not null, is the path the program is started by in place of its own.
[[noreturn]] void exec_child(const Launch& launch, const int (&sources)[3], const char* link) {
    for (int target = 0; target < 3; ++target) {
        if (sources[target] < 0) {
            ::close(target);
        } else if (::dup2(sources[target], target) < 0) {
            ::_exit(126);
        }
    }
    std::signal(SIGPIPE, launch.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (launch.backtrace_setting) {
        ::setenv("PRINT_TOKEN_BACKTRACE", launch.backtrace_setting->c_str(), 1);
    } else {
        ::unsetenv("PRINT_TOKEN_BACKTRACE");
    }
    std::vector<char*> argv;
    for (const std::string& word : program_command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    if (link != nullptr) {
        argv.back() = const_cast<char*>(link);
    }
    for (const std::string& word : launch.args) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    if (launch.file_size_limit) {
        const rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(125);
        }
    }
    if (!launch.refused.empty()) {
        refuse(launch.refused);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

Outcome run(const Launch& launch) {
    Slot slots[3] = {source_slot(launch.in), sink_slot(launch.out), sink_slot(launch.err)};
    const int sources[3] = {slots[0].child.get(), slots[1].child.get(), slots[2].child.get()};
    std::optional<ProgramLink> link;
    if (launch.started_as) {
        link.emplace(*launch.started_as);
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        fail_system("fork");
    }
    if (pid == 0) {
        exec_child(launch, sources, link ? link->path().c_str() : nullptr);
    }
    for (Slot& slot : slots) {
        slot.child.reset();
    }

    Outcome outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            break;
        }
        if (ended < 0 && errno != EINTR) {
            fail_system("waitpid");
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            outcome.hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    if (slots[1].readable) {
        outcome.out = drain(slots[1].kept);
    }
    if (slots[2].readable) {
        outcome.err = drain(slots[2].kept);
    }
    return outcome;
}

void expect_exit(const Outcome& outcome, int status) {
    EXPECT_FALSE(outcome.hung) << "still running after the time limit";
    EXPECT_EQ(outcome.signal, 0) << "ended by a signal";
    EXPECT_EQ(outcome.status, status);
}

// Each table's cases carry a name: the test is called by it, and a failure shows it.
template <typename Case>
    requires requires(const Case& test) { test.name; }
void PrintTo(const Case& test, std::ostream* out) {
    *out << test.name;
}

constexpr auto case_name = [](const auto& info) { return std::string(info.param.name); };

// GTEST_SKIP() returns from the function it stands in, so this is a macro.
#define SKIP_ON_WINDOWS(reason)                                                                \
    if ((reason) != nullptr && target_platform == Platform::windows) {                         \
        GTEST_SKIP() << (reason);                                                              \
    }

// Filters are installed only where the program's own calls are the ones they meet.
#define SKIP_UNLESS_FILTERS_APPLY(launch)                                                      \
    if (!(launch).refused.empty() && !no_seccomp_reason.empty()) {                             \
        GTEST_SKIP() << no_seccomp_reason;                                                     \
    }

// Runs that print the token: whatever the command line and standard input are, whether
// standard output is a file or a pipe, and when the call that sets signals aside is
// refused.
struct PrintCase {
    const char* name;
    Launch launch;
};

class Prints : public testing::TestWithParam<PrintCase> {};

TEST_P(Prints, ExactlyTheTokenLineAndStatusZero) {
    SKIP_UNLESS_FILTERS_APPLY(GetParam().launch);
    // Two runs in a row, to show that nothing carries over from one to the next.
    for (int run_number = 1; run_number <= 2; ++run_number) {
        SCOPED_TRACE("run " + std::to_string(run_number));
        const Outcome outcome = run(GetParam().launch);
        EXPECT_EQ(outcome.out, "58d\n");
        EXPECT_EQ(outcome.err, "");
        expect_exit(outcome, 0);
    }
}

std::vector<PrintCase> print_cases() {
    return {
        {"ToFile", {}},
        {"ToPipe", {.out = Sink::pipe}},
        {"HelpAndVersionOptions", {.args = {"--help", "-h", "/?", "--version", "-V"}}},
        {"EmptyAndSpacedArguments", {.args = {"", " ", "a b", "\t"}}},
        {"QuotesAndBackslashes", {.args = {"\"", "'", "\\", "a\\\"b", "\"\\\\\""}}},
        {"WildcardsThatMatchFiles", {.args = {"*", "?", "/*"}}},
        {"TheTokenItself", {.args = {"58d", "-n", "58d\n"}}},
        {"NonAsciiAndInvalidUtf8", {.args = {"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "\xff\xfe"}}},
        {"ManyArguments", {.args = std::vector<std::string>(500, "argument")}},
        {"StandardInputEmpty", {.in = Source::empty_file}},
        {"StandardInputClosed", {.in = Source::closed}},
        {"SignalMaskRefused", {.out = Sink::pipe, .refused = {{SYS_rt_sigprocmask, EPERM}}}},
    };
}

INSTANTIATE_TEST_SUITE_P(, Prints, testing::ValuesIn(print_cases()), case_name);

// Runs without a usable standard output: the line is dropped and the run succeeds.
struct DropCase {
    const char* name;
    Sink out;
    const char* not_on_windows = nullptr; // why the case does not apply there, if it doesn't
};

class DropsSilently : public testing::TestWithParam<DropCase> {};

TEST_P(DropsSilently, NothingOnStandardErrorAndStatusZero) {
    SKIP_ON_WINDOWS(GetParam().not_on_windows);
    const Outcome outcome = run({.out = GetParam().out});
    EXPECT_EQ(outcome.err, "");
    expect_exit(outcome, 0);
}

INSTANTIATE_TEST_SUITE_P(, DropsSilently,
                         testing::Values(DropCase{"StandardOutputClosed", Sink::closed},
                                         DropCase{"StandardOutputReadOnly", Sink::read_only,
                                                  "Windows refuses a write to a read-only "
                                                  "handle as access denied, a fatal error"}),
                         case_name);

// Runs whose write the system refuses: the fatal report and status 101.
enum class Refusal {
    broken_pipe,
    no_space,
    would_block,
    file_too_large,
    interrupted,
    io_error,
    unknown_code
};

// The code that the filter of the unknown_code cases gives: no system's error code.
constexpr int unknown_error_code = 4000;

// The error text the report gives for `refusal`. On Windows only the code is checked,
// since Wine words its messages otherwise than Windows does; and for a pipe without a
// reader Windows says ERROR_NO_DATA (232) where Wine says ERROR_PIPE_NOT_CONNECTED (233).
std::string error_pattern(Refusal refusal) {
    const bool posix = target_platform == Platform::posix;
    const std::string any_message = "[^\n]*[^\\s]";
    switch (refusal) {
    case Refusal::broken_pipe:
        return posix ? "Broken pipe \\(os error 32\\)" : any_message + " \\(os error 23[23]\\)";
    case Refusal::no_space:
        return posix ? "No space left on device \\(os error 28\\)"
                     : any_message + " \\(os error 112\\)";
    case Refusal::would_block:
        return "Resource temporarily unavailable \\(os error 11\\)";
    case Refusal::file_too_large:
        return "File too large \\(os error 27\\)";
    case Refusal::interrupted:
        return "Interrupted system call \\(os error 4\\)";
    case Refusal::io_error:
        return "I/O error \\(os error 5\\)";
    case Refusal::unknown_code:
        return "No error information \\(os error " + std::to_string(unknown_error_code) + "\\)";
    }
    return {};
}

const std::string report_head = "print-token: thread 'main' failed at src/main\\.cpp:[0-9]+:\n"
                                "failed printing to stdout: ";
const std::string backtrace_note = "note: [^\n]*PRINT_TOKEN_BACKTRACE[^\n]*\n";
// The backtrace: the frames, or where the machine keeps no chain of them, the one line
// that says there are none to follow.
std::string backtrace() {
    return frame_chain
               ? "stack backtrace of thread 'main':\n( +[0-9]+: [^ \n]+\\+0x[0-9a-f]+[^\n]*\n)+"
               : "no stack backtrace of thread 'main': [^\n]+\n";
}

struct RefusalCase {
    const char* name;
    Launch launch;
    Refusal refusal;
    const char* not_on_windows = nullptr; // why the case does not apply there, if it doesn't
};

class Refused : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, ReportsOnStandardErrorAndExits101) {
    SKIP_ON_WINDOWS(GetParam().not_on_windows);
    SKIP_UNLESS_FILTERS_APPLY(GetParam().launch);
    const Outcome outcome = run(GetParam().launch);
    EXPECT_TRUE(std::regex_match(
        outcome.err,
        std::regex(report_head + error_pattern(GetParam().refusal) + "\n" + backtrace_note)))
        << outcome.err;
    expect_exit(outcome, 101);
}

INSTANTIATE_TEST_SUITE_P(
    , Refused,
    testing::Values(
        RefusalCase{"PipeWithoutReader", {.out = Sink::broken_pipe}, Refusal::broken_pipe},
        RefusalCase{"PipeWithoutReaderSigpipeIgnored",
                    {.out = Sink::broken_pipe, .ignore_sigpipe = true},
                    Refusal::broken_pipe},
        RefusalCase{"FullDevice", {.out = Sink::full_device}, Refusal::no_space},
        RefusalCase{"NonBlockingPipeFull",
                    {.out = Sink::full_nonblocking_pipe},
                    Refusal::would_block,
                    "Wine waits for a full non-blocking pipe to drain instead of failing"},
        // The report goes to a pipe: a file would be under the same limit.
        RefusalCase{"FileSizeLimit",
                    {.err = Sink::pipe, .file_size_limit = 0},
                    Refusal::file_too_large,
                    "Windows has no file size limit"},
        RefusalCase{"PipeWithoutReaderSignalMaskRefused",
                    {.out = Sink::broken_pipe, .refused = {{SYS_rt_sigprocmask, EPERM}}},
                    Refusal::broken_pipe},
        // Interrupted on every try, the write is given up after a bounded run of tries
        // rather than repeated for ever.
        RefusalCase{"WriteRefusedWithInterruption",
                    {.refused = {{SYS_write, EINTR, true}}},
                    Refusal::interrupted},
        RefusalCase{"WriteRefusedWithIoError",
                    {.refused = {{SYS_write, EIO, true}}},
                    Refusal::io_error},
        RefusalCase{"WriteRefusedWithUnknownCode",
                    {.refused = {{SYS_write, unknown_error_code, true}}},
                    Refusal::unknown_code}),
    case_name);

// When the report itself cannot be written, the status still says what happened.
struct UnwritableCase {
    const char* name;
    Sink err;
};

class ReportUnwritable : public testing::TestWithParam<UnwritableCase> {};

TEST_P(ReportUnwritable, StillExits101) {
    expect_exit(run({.out = Sink::full_device, .err = GetParam().err}), 101);
}

INSTANTIATE_TEST_SUITE_P(
    , ReportUnwritable,
    testing::Values(UnwritableCase{"StandardErrorClosed", Sink::closed},
                    UnwritableCase{"StandardErrorPipeWithoutReader", Sink::broken_pipe},
                    UnwritableCase{"StandardErrorFull", Sink::full_device}),
    case_name);

// How the frames name the program's module, as a pattern: by the file name it was started
// by.
std::string own_module() {
    return target_platform == Platform::posix ? "print-token" : "print-token\\.exe";
}

// The frame of main in `module` (a pattern), by module, offset and the name from the
// image's table.
std::string main_frame(const std::string& module) {
    return " " + module + "\\+0x[0-9a-f]+ main\n";
}

// The backtrace setting: empty and 0 mean off, anything else on.
struct BacktraceCase {
    const char* name;
    std::optional<std::string> setting;
    bool shown;
};

class BacktraceSetting : public testing::TestWithParam<BacktraceCase> {};

TEST_P(BacktraceSetting, ReplacesTheNoteWithTheMainThreadsFrames) {
    const Outcome outcome =
        run({.out = Sink::full_device, .backtrace_setting = GetParam().setting});
    const std::string tail = GetParam().shown ? backtrace() : backtrace_note;
    EXPECT_TRUE(std::regex_match(
        outcome.err, std::regex(report_head + error_pattern(Refusal::no_space) + "\n" + tail)))
        << outcome.err;
    if (GetParam().shown && frame_chain) {
        EXPECT_TRUE(std::regex_search(outcome.err, std::regex(main_frame(own_module()))))
            << outcome.err;
        if (target_platform == Platform::windows) {
            // The walk goes on past the exe's own frames into the system's, which started
            // its thread (kernel32.dll, ntdll.dll; Windows writes their names in capitals).
            EXPECT_TRUE(std::regex_search(
                outcome.err,
                std::regex(
                    own_module() +
                        "\\+0x[0-9a-f]+[^\n]*\n( +[0-9]+: [^ \n]+\\.dll\\+0x[0-9a-f]+\n)+$",
                    std::regex::ECMAScript | std::regex::icase)))
                << outcome.err;
        }
    }
    expect_exit(outcome, 101);
}

INSTANTIATE_TEST_SUITE_P(
    , BacktraceSetting,
    testing::Values(BacktraceCase{"Unset", std::nullopt, false},
                    BacktraceCase{"Empty", "", false}, BacktraceCase{"Zero", "0", false},
                    BacktraceCase{"One", "1", true}, BacktraceCase{"Word", "full", true},
                    // Longer than the Windows half reads: known only to be long, a yes.
                    BacktraceCase{"LongValue", std::string(300, '0'), true}),
    case_name);

// The path the program was started by is the user's choice, and reaches the report in the
// backtrace's frames as the module's name: the file's whole name, however long the path to
// it, and with its control characters, the characters that reorder text on a terminal and
// its invalid UTF-8 escaped, never written raw to a terminal.
struct StartedAsCase {
    const char* name;
    std::string folders; // the link's folders in its scratch folder, each followed by '/'
    const char* file;    // the link's name; the program's own when null
    const char* module;  // how the frames name it, a pattern; the program's own name when null
    const char* not_on_windows = nullptr; // why the case does not apply there, if it doesn't
};

// Six folders of 48 characters: with the scratch folder and the file's name, a path of some
// 340 characters, past the 260 of Windows' MAX_PATH, which would cut it in the fifth.
std::string long_path_folders() {
    std::string folders;
    for (char letter = 'a'; letter < 'g'; ++letter) {
        folders += std::string(48, letter) + "/";
    }
    return folders;
}

class StartedAs : public testing::TestWithParam<StartedAsCase> {};

TEST_P(StartedAs, NamesTheModuleInTheFrames) {
    SKIP_ON_WINDOWS(GetParam().not_on_windows);
    const std::string file =
        GetParam().file != nullptr
            ? std::string(GetParam().file)
            : std::filesystem::path(program_command.back()).filename().string();
    const Outcome outcome = run({.out = Sink::full_device,
                                 .backtrace_setting = "1",
                                 .started_as = GetParam().folders + file});
    const std::string module = GetParam().module != nullptr ? GetParam().module : own_module();
    // Without frames, the name is in no line of the report, which ends with the one line.
    const std::string named = frame_chain ? main_frame(module) : backtrace() + "$";
    EXPECT_TRUE(std::regex_search(outcome.err, std::regex(named))) << outcome.err;
    // Apart from the name and the system's message, the report is ASCII: with the name
    // escaped and the message the English one Linux has, all of it is.
    if (target_platform == Platform::posix) {
        EXPECT_TRUE(std::all_of(outcome.err.begin(), outcome.err.end(), [](char c) {
            return c == '\n' || (c >= ' ' && c <= '~');
        })) << outcome.err;
    }
    EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos) << outcome.err;
    expect_exit(outcome, 101);
}

INSTANTIATE_TEST_SUITE_P(
    , StartedAs,
    testing::Values(
        StartedAsCase{"ControlBytesAndInvalidUtf8", "", "print\x1b[31mtoken\xff\tname",
                      "print\\\\x1b\\[31mtoken\\\\xff\\\\x09name",
                      "a Windows file name holds no control character"},
        StartedAsCase{
            "C1ControlsAndDirectionControls", "",
            "print\xc2\x9b"
            "31mtoken\xe2\x80\xae"
            "name\xe2\x81\xa6",
            "print\\\\xc2\\\\x9b31mtoken\\\\xe2\\\\x80\\\\xaename\\\\xe2\\\\x81\\\\xa6",
            "a Windows file name holds no control character"},
        StartedAsCase{"PathLongerThanMaxPath", long_path_folders(), nullptr, nullptr}),
    case_name);

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const auto usage = [] {
        std::fprintf(stderr, "usage: process_test [gtest options] posix|windows [--no-seccomp] "
                             "[--no-frame-chain] COMMAND...\n");
        return 2;
    };
    if (argc < 3 ||
        (std::string_view(argv[1]) != "posix" && std::string_view(argv[1]) != "windows")) {
        return usage();
    }
    target_platform =
        std::string_view(argv[1]) == "posix" ? Platform::posix : Platform::windows;
    int command = 2;
    for (; command < argc && std::string_view(argv[command]).starts_with("--"); ++command) {
        const std::string_view option(argv[command]);
        if (option == "--no-seccomp") {
            no_seccomp_reason =
                "the seccomp filter would refuse the emulator's or run-time's calls";
        } else if (option == "--no-frame-chain") {
            frame_chain = false;
        } else {
            return usage();
        }
    }
    if (command == argc) {
        return usage();
    }
    program_command.assign(argv + command, argv + argc);
    if (no_seccomp_reason.empty() && target_platform == Platform::posix) {
        no_seccomp_reason = seccomp_refusal();
    }
    // Keep 0, 1 and 2 taken, so that no descriptor made for a child lands on one of them
    // and is then closed or overwritten while the child's set is laid out.
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) {
            ::open("/dev/null", O_RDWR);
        }
    }
    return RUN_ALL_TESTS();
}
