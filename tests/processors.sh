#!/bin/sh
# The arm64 program on processors with and without its branch protection, under qemu-user:
# max, which enforces branch target identification and pointer authentication on an image
# marked for them (a jump that a landing pad refuses dies of SIGILL, and a saved return
# address carries a signature), and cortex-a57 (ARMv8.0), which has neither and takes their
# hints as no-ops. On each the program prints the line, reports a full disk with status 101,
# and with the backtrace names fail_printing, print_stdout and main, its first frames.
#
#   sh tests/processors.sh PROGRAM EMULATOR CPU...
set -eu

program=$1 emulator=$2
shift 2
. "$(dirname "$0")/scratch.sh"

for cpu in "$@"; do
    case=$cpu
    run() { "$emulator" -cpu "$cpu" "$program"; }
    [ "$(run)" = 58d ] || wrong "the line was not printed"
    code=0
    run > /dev/full 2> "$work/report" || code=$?
    [ "$code" -eq 101 ] && grep -q '^failed printing to stdout: No space left on device (os error 28)$' \
        "$work/report" || wrong "status $code and this report on a full disk: $(cat "$work/report")"
    code=0
    PRINT_TOKEN_BACKTRACE=1 run > /dev/full 2> "$work/backtrace" || code=$?
    frames=$(sed -n 's/^ *[0-9][0-9]*: print-token+0x[0-9a-f]* //p' "$work/backtrace" | head -n 3 |
        tr '\n' ' ')
    [ "$code" -eq 101 ] && [ "$frames" = "(anonymous namespace)::fail_printing print_stdout main " ] ||
        wrong "status $code and this backtrace on a full disk: $(cat "$work/backtrace")"
done
[ "$status" -ne 0 ] || echo "on $*: the line, the report of a full disk and the backtrace"
exit "$status"
