// The least a Windows process can do: no C run-time and no start-up code. The entry point
// asks for the standard-output handle, writes the line and ends the process, through
// KERNEL32.dll alone.
#include <windows.h>

void start(void) {
    static const char line[] = "58d\n";
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line - 1, &written, NULL);
    ExitProcess(wrote && written == sizeof line - 1 ? 0 : 1);
}
