// Starts the program named by its argument with no standard output handle at all (a null
// hStdOutput), as a Windows parent can and a POSIX shell cannot, and checks that the
// program then says nothing on standard error and exits with status 0. Exits 0 when it
// did; otherwise 1, with what happened.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: null_stdout_launcher PROGRAM\n", stderr);
        return 2;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE err_read = nullptr;
    HANDLE err_write = nullptr;
    if (!CreatePipe(&err_read, &err_write, &inheritable, 0) ||
        !SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0)) {
        std::fprintf(stderr, "CreatePipe failed: error %lu\n", GetLastError());
        return 1;
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = err_write;
    PROCESS_INFORMATION child{};
    std::string command_line = std::string("\"") + argv[1] + "\"";
    if (!CreateProcessA(argv[1], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &child)) {
        std::fprintf(stderr, "CreateProcess(%s) failed: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    CloseHandle(err_write);

    std::string err;
    char chunk[512];
    DWORD length = 0;
    while (ReadFile(err_read, chunk, sizeof chunk, &length, nullptr) && length > 0) {
        err.append(chunk, length);
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    if (status != 0 || !err.empty()) {
        std::fprintf(stderr,
                     "expected status 0 and nothing on standard error; got status %lu "
                     "and:\n%s",
                     status, err.c_str());
        return 1;
    }
    return 0;
}
