#!/bin/sh
# The backtrace names its frames from the file that /proc/self/exe names, and reads it only
# when it is the running program's own: here a /proc of the test's making names something
# else, and the report must still come at once, with the frames unnamed, and status 101.
#  - a FIFO, which a plain open would wait on for ever;
#  - a sparse file of a terabyte that starts with the program's own ELF header (the
#    section headers it names claim the whole file), but not its build ID;
#  - a copy of another program.
# Each run is given 3 seconds. It needs a mount namespace of its own (unshare, as root);
# where there is none, it is skipped (status 77).
#
#   sh tests/foreign_exe.sh PROGRAM
set -eu

program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2> /dev/null; then
    echo "no mount namespace to be had here: skipped" >&2
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run CASE: the program with the backtrace on and standard output full, under a /proc
# whose self/exe $work/CASE.make makes, in a namespace of its own.
run() {
    unshare --mount --propagation private sh -c '
        mount -t tmpfs none /proc && mkdir /proc/self && sh "$1" /proc/self/exe &&
        PRINT_TOKEN_BACKTRACE=1 exec timeout 3 "$2" > /dev/full 2> "$3"' \
        sh "$work/$1.make" "$program" "$work/$1.err" && code=0 || code=$?
    if [ "$code" -ne 101 ]; then
        echo "$1: status $code, not 101 (124: still running after 3 s)" >&2
        cat "$work/$1.err" >&2
        return 1
    fi
    # The frames, by module and offset, without names.
    if ! grep -q '^stack backtrace of thread' "$work/$1.err" ||
        grep -Eq '^ +[0-9]+: [^ ]+\+0x[0-9a-f]+ ' "$work/$1.err"; then
        echo "$1: not the report with unnamed frames:" >&2
        cat "$work/$1.err" >&2
        return 1
    fi
}

echo 'mkfifo "$1"' > "$work/fifo.make"
# The ELF header is the first 64 bytes.
cat > "$work/sparse.make" <<EOT
head -c 64 "$program" > "\$1" && truncate -s 1T "\$1"
EOT
echo 'cp /bin/true "$1"' > "$work/other.make"

status=0
for case in fifo sparse other; do
    run "$case" || status=1
done
[ "$status" -ne 0 ] || echo "a FIFO, a sparse terabyte and another program: each reported at once, frames unnamed"
exit "$status"
