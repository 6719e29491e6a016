#!/bin/sh
# A refused write is reported in full on a stack that the user has limited to 16 KiB, which
# the environment shares: the program, started with `ulimit -s 16` in the child alone, with
# an empty environment, with an ordinary one of 4 KiB and with the largest with which the
# success path still runs, gives the same report as without the limit, with the backtrace
# and without it, and status 101, not death by SIGSEGV; and, as the control, the success
# path prints the line with the same limit and environment. The kernel starts the stack as
# much as 8 KiB below its top, at random, so each limited run is repeated: one run in five
# of a path that needs 2 KiB too much already fails. The largest environment is found with
# that randomisation off (setarch -R), where every run of the program is placed alike: there
# a failure path that takes a few bytes more of the stack than the success path dies every
# time, and one run is enough.
#
#   sh tests/small_stack.sh PROGRAM
set -eu

program=$1
. "$(dirname "$0")/scratch.sh"

# An ordinary environment: 32 variables of 128 bytes, some 4 KiB, as an interactive shell
# has (and less than most).
ordinary=""
for i in $(seq 10 41); do
    ordinary="$ordinary VARIABLE_$i=$(printf '%0116d' 0)"
done

# run NAME OUTPUT LIMIT [SETTING...]: the program with standard output OUTPUT, standard
# error kept in $work/NAME and standard output, where it is a file, in $work/NAME.out;
# LIMIT is ulimit -s's argument, or empty for the limit this script runs with. It is
# started through $placement, when that is set. Its status is left in $status.
placement=""
run() {
    name=$1 output=$2 limit=$3
    shift 3
    status=0
    # $placement is split into its words on purpose.
    # shellcheck disable=SC2086
    $placement env -i "$@" sh -c '[ -z "$1" ] || ulimit -s "$1" && exec "$2"' sh "$limit" \
        "$program" > "$output" 2> "$work/$name" || status=$?
}

# largest [SETTING...]: the variable FILL=000..., as long as it can be with SETTING beside it
# for the success path still to run on a 16 KiB stack.
largest() {
    fits=0 too_long=16384
    while [ $((too_long - fits)) -gt 1 ]; do
        length=$(((fits + too_long) / 2))
        run success "$work/success.out" 16 "FILL=$(printf "%0${length}d" 0)" "$@"
        if [ "$status" -eq 0 ]; then fits=$length; else too_long=$length; fi
    done
    printf "FILL=%0${fits}d" 0
}

environments="empty ordinary largest"
if ! setarch -R true 2> /dev/null; then
    echo "no largest environment: address randomisation cannot be turned off here" >&2
    environments="empty ordinary"
fi
for environment in $environments; do
    attempts=100
    for backtrace in "" PRINT_TOKEN_BACKTRACE=1; do
        described=${backtrace:-"no backtrace"}
        case $environment in
        empty) settings="" ;;
        ordinary) settings=$ordinary ;;
        largest)
            placement="setarch -R" attempts=1
            # shellcheck disable=SC2086
            settings=$(largest $backtrace)
            ;;
        esac
        # $settings and $backtrace are split into their words on purpose.
        # shellcheck disable=SC2086
        run inherited /dev/full '' $settings $backtrace
        grep -q '^failed printing to stdout: ' "$work/inherited" && [ "$status" -eq 101 ] ||
            { echo "no report without the limit:" >&2; cat "$work/inherited" >&2; exit 1; }
        for attempt in $(seq "$attempts"); do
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
echo "on a 16 KiB stack, with each environment ($environments): the line and status 0;" \
    "refused, the whole report and status 101, with and without the backtrace"
