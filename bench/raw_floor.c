// The least any Linux process can do: no C library and no start-up code. The entry point
// makes the write and the exit itself, straight through the system-call instruction.
#include <sys/syscall.h>

static const char line[] = "58d\n";

void _start(void) {
    const long size = sizeof line - 1;
    long written;
    __asm__ volatile("syscall"
                     : "=a"(written)
                     : "a"((long)SYS_write), "D"(1L), "S"(line), "d"(size)
                     : "rcx", "r11", "memory");
    __asm__ volatile("syscall"
                     :
                     : "a"((long)SYS_exit_group), "D"(written == size ? 0L : 1L)
                     : "rcx", "r11", "memory");
    __builtin_unreachable();
}
