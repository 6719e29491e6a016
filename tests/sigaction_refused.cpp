// Starts the program under a seccomp filter that refuses rt_sigaction, as a container's
// profile refuses the calls it does not expect, so that the program cannot set SIGPIPE to
// be ignored: with standard output a pipe whose reader has gone, it must still give the
// report of the broken pipe and status 101, not die by SIGPIPE; with a pipe that is read,
// it prints the line and exits with 0. Exits 0 when both hold; otherwise 1, with what
// happened.
//
//   sigaction_refused PROGRAM
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

#if defined(__x86_64__)
constexpr unsigned this_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned this_architecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

// rt_sigaction fails with EPERM; every other call is let through.
void refuse_sigaction() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, this_architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigaction, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        ::_exit(125);
    }
    // The filter holds: even this process can no longer change a signal's disposition.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (::sigaction(SIGPIPE, &ignore, nullptr) == 0) {
        ::_exit(124);
    }
}

struct Outcome {
    std::string out;
    std::string err;
    int status = 0; // as waitpid() gives it
};

std::string read_all(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t length = 0;
    while ((length = ::read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(length));
    }
    return text;
}

// Runs the program with standard output a pipe, whose reader is closed before the program
// starts when `reader_gone`.
Outcome run(const char* program, bool reader_gone) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    if (reader_gone) {
        ::close(out[0]);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // SIGPIPE as a parent might leave it: at its default, which ends the process.
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(out[1], STDOUT_FILENO) < 0 || ::dup2(err[1], STDERR_FILENO) < 0) {
            ::_exit(126);
        }
        refuse_sigaction();
        char* const argv[] = {const_cast<char*>(program), nullptr};
        ::execv(program, argv);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Outcome outcome;
    if (!reader_gone) {
        outcome.out = read_all(out[0]);
        ::close(out[0]);
    }
    outcome.err = read_all(err[0]);
    ::close(err[0]);
    ::waitpid(pid, &outcome.status, 0);
    return outcome;
}

bool expect(bool held, const char* what, const Outcome& outcome) {
    if (!held) {
        std::fprintf(stderr, "sigaction_refused: %s; wait status %#x, standard error:\n%s\n",
                     what, outcome.status, outcome.err.c_str());
    }
    return held;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: sigaction_refused PROGRAM\n", stderr);
        return 2;
    }
    bool held = true;
    const Outcome broken = run(argv[1], true);
    held &= expect(WIFEXITED(broken.status) && WEXITSTATUS(broken.status) == 101 &&
                       broken.err.find("\nfailed printing to stdout: Broken pipe (os error "
                                       "32)\n") != std::string::npos,
                   "a pipe without a reader: not the report of EPIPE and status 101", broken);
    const Outcome read = run(argv[1], false);
    held &= expect(WIFEXITED(read.status) && WEXITSTATUS(read.status) == 0 &&
                       read.out == "58d\n" && read.err.empty(),
                   "a pipe that is read: not the line and status 0", read);
    if (!held) {
        return 1;
    }
    std::puts("rt_sigaction refused: the report of EPIPE and 101 for a pipe without a "
              "reader, the line and 0 for a pipe that is read");
    return 0;
}
