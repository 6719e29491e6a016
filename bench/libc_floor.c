// The least a program built the ordinary way does: the C library's start-up, one write of
// the line, exit. bench/CMakeLists.txt builds it against musl and against glibc.
#include <unistd.h>

int main(void) {
    static const char line[] = "58d\n";
    const ssize_t size = sizeof line - 1;
    return write(STDOUT_FILENO, line, size) == size ? 0 : 1;
}
