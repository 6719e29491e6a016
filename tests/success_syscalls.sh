#!/bin/sh
# The success path makes the system calls of the least a Linux process can do to print
# the line (the raw floor: execve, write, exit_group) and one of its own beside them: the
# one that sets SIGPIPE and SIGXFSZ aside. Its one write is the four bytes to descriptor 1.
# Nothing else is opened, read, mapped or allocated.
#
#   sh tests/success_syscalls.sh PROGRAM
set -eu

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One system call a line, as strace writes it, from a run with an empty environment.
env -i strace -qq -o "$work/calls" "$program" > "$work/stdout"
printf '58d\n' | cmp -s - "$work/stdout" || { echo "$program did not print the line" >&2; exit 1; }

# The calls with their arguments and results, but for execve's, which name this machine's
# paths.
sed -e 's/^execve(.*) *= 0$/execve = 0/' -e 's/  */ /g' "$work/calls" > "$work/seen"
cat > "$work/expected" <<'EOT'
execve = 0
rt_sigprocmask(SIG_BLOCK, [PIPE XFSZ], NULL, 8) = 0
write(1, "58d\n", 4) = 4
exit_group(0) = ?
EOT
if ! diff -u "$work/expected" "$work/seen" >&2; then
    echo "print-token's system calls (+) are not the expected four (-)" >&2
    exit 1
fi
