// The Linux half of the output layer: the kernel's system calls made directly (write on
// the standard descriptors and the signal mask), the error texts as data, the environment
// and the auxiliary vector as the start-up recorded them, and a backtrace that follows the
// frame-pointer chain and names each frame from the table of names in the image itself. No
// C library is called: the release program has none.
#include "error_texts.hpp"
#include "function_names.hpp"
#include "loaded_image.hpp"
#include "machine.hpp"
#include "process.hpp"
#include "system.hpp"

#include <asm/unistd.h>
#include <elf.h>
#include <linux/errno.h>

#include <algorithm>
#include <cstring>

namespace {

// NOLINTBEGIN(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast): the
// kernel takes and gives addresses as numbers
template <typename T> long address(T* pointer) {
    return static_cast<long>(reinterpret_cast<std::uintptr_t>(pointer));
}

// A system call's result: failed when it is a negated error code, from -4095 to -1.
bool failed(long result) { return result < 0 && result > -4096; }

WriteCall write_once(int fd, std::string_view bytes) {
    const long taken =
        system_call(__NR_write, fd, address(bytes.data()), static_cast<long>(bytes.size()));
    if (!failed(taken)) {
        return {WriteCall::Status::accepted, static_cast<std::size_t>(taken), 0};
    }
    if (taken == -EINTR) {
        return {WriteCall::Status::interrupted, 0, EINTR};
    }
    return {WriteCall::Status::failed, 0, static_cast<int>(-taken)};
}

WriteOutcome write_fd(int fd, std::string_view bytes) {
    return write_all(bytes, [fd](std::string_view rest) { return write_once(fd, rest); });
}

// The kernel's signal numbers, the same on x86-64 and arm64, and its signal set: one bit a
// signal, of which the kernel reads 8 bytes.
constexpr int broken_pipe_signal = 13;      // SIGPIPE
constexpr int file_too_large_signal = 25;   // SIGXFSZ
constexpr long block_signals = 0;           // SIG_BLOCK
constexpr std::uintptr_t ignore_signal = 1; // SIG_IGN
using SignalSet = std::uint64_t;
constexpr SignalSet signal_bit(int signal) { return SignalSet{1} << (signal - 1); }

// A write that the system refuses must give the fatal report and status 101, not a silent
// death by a signal, whatever disposition the parent left the signals at: SIGPIPE for a
// pipe whose reader has gone, SIGXFSZ for a file past the size limit (ulimit -f). Blocked,
// each signal turns into the write's error (EPIPE, EFBIG) and stays pending until the
// process ends, unseen: one system call for both. Blocking can be refused, by a seccomp
// filter that does not expect rt_sigprocmask (as container profiles refuse calls they do not
// know); then each is ignored instead, which does the same. When both are refused, nothing
// is left that could set a signal aside.
void set_signals_aside() {
    const SignalSet both = signal_bit(broken_pipe_signal) | signal_bit(file_too_large_signal);
    if (!failed(
            system_call(__NR_rt_sigprocmask, block_signals, address(&both), 0, sizeof both))) {
        return;
    }
    // The kernel's struct sigaction, as x86-64 and arm64 both lay it out: the handler, the
    // flags, the restorer and the mask, a word each.
    const std::uintptr_t ignore[4] = {ignore_signal, 0, 0, 0};
    for (const int signal : {broken_pipe_signal, file_too_large_signal}) {
        static_cast<void>(
            system_call(__NR_rt_sigaction, signal, address(&ignore), 0, sizeof(SignalSet)));
    }
}

// What the backtrace keeps, in static storage: the failure path runs on whatever stack the
// success path had, and the process reports once, from its one thread. (constinit: all
// zeros, laid out by the loader, with no initialiser of its own.)
constexpr std::size_t max_frames = 64;
FAILURE_PATH_STORAGE constinit Frame frames[max_frames]{};

// Whether `address` lies in one of the image's executable segments.
bool holds_code(const LoadedImage& image, std::uintptr_t address) {
    return std::any_of(image.segments.begin(), image.segments.end(),
                       [&image, address](const Elf64_Phdr& segment) {
                           const std::uintptr_t start = image.base + segment.p_vaddr;
                           return segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 &&
                                  address >= start && address - start < segment.p_memsz;
                       });
}

// A frame record as the program's code, compiled with frame pointers, lays it out on both
// x86-64 and arm64: the caller's frame record, then the return address into the caller.
// Both keep the stack 16-byte aligned at a call, and so every record.
struct FrameRecord {
    const FrameRecord* caller;
    std::uintptr_t return_address;
};
constexpr std::uintptr_t frame_record_alignment = 16;

} // namespace

// The failure path's own stack (run_failure_path, system.hpp), 4 KiB, 16-byte aligned as the
// stack is at a call, with the failure path's other zero-filled storage. Laid out by the
// assembler, which names both its ends: the machine code that switches to it takes its top
// (machine.hpp), and the backtrace keeps to its bounds. The stack protector's guard lies on
// neither stack, so the canaries of the path's frames are checked here as anywhere.
// tests/stack_need.cpp measures what the path takes of it, with the backtrace and without,
// and checks that it is at most half.
asm(".pushsection " FAILURE_PATH_SECTION ", \"aw\", %nobits\n"
    ".balign 16\n"
    ".global failure_stack, failure_stack_top\n"
    ".hidden failure_stack, failure_stack_top\n"
    "failure_stack:\n"
    "    .skip 4096\n"
    "failure_stack_top:\n"
    ".popsection\n");
// Hidden, so that their addresses are taken relative to the code.
extern "C" [[gnu::visibility("hidden")]] const unsigned char failure_stack[];
extern "C" [[gnu::visibility("hidden")]] const unsigned char failure_stack_top[];

WriteOutcome write_stdout(std::string_view bytes) {
    set_signals_aside();
    const WriteOutcome outcome = write_fd(1, bytes);
    // Closed, or open but not for writing: either way there is no standard output to use.
    if (outcome.status == WriteOutcome::Status::os_error && outcome.error == EBADF) {
        return {WriteOutcome::Status::no_stdout, 0};
    }
    return outcome;
}

void write_stderr(std::string_view report) { static_cast<void>(write_fd(2, report)); }

SystemMessage system_message(int code, std::span<char> buffer) {
    // Every code has a text: a code without one of its own has the table's first,
    // "No error information".
    const std::span<const std::uint16_t> starts(error_text_at);
    const auto index = static_cast<std::size_t>(code);
    const std::string_view text(error_texts +
                                (code > 0 && index < starts.size() ? starts[index] : 0));
    const std::size_t length = std::min(text.size(), buffer.size());
    std::memcpy(buffer.data(), text.data(), length);
    return {{buffer.data(), length}, 0};
}

std::span<const Frame> capture_backtrace() {
    // The path the program was started by, which the kernel keeps at the top of the main
    // thread's stack, above every frame: the module's name without a copy, and the bound
    // of the walk.
    const auto* const started_as = reinterpret_cast<const char*>(auxiliary_value(AT_EXECFN));
    std::string_view executable = started_as != nullptr ? started_as : "?";
    executable.remove_prefix(executable.find_last_of('/') + 1); // none found: npos + 1 == 0
    const auto stack_top = reinterpret_cast<std::uintptr_t>(started_as);

    const auto failure_bottom = reinterpret_cast<std::uintptr_t>(failure_stack);
    const auto failure_top = reinterpret_cast<std::uintptr_t>(failure_stack_top);
    const auto on_failure_stack = [failure_bottom, failure_top](std::uintptr_t record) {
        return record >= failure_bottom && record < failure_top;
    };

    const LoadedImage image = loaded_image();
    std::size_t count = 0;
    // This function's own record, whose return address is the first frame.
    const auto* frame = static_cast<const FrameRecord*>(__builtin_frame_address(0));
    while (count < max_frames) {
        // The chain ends where the start-up code began it, with a null frame pointer; in a
        // build on the C library, where its start-up code called main, which keeps no frame
        // records and whose frame register may hold anything. So a record is followed only
        // while it lies above the last, on the same stack, aligned as records are, wholly
        // below that stack's top, and returns into the program's code. The chain leaves
        // the failure path's stack once, for the process's, where the path's first record
        // links to the frame that switched to it: that one record may lie anywhere on the
        // process's stack below its top.
        if (!holds_code(image, frame->return_address)) {
            break;
        }
        const std::uintptr_t offset = frame->return_address - image.base;
        // A return address follows the call: the byte before it is in the calling function,
        // even when the call was that function's last instruction.
        frames[count++] = {executable, offset, function_name(offset - 1)};
        const auto here = reinterpret_cast<std::uintptr_t>(frame);
        const auto caller = reinterpret_cast<std::uintptr_t>(frame->caller);
        const bool leaves_failure_stack = on_failure_stack(here) && !on_failure_stack(caller);
        const bool stays = on_failure_stack(here) == on_failure_stack(caller) && caller > here;
        const std::uintptr_t top = on_failure_stack(caller) ? failure_top : stack_top;
        if (!(stays || leaves_failure_stack) || caller % frame_record_alignment != 0 ||
            (top != 0 && caller > top - sizeof(FrameRecord))) {
            break;
        }
        frame = frame->caller;
    }
    return {frames, count};
}
// NOLINTEND(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)

Setting read_setting(const char* name) {
    const std::string_view wanted(name);
    for (const char* const* variable = process_start.environment;
         variable != nullptr && *variable != nullptr; ++variable) {
        std::string_view value(*variable);
        if (value.size() > wanted.size() && value.starts_with(wanted) &&
            value[wanted.size()] == '=') {
            value.remove_prefix(wanted.size() + 1);
            if (value.empty()) {
                break;
            }
            return {Setting::State::value, value};
        }
    }
    return {Setting::State::unset_or_empty, {}};
}
