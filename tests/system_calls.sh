#!/bin/sh
# The system calls of a run, as a tracer sees them: strace for the program that runs here,
# qemu-user's own log for one that runs under it.
#  - The success path makes the calls of the least a Linux process can do to print the
#    line (the raw floor: execve, write, exit_group) and one of its own beside them: the
#    one that sets SIGPIPE and SIGXFSZ aside. Its one write is the four bytes to
#    descriptor 1. Nothing else is opened, read, mapped or allocated.
#  - A refused write adds the one write of the report to descriptor 2, with the backtrace
#    and without: the backtrace names its frames from the image itself, and opens or reads
#    no file for it.
# qemu-user logs the calls that it passes to the kernel, not those it answers itself: the
# set_tls with which the armhf program's start-up seeds its stack guard, before these, is
# one of those.
#
#   sh tests/system_calls.sh PROGRAM [EMULATOR]
set -eu

program=$1
emulator=${2:-}
. "$(dirname "$0")/scratch.sh"
status=0

# trace OUTPUT [SETTING]: a run with an empty environment (and SETTING) and standard output
# OUTPUT, its calls in $work/calls, one a line as NAME(ARGUMENTS) = RESULT, without the
# execve that started it, which qemu does not log and whose arguments name this machine's
# paths.
trace() {
    output=$1
    shift
    if [ -n "$emulator" ]; then
        env -i "$@" "$emulator" -strace -D "$work/log" "$program" > "$output" 2> /dev/null || true
        sed 's/^[0-9]* //' "$work/log" > "$work/calls"
    else
        env -i "$@" strace -qq -o "$work/log" "$program" > "$output" 2> /dev/null || true
        sed -e '/^execve(/d' -e 's/  */ /g' "$work/log" > "$work/calls"
    fi
}

# expect_calls CASE NAME...: the calls, by name, are NAME... in that order.
expect_calls() {
    case_name=$1
    shift
    sed 's/(.*//' "$work/calls" > "$work/seen"
    printf '%s\n' "$@" > "$work/expected"
    if ! diff -u "$work/expected" "$work/seen" >&2; then
        echo "$case_name: the system calls (+) are not the expected ones (-):" >&2
        cat "$work/calls" >&2
        status=1
    fi
}

trace "$work/stdout"
printf '58d\n' | cmp -s - "$work/stdout" || { echo "$program did not print the line" >&2; exit 1; }
expect_calls "the line printed" rt_sigprocmask write exit_group
# Where strace decodes them, the calls' arguments too.
if [ -z "$emulator" ]; then
    cat > "$work/expected" <<'EOT'
rt_sigprocmask(SIG_BLOCK, [PIPE XFSZ], NULL, 8) = 0
write(1, "58d\n", 4) = 4
exit_group(0) = ?
EOT
    diff -u "$work/expected" "$work/calls" >&2 ||
        { echo "the line printed: the calls (+) are not the expected ones (-)" >&2; status=1; }
fi

for setting in "" PRINT_TOKEN_BACKTRACE=1; do
    # $setting is one word or none, on purpose.
    # shellcheck disable=SC2086
    trace /dev/full $setting
    expect_calls "a refused write${setting:+, $setting}" rt_sigprocmask write write exit_group
done
[ "$status" -ne 0 ] ||
    echo "the line printed, and a write refused with the backtrace and without: no call but the writes, the signal mask and the exit"
exit "$status"
