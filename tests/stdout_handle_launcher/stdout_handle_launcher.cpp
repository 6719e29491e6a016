// Starts the program named by its argument with a standard output handle that only a
// Windows parent can give it, and a POSIX shell cannot: none at all (a null hStdOutput), or
// one stored as INVALID_HANDLE_VALUE. It checks that the program then says nothing on
// standard error and exits with status 0. Exits 0 when it did; otherwise 1, with what
// happened.
//
//   stdout_handle_launcher null|invalid PROGRAM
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
    say("stdout_handle_launcher: ");
    say(what);
    say("\n");
    ExitProcess(1);
}

bool is_blank(wchar_t unit) { return unit == L' ' || unit == L'\t'; }

// The command line's next word on, after the word at `line` (quoted or not) and the blanks
// that follow it.
wchar_t* next_word(wchar_t* line) {
    bool quoted = false;
    while (*line != L'\0' && (quoted || !is_blank(*line))) {
        quoted = *line == L'"' ? !quoted : quoted;
        ++line;
    }
    while (is_blank(*line)) {
        ++line;
    }
    return line;
}

// Whether the command line's word at `line` is `word`.
bool word_is(const wchar_t* line, const wchar_t* word) {
    for (; *word != L'\0'; ++line, ++word) {
        if (*line != *word) {
            return false;
        }
    }
    return *line == L'\0' || is_blank(*line);
}

} // namespace

extern "C" [[noreturn]] void start() {
    wchar_t* const which = next_word(GetCommandLineW());
    wchar_t* const program = next_word(which);
    const bool invalid = word_is(which, L"invalid");
    if ((!invalid && !word_is(which, L"null")) || *program == L'\0') {
        fail("usage: stdout_handle_launcher null|invalid PROGRAM");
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
    startup.hStdOutput = invalid ? INVALID_HANDLE_VALUE : nullptr;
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
