// The POSIX half of the output layer's system calls: write(2) on the standard descriptors,
// strerror() for error texts, and a backtrace that follows the frame-pointer chain and
// names each frame from the executable's own symbol table.
#include "loaded_image.hpp"
#include "system.hpp"

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

WriteCall write_once(int fd, std::string_view bytes) {
    const ssize_t taken = ::write(fd, bytes.data(), bytes.size());
    if (taken >= 0) {
        return {WriteCall::Status::accepted, static_cast<std::size_t>(taken), 0};
    }
    if (errno == EINTR) {
        return {WriteCall::Status::interrupted, 0, 0};
    }
    return {WriteCall::Status::failed, 0, errno};
}

WriteOutcome write_fd(int fd, std::string_view bytes) {
    return write_all(bytes, [fd](std::string_view rest) { return write_once(fd, rest); });
}

// A reader that has gone away must give the fatal report and status 101, not a silent
// death by SIGPIPE, whatever disposition the parent left the signal at. Ignored, the signal
// turns into an EPIPE from write(). Ignoring it can be refused, by a seccomp filter that
// does not expect rt_sigaction (as container profiles refuse calls they do not know): then
// it is blocked instead, which stops it from ending the process just the same, and costs a
// system call only in that case.
void set_sigpipe_aside() {
    // The fields that POSIX names, each set: zeroing the whole structure would clear its
    // 128-byte signal mask, of which the system reads 8, on every run.
    struct sigaction ignore; // NOLINT(cppcoreguidelines-pro-type-member-init)
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ignore.sa_flags = 0;
    if (sigaction(SIGPIPE, &ignore, nullptr) == 0) {
        return;
    }
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    static_cast<void>(sigprocmask(SIG_BLOCK, &pipe_signal, nullptr));
}

// Reads `size` bytes at `offset` of `fd` into `into`, all of them or none.
bool read_at(int fd, ElfW(Off) offset, void* into, std::size_t size) {
    return ::pread(fd, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// What the backtrace keeps, in static storage: the failure path runs on whatever stack the
// success path had, and the process reports once, from its one thread. (constinit: all
// zeros, laid out by the loader, with no initialiser of its own, which GCC would otherwise
// run on every start for the string_views.)
constexpr std::size_t max_frames = 64;
FAILURE_PATH_STORAGE constinit Frame frames[max_frames]{};
// The frames' function names, one after another.
FAILURE_PATH_STORAGE char names[report_capacity];
// Symbols read from the executable at one time.
FAILURE_PATH_STORAGE ElfW(Sym) symbol_batch[16];

// The symbol table of the executable file. It is no part of the loaded image, so it is
// read from the file, a batch of entries at a time.
class SymbolTable {
public:
    SymbolTable() : fd_(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC)) {
        // The file's ELF header is the one loaded as the image's first bytes.
        const ElfW(Ehdr)& header = __ehdr_start;
        for (ElfW(Half) i = 0; fd_ >= 0 && i < header.e_shnum; ++i) {
            if (read_at(fd_, header.e_shoff + i * sizeof symbols_, &symbols_,
                        sizeof symbols_) &&
                symbols_.sh_type == SHT_SYMTAB) {
                found_ = read_at(fd_, header.e_shoff + symbols_.sh_link * sizeof strings_,
                                 &strings_, sizeof strings_);
                return;
            }
        }
    }
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;
    ~SymbolTable() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    // The name of the function whose code holds `address` (an address of the ELF file, not
    // of the loaded image), read into `name` and cut to fit it; empty when no function
    // symbol holds it.
    std::string_view function_at(ElfW(Addr) address, std::span<char> name) const {
        const std::size_t count = found_ ? symbols_.sh_size / sizeof symbol_batch[0] : 0;
        for (std::size_t first = 0; first < count; first += std::size(symbol_batch)) {
            const std::size_t batch = std::min(std::size(symbol_batch), count - first);
            if (!read_at(fd_, symbols_.sh_offset + first * sizeof symbol_batch[0], symbol_batch,
                         batch * sizeof symbol_batch[0])) {
                break;
            }
            for (const ElfW(Sym) & symbol : std::span(symbol_batch, batch)) {
                // The low four bits of st_info are the symbol's type, in either ELF class.
                if ((symbol.st_info & 0xf) == STT_FUNC && address >= symbol.st_value &&
                    address - symbol.st_value < symbol.st_size) {
                    return read_name(symbol.st_name, name);
                }
            }
        }
        return {};
    }

private:
    std::string_view read_name(ElfW(Word) offset, std::span<char> name) const {
        const ssize_t length = ::pread(fd_, name.data(), name.size(),
                                       static_cast<off_t>(strings_.sh_offset + offset));
        if (length <= 0) {
            return {};
        }
        const std::string_view read(name.data(), static_cast<std::size_t>(length));
        return read.substr(0, read.find('\0'));
    }

    int fd_;
    bool found_ = false;
    ElfW(Shdr) symbols_{};
    ElfW(Shdr) strings_{};
};

// Whether `address` lies in one of the image's executable segments.
bool holds_code(const LoadedImage& image, std::uintptr_t address) {
    return std::any_of(image.segments.begin(), image.segments.end(),
                       [&image, address](const ElfW(Phdr) & segment) {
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

WriteOutcome write_stdout(std::string_view bytes) {
    set_sigpipe_aside();
    const WriteOutcome outcome = write_fd(STDOUT_FILENO, bytes);
    // Closed, or open but not for writing: either way there is no standard output to use.
    if (outcome.status == WriteOutcome::Status::os_error && outcome.error == EBADF) {
        return {WriteOutcome::Status::no_stdout, 0};
    }
    return outcome;
}

void write_stderr(std::string_view report) {
    static_cast<void>(write_fd(STDERR_FILENO, report));
}

SystemMessage system_message(int code, std::span<char> buffer) {
    // The program never calls setlocale(), so this is the C library's default wording,
    // which has a text for every code.
    const std::string_view message = std::strerror(code);
    return {{buffer.data(), message.copy(buffer.data(), buffer.size())}, 0};
}

std::span<const Frame> capture_backtrace() {
    // The path the program was started by, which the kernel keeps at the top of the main
    // thread's stack, above every frame: the module's name without a copy, and the bound
    // of the walk.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the auxiliary vector holds it as a number
    const auto* const started_as = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    std::string_view executable = started_as != nullptr ? started_as : "?";
    executable.remove_prefix(executable.find_last_of('/') + 1); // none found: npos + 1 == 0
    const auto stack_top = reinterpret_cast<std::uintptr_t>(started_as);

    const LoadedImage image = loaded_image();
    const SymbolTable symbols;
    std::span<char> free_names(names);
    std::size_t count = 0;
    // This function's own record, whose return address is the first frame.
    const auto* frame = static_cast<const FrameRecord*>(__builtin_frame_address(0));
    while (count < max_frames) {
        // The chain leaves the program's code where the C library's start-up code called
        // main: that code keeps no frame records, and its frame register may hold anything.
        // So a record is followed only while it lies above the last, aligned as records
        // are, below the stack's top, and returns into the program's code.
        if (!holds_code(image, frame->return_address)) {
            break;
        }
        // A return address follows the call: the byte before it is in the calling function,
        // even when the call was that function's last instruction.
        const std::string_view function =
            symbols.function_at(frame->return_address - 1 - image.base, free_names);
        free_names = free_names.subspan(function.size());
        frames[count++] = {executable, frame->return_address - image.base, function};
        const auto caller = reinterpret_cast<std::uintptr_t>(frame->caller);
        if (caller <= reinterpret_cast<std::uintptr_t>(frame) ||
            caller % frame_record_alignment != 0 ||
            (stack_top != 0 && caller >= stack_top - sizeof(FrameRecord))) {
            break;
        }
        frame = frame->caller;
    }
    return {frames, count};
}

Setting read_setting(const char* name) {
    const char* const value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return {Setting::State::unset_or_empty, {}};
    }
    return {Setting::State::value, value};
}

void exit_process(int status) {
    // The C library's exit, so that what it runs at exit (a sanitizer's leak check among
    // it) runs on this path as it does when main returns.
    std::exit(status);
}
