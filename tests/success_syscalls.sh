#!/bin/sh
# The success path makes the system calls of a C program that only writes the line (the
# musl floor, linked as print-token is) and just two of its own beside them: the one that
# makes the relocated data read-only and the one that sets SIGPIPE aside. Its one write is
# the four bytes to descriptor 1. Nothing else is opened, read, mapped or allocated.
#
#   sh tests/success_syscalls.sh MUSL_FLOOR PROGRAM
set -eu

floor=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One system call a line, as strace writes it, from a run with an empty environment.
trace() {
    env -i strace -qq -o "$work/$2" "$1" > "$work/stdout"
    printf '58d\n' | cmp -s - "$work/stdout" || { echo "$1 did not print the line" >&2; exit 1; }
}
trace "$floor" floor
trace "$program" program

ignore_sigpipe='^rt_sigaction(SIGPIPE, {sa_handler=SIG_IGN,'
protect_relro='^mprotect(0x[0-9a-f]*, [0-9]*, PROT_READ) *= 0$'
one_write='^write(1, "58d\\n", 4) *= 4$'
status=0
if [ "$(grep -c "$ignore_sigpipe" "$work/program")" -ne 1 ]; then
    echo "expected one call that ignores SIGPIPE" >&2
    status=1
fi
if [ "$(grep -c "$protect_relro" "$work/program")" -ne 1 ]; then
    echo "expected one call that makes the relocated data read-only" >&2
    status=1
fi
if [ "$(grep -c '^write(' "$work/program")" -ne 1 ] ||
    [ "$(grep -c "$one_write" "$work/program")" -ne 1 ]; then
    echo 'expected exactly one write, write(1, "58d\n", 4) = 4' >&2
    status=1
fi
# The rest, compared by name: the arguments and results hold addresses and paths that
# differ from run to run.
sed 's/(.*//' "$work/floor" > "$work/floor.calls"
grep -v -e "$ignore_sigpipe" -e "$protect_relro" "$work/program" | sed 's/(.*//' \
    > "$work/program.calls"
if ! diff -u "$work/floor.calls" "$work/program.calls" >&2; then
    echo "the calls differ from the musl floor's (-) beyond those two" >&2
    status=1
fi
if [ "$status" -ne 0 ]; then
    echo "print-token's system calls:" >&2
    cat "$work/program" >&2
fi
exit "$status"
