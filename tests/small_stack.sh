#!/bin/sh
# A refused write is reported in full on a stack that the user has limited to 16 KiB: the
# program, started with an empty environment and `ulimit -s 16` in the child alone, gives
# the same report as without the limit, with the backtrace and without it, and status
# 101, not death by SIGSEGV. The kernel starts the stack as much as 8 KiB below its top,
# at random, so the limited run is repeated: one run in five of a path that needs 2 KiB
# too much already fails.
#
#   sh tests/small_stack.sh PROGRAM
set -eu

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME LIMIT [SETTING...]: the program with standard output on a full device and
# standard error kept in $work/NAME; LIMIT is ulimit -s's argument, or empty for the
# limit this script runs with.
run() {
    name=$1 limit=$2
    shift 2
    status=0
    env -i "$@" sh -c '[ -z "$1" ] || ulimit -s "$1" && exec "$2"' sh "$limit" "$program" \
        > /dev/full 2> "$work/$name" || status=$?
    if [ "$status" -ne 101 ]; then
        echo "status $status, not 101, with the stack limit ${limit:-inherited} ($*):" >&2
        cat "$work/$name" >&2
        exit 1
    fi
}

for setting in "" PRINT_TOKEN_BACKTRACE=1; do
    run inherited '' $setting
    grep -q '^failed printing to stdout: ' "$work/inherited" ||
        { echo "no report without the limit:" >&2; cat "$work/inherited" >&2; exit 1; }
    for attempt in $(seq 100); do
        run limited 16 $setting
        if ! diff -u "$work/inherited" "$work/limited" >&2; then
            echo "the report differs on a 16 KiB stack (+) from the one with the inherited" \
                "limit (-), in run $attempt" >&2
            exit 1
        fi
    done
done
echo "the whole report and status 101 on a 16 KiB stack, with and without the backtrace"
