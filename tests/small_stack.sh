#!/bin/sh
# A refused write is reported in full on a stack that the user has limited to 16 KiB, which
# the environment shares: the program, started with `ulimit -s 16` in the child alone, with
# an empty environment and with an ordinary one of 4 KiB, gives the same report as without
# the limit, with the backtrace and without it, and status 101, not death by SIGSEGV; and,
# as the control, the success path prints the line with the same limit and environment.
# The kernel starts the stack as much as 8 KiB below its top, at random, so each limited
# run is repeated: one run in five of a path that needs 2 KiB too much already fails.
#
#   sh tests/small_stack.sh PROGRAM
set -eu

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An ordinary environment: 32 variables of 128 bytes, some 4 KiB, as an interactive shell
# has (and less than most).
ordinary=""
for i in $(seq 10 41); do
    ordinary="$ordinary VARIABLE_$i=$(printf '%0116d' 0)"
done

# run NAME OUTPUT LIMIT [SETTING...]: the program with standard output OUTPUT, standard
# error kept in $work/NAME and standard output, where it is a file, in $work/NAME.out;
# LIMIT is ulimit -s's argument, or empty for the limit this script runs with. Its status
# is left in $status.
run() {
    name=$1 output=$2 limit=$3
    shift 3
    status=0
    env -i "$@" sh -c '[ -z "$1" ] || ulimit -s "$1" && exec "$2"' sh "$limit" "$program" \
        > "$output" 2> "$work/$name" || status=$?
}

for environment in empty ordinary; do
    settings=""
    [ "$environment" = empty ] || settings=$ordinary
    for backtrace in "" PRINT_TOKEN_BACKTRACE=1; do
        described=${backtrace:-"no backtrace"}
        # $settings and $backtrace are split into their words on purpose.
        # shellcheck disable=SC2086
        run inherited /dev/full '' $settings $backtrace
        grep -q '^failed printing to stdout: ' "$work/inherited" && [ "$status" -eq 101 ] ||
            { echo "no report without the limit:" >&2; cat "$work/inherited" >&2; exit 1; }
        for attempt in $(seq 100); do
            # shellcheck disable=SC2086
            run limited /dev/full 16 $settings $backtrace
            if [ "$status" -ne 101 ] || ! diff -u "$work/inherited" "$work/limited" >&2; then
                echo "status $status and the report (+, against the unlimited run's -) on a" \
                    "16 KiB stack, $environment environment, $described, run $attempt" >&2
                exit 1
            fi
            # shellcheck disable=SC2086
            run success "$work/success.out" 16 $settings $backtrace
            if [ "$status" -ne 0 ] || ! printf '58d\n' | cmp -s - "$work/success.out"; then
                echo "the success path failed (status $status) on a 16 KiB stack," \
                    "$environment environment, $described, run $attempt" >&2
                exit 1
            fi
        done
    done
done
echo "on a 16 KiB stack, with an empty and a 4 KiB environment: the line and status 0;" \
    "refused, the whole report and status 101, with and without the backtrace"
