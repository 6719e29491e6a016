// The POSIX half of the output layer: write(2) on the standard descriptors, strerror()
// for error texts, and GCC's libbacktrace for the backtrace.
#include "output.hpp"

#include <backtrace.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

// Closed, or open but not for writing: either way there is no standard output to use.
const int invalid_handle_error = EBADF;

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

// A loaded object: its file name and the address it was loaded at.
struct Module {
    std::string_view name;
    std::uintptr_t base = 0;
};

// The loaded object whose segments hold `pc`, among those the C library lists: in a static
// executable, the program itself or the kernel's vDSO. Its name is empty when none does.
Module module_of(std::uintptr_t pc, std::string_view executable) {
    struct Search {
        std::uintptr_t pc;
        std::string_view executable;
        Module found;
    } search{pc, executable, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t /*size*/, void* data) {
            auto& search = *static_cast<Search*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && search.pc >= start &&
                    search.pc - start < segment.p_memsz) {
                    // The list names the program itself with an empty string.
                    search.found = {*info->dlpi_name != '\0' ? info->dlpi_name
                                                             : search.executable,
                                    info->dlpi_addr};
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return search.found;
}

struct Trace {
    Report& report;
    std::string_view executable; // the program's file name, without its folder
    std::size_t frames = 0;
};

int on_frame(void* data, std::uintptr_t pc, const char* /*file*/, int /*line*/,
             const char* function) {
    auto& trace = *static_cast<Trace*>(data);
    const Module module = module_of(pc, trace.executable);
    // The unwinder ends the stack with an address that no loaded object holds.
    if (module.name.empty()) {
        return 1;
    }
    // The name as the symbol table holds it, C++ names mangled. Demangling here would link
    // in the demangler, whose tables of pointers the start-up code of a static PIE must
    // relocate on every run, a tenth more start-up work for a path that runs after a
    // failure; c++filt reads the names.
    append_frame(trace.report, trace.frames++, module.name, pc - module.base,
                 function != nullptr ? function : "");
    return 0;
}

void on_error(void* data, const char* message, int /*error*/) {
    auto& trace = *static_cast<Trace*>(data);
    trace.report.append("      (backtrace incomplete: ");
    trace.report.append(message);
    trace.report.append(")\n");
}

} // namespace

WriteOutcome write_stdout(std::string_view bytes) {
    // A reader that has gone away must give the fatal report and status 101, not a silent
    // death by SIGPIPE, whatever disposition the parent left the signal at. Ignored, the
    // signal turns into an EPIPE from write(). signal() fails only for a signal number
    // that does not exist.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    return write_fd(STDOUT_FILENO, bytes);
}

void write_stderr(std::string_view report) {
    static_cast<void>(write_fd(STDERR_FILENO, report));
}

void append_os_error(Report& report, int code) {
    // The program never calls setlocale(), so this is the C library's default wording.
    append_error_code(report, std::strerror(code), code);
}

void append_backtrace(Report& report) {
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    std::string_view executable =
        length > 0 ? std::string_view(path, static_cast<std::size_t>(length)) : "?";
    executable.remove_prefix(executable.find_last_of('/') + 1); // none found: npos + 1 == 0
    Trace trace{report, executable};
    backtrace_state* const state = backtrace_create_state(nullptr, 0, on_error, &trace);
    if (state != nullptr) {
        // Skip this function: the trace starts where the failure is being reported.
        backtrace_full(state, 1, on_frame, on_error, &trace);
    }
}
