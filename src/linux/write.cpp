// The Linux half's writes (platform.hpp): write on the standard descriptors, the kernel's
// system call made directly, with SIGPIPE and SIGXFSZ set aside first. No C library is
// called: the release program has none. The signals' numbers are the kernel's for the
// machine (<asm/signal.h>), whose sigset_t and struct sigaction are not the C library's:
// nothing here may include a header that declares the C library's (<algorithm> does).
#include "machine.hpp"
#include "platform.hpp"

#include <asm/signal.h>
#include <asm/unistd.h>
#include <linux/errno.h>

#include <cstdint>
#include <initializer_list>

namespace {

// The kernel takes addresses as numbers.
template <typename T> long address(T* pointer) {
    return static_cast<long>(reinterpret_cast<std::uintptr_t>(pointer));
}

WriteCall write_once(int fd, std::string_view bytes) {
    const SystemCallResult taken =
        system_call(__NR_write, fd, address(bytes.data()), static_cast<long>(bytes.size()));
    if (taken.error == 0) {
        return {WriteCall::Status::accepted, static_cast<std::size_t>(taken.value), 0};
    }
    if (taken.error == EINTR) {
        return {WriteCall::Status::interrupted, 0, EINTR};
    }
    // Closed, or open but not for writing: either way no output to use.
    if (taken.error == EBADF) {
        return {WriteCall::Status::no_output, 0, EBADF};
    }
    return {WriteCall::Status::failed, 0, taken.error};
}

WriteOutcome write_fd(int fd, std::string_view bytes) {
    return write_all(bytes, [fd](std::string_view rest) { return write_once(fd, rest); });
}

// The set of `signals`, as the kernel reads it (machine.hpp).
constexpr SignalSet signal_set(std::initializer_list<int> signals) {
    SignalSet set{};
    constexpr unsigned word_bits = 8 * sizeof set.words[0];
    for (const int signal : signals) {
        const auto bit = static_cast<unsigned>(signal - 1);
        set.words[bit / word_bits] |= 1UL << (bit % word_bits);
    }
    return set;
}

constexpr std::uintptr_t ignore_signal = 1; // SIG_IGN, on every Linux machine

// A write that the system refuses must give the fatal report and status 101, not a silent
// death by a signal, whatever disposition the parent left the signals at: SIGPIPE for a
// pipe whose reader has gone, SIGXFSZ for a file past the size limit (ulimit -f). Blocked,
// each signal turns into the write's error (EPIPE, EFBIG) and stays pending until the
// process ends, unseen: one system call for both. Blocking can be refused, by a seccomp
// filter that does not expect rt_sigprocmask (as container profiles refuse calls they do not
// know); then each is ignored instead, which does the same. When both are refused, nothing
// is left that could set a signal aside.
void set_signals_aside() {
    constexpr SignalSet both = signal_set({SIGPIPE, SIGXFSZ});
    if (system_call(__NR_rt_sigprocmask, SIG_BLOCK, address(&both), 0, sizeof both).error ==
        0) {
        return;
    }
    // SIG_IGN as the handler, and nothing else set.
    SignalAction ignore{};
    ignore.handler = ignore_signal;
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        static_cast<void>(
            system_call(__NR_rt_sigaction, signal, address(&ignore), 0, sizeof(SignalSet)));
    }
}

} // namespace

WriteOutcome write_stdout(std::string_view bytes) {
    set_signals_aside();
    return write_fd(1, bytes);
}

void write_stderr(std::string_view report) { static_cast<void>(write_fd(2, report)); }
