#!/bin/sh
# The start-up benchmark: the host build of print-token beside the least a Linux process
# can do (the raw floor), the least a C program that writes the line does on musl (the
# musl floor, linked as print-token is) and on glibc (the glibc floor, an ordinary static
# PIE), and what a user would type instead, one row each; then the installed binary's
# size and whether each target holds; then the Windows exes under Wine (bench/windows.sh).
#
#   sh bench/run.sh HOST_BUILD_DIR WIN32_BUILD_DIR WIN64_BUILD_DIR [ROUNDS]
#
# Times are medians over ROUNDS interleaved starts (2000 unless given), as ratios to the
# raw floor; they change from machine to machine. Instructions (callgrind), system calls
# (strace) and sizes are exact and repeat from run to run.
set -eu

host=$(cd "$1" && pwd)
win32=$(cd "$2" && pwd)
win64=$(cd "$3" && pwd)
rounds=${4:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One row a program: its label, a tab, the command (words separated by spaces).
tab=$(printf '\t')
cat > "$work/programs" <<EOT
raw floor${tab}$host/bench/raw-floor
musl floor${tab}$host/bench/musl-floor
glibc floor${tab}$host/bench/glibc-floor
print-token${tab}$host/print-token
/bin/echo 58d${tab}/bin/echo 58d
/bin/printf '58d\n'${tab}/bin/printf 58d\n
EOT

# Every program is started by a link of the same name length in one folder: musl's start-up
# scans argv[0], so a longer path alone would cost a program instructions. The rows' own
# commands, rewritten to start their program so, and their files, for the sizes.
mkdir "$work/run"
number=0
while IFS="$tab" read -r label command; do
    number=$((number + 1))
    link="$work/run/$(printf 'program-%02d' "$number")"
    ln -s "${command%% *}" "$link"
    case $command in
    *" "*) arguments=" ${command#* }" ;;
    *) arguments="" ;;
    esac
    printf '%s\t%s%s\n' "$label" "$link" "$arguments"
done < "$work/programs" > "$work/linked"
mv "$work/linked" "$work/programs"

# The times first, for all of them in one interleaved run.
set --
while IFS="$tab" read -r label command; do
    set -- "$@" "$command"
done < "$work/programs"
"$host/bench/spawn-timer" "$rounds" "$@" > "$work/times"

# Then the exact figures, one program at a time. Every program runs with an empty
# environment, as spawn-timer starts them.
while IFS="$tab" read -r label command; do
    program=${command%% *}
    # $command is split into its words on purpose.
    # shellcheck disable=SC2086
    instructions=$(env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        $command 2>&1 >/dev/null | sed -n 's/.*Collected : *//p')
    # shellcheck disable=SC2086
    env -i strace -c -o "$work/strace" $command > /dev/null
    syscalls=$(awk '$NF == "total" { print $4 }' "$work/strace")
    writes=$(awk '$NF == "write" { print $4 }' "$work/strace")
    # shellcheck disable=SC2086
    memory=$("$host/bench/peak-rss" $command)
    size=$(stat -L -c %s "$program")
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$label" "$instructions" "$syscalls" "$memory" "$size" \
        "${writes:-0}"
done < "$work/programs" > "$work/exact"

# The binary as the package has it: installed, without its debug information.
cmake --install "$host" --prefix "$work/installed" > /dev/null
installed_size=$(stat -c %s "$work/installed/bin/print-token")


cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "print-token start-up, $(date -u +%Y-%m-%d), $(nproc) cores ($cpu), Linux $(uname -r)"
echo "median of $rounds interleaved starts each; instructions under callgrind, empty environment"
echo

paste "$work/exact" "$work/times" | awk -F '\t' -v installed_size="$installed_size" '
    { label[NR] = $1; instructions[NR] = $2; syscalls[NR] = $3; size[NR] = $5; writes[NR] = $6
      split($4, m, " "); peak[NR] = m[1]; anonymous[NR] = m[2]
      split($7, t, " "); time[NR] = t[1]; faults[NR] = t[2] }
    $1 == "raw floor"   { raw = NR }
    $1 == "musl floor"  { floor = NR }
    $1 == "print-token" { self = NR }
    END {
        printf "%-20s %8s %20s %9s %12s %20s %10s\n", "program", "start-up", "instructions",
            "syscalls", "page faults", "peak RSS (anon)", "file size"
        for (i = 1; i <= NR; ++i) {
            printf "%-20s %7.3fx %10d (%6.3fx) %9d %12d %9d KiB (%4d) %8d B\n", label[i],
                time[i] / time[raw], instructions[i], instructions[i] / instructions[floor],
                syscalls[i], faults[i], peak[i], anonymous[i], size[i]
        }
        printf "\nstart-up as a ratio to the raw floor (%.0f us a start), instructions to the musl floor\n",
            time[raw] / 1000
        printf "print-token installed: %d B\n\n", installed_size

        verdict("start-up within 1.15x of the raw floor",
            time[self] <= 1.15 * time[raw])
        verdict("instructions within 30% of the musl floor",
            instructions[self] <= 1.30 * instructions[floor])
        verdict("system calls: the musl floor'"'"'s plus two (SIGPIPE, RELRO)",
            syscalls[self] - syscalls[floor] <= 2)
        verdict("one write", writes[self] == 1)
        verdict("installed binary at most 64 KiB", installed_size <= 65536)
    }
    function verdict(target, held) {
        printf "%-56s %s\n", target, held ? "holds" : "MISSED"
    }'

echo
sh "$(dirname "$0")/windows.sh" "$host/bench/spawn-timer" "$win32" "$win64"
