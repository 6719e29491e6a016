// Starts the program named by its argument with no standard output handle at all (a null
// hStdOutput), as a Windows parent can and a POSIX shell cannot, and checks that the
// program then says nothing on standard error and exits with status 0. Exits 0 when it
// did; otherwise 1, with what happened.
//
//   null_stdout_launcher PROGRAM
//
// It is linked as the exe is, with no C run-time (there is none for arm64 here): its own
// entry point, its command line read as Windows gives it, KERNEL32 alone.
#include <windows.h>

#include <cstddef>

namespace {

void say(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written,
              nullptr);
}

[[noreturn]] void fail(const char* what) {
    say("null_stdout_launcher: ");
    say(what);
    say("\n");
    ExitProcess(1);
}

// The command line's second word on: the program's path, as given (quoted or not).
wchar_t* program_of(wchar_t* line) {
    bool quoted = false;
    while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
        quoted = *line == L'"' ? !quoted : quoted;
        ++line;
    }
    while (*line == L' ' || *line == L'\t') {
        ++line;
    }
    return line;
}

} // namespace

extern "C" [[noreturn]] void start() {
    wchar_t* const program = program_of(GetCommandLineW());
    if (*program == L'\0') {
        fail("usage: null_stdout_launcher PROGRAM");
    }
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE err_read = nullptr;
    HANDLE err_write = nullptr;
    if (CreatePipe(&err_read, &err_write, &inheritable, 0) == 0 ||
        SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0) == 0) {
        fail("CreatePipe failed");
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = err_write;
    PROCESS_INFORMATION child{};
    // The program's own command line is its path, as the launcher was given it.
    if (CreateProcessW(nullptr, program, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &child) == 0) {
        fail("CreateProcess failed");
    }
    CloseHandle(err_write);

    char err[512];
    DWORD length = 0;
    DWORD said = 0;
    while (ReadFile(err_read, err, sizeof err, &length, nullptr) != 0 && length > 0) {
        said += length;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    if (status != 0 || said != 0) {
        fail("expected status 0 and nothing on standard error");
    }
    ExitProcess(0);
}
