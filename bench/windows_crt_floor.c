// What a Windows program built the ordinary way does at the least: mingw's C run-time
// starts it, main makes the one WriteFile of the line, and the run-time ends it.
#include <windows.h>

int main(void) {
    static const char line[] = "58d\n";
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line - 1, &written, NULL) &&
                   written == sizeof line - 1
               ? 0
               : 1;
}
