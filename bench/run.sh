#!/bin/sh
# The start-up benchmark: the host build of print-token beside the least a Linux process
# can do (the raw floor, a static PIE linked as print-token is), the least a C program
# that writes the line does on musl (the musl floor, where musl is installed) and on glibc
# (the glibc floor, an ordinary static PIE), and what a user would type instead, one row
# each; then the installed binary's size, the arm64 program under qemu, and whether each
# target holds; then the Windows exes under Wine (bench/windows.sh).
#
#   sh bench/run.sh HOST_BUILD_DIR ARM64_BUILD_DIR WIN32_BUILD_DIR WIN64_BUILD_DIR
#       WIN_ARM64_BUILD_DIR [ROUNDS]
#
# Times are medians over ROUNDS interleaved starts (2000 unless given), in several runs of
# their own, as ratios to the raw floor: the best run's ratio is shown, since anything
# else on the machine can only slow a run down, and the fewest page faults of any run.
# They change from machine to machine. Instructions (callgrind), system calls (strace)
# and sizes are exact and repeat from run to run.
set -eu

host=$(cd "$1" && pwd)
arm64=$(cd "$2" && pwd)
win32=$(cd "$3" && pwd)
win64=$(cd "$4" && pwd)
win_arm64=$(cd "$5" && pwd)
rounds=${6:-2000}
runs=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One row a program: its label, a tab, the command (words separated by spaces).
tab=$(printf '\t')
{
    echo "raw floor${tab}$host/bench/raw-floor"
    if [ -x "$host/bench/musl-floor" ]; then
        echo "musl floor${tab}$host/bench/musl-floor"
    fi
} > "$work/programs"
cat >> "$work/programs" <<EOT
glibc floor${tab}$host/bench/glibc-floor
print-token${tab}$host/print-token
/bin/echo 58d${tab}/bin/echo 58d
/bin/printf '58d\n'${tab}/bin/printf 58d\n
EOT

# Every program is started by a link of the same name length in one folder: a C library's
# start-up scans argv[0], so a longer path alone would cost a program instructions. The rows' own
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

# The times first, for all of them interleaved, in several runs: one line a program, its
# best ratio to the raw floor (the first program) and its fewest page faults.
set --
while IFS="$tab" read -r label command; do
    set -- "$@" "$command"
done < "$work/programs"
run=0
while [ "$run" -lt "$runs" ]; do
    run=$((run + 1))
    "$host/bench/spawn-timer" $((rounds / runs)) "$@" > "$work/times.$run"
done
cat "$work"/times.* | awk -v programs=$# '
    { program = (NR - 1) % programs + 1; time = $1; faults = $2
      if (program == 1) { raw = time }
      ratio = time / raw
      if (!(program in best) || ratio < best[program]) { best[program] = ratio }
      if (!(program in fewest) || faults < fewest[program]) { fewest[program] = faults }
      if (program == 1 && (fastest == "" || time < fastest)) { fastest = time } }
    END { for (p = 1; p <= programs; ++p) { print best[p], fewest[p], fastest } }' \
    > "$work/times"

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

# The arm64 program: its relocations, and its system calls as qemu-user sees them (qemu
# prints one line a call, but none for the execve that started it).
arm64_relocations=$(readelf -rW "$arm64/print-token" | grep -c '^ *[0-9a-f]\{12,\} ' || true)
# The runner of the tree's row of the table of targets, split into its words on purpose.
runner=$(sh "$(dirname "$0")/../packaging/targets.sh" runner "preset=$(basename "$arm64")")
# shellcheck disable=SC2086
env -i $runner -strace "$arm64/print-token" 2> "$work/arm64.calls" > /dev/null
arm64_calls=$(grep -Ec '^[0-9]+ [a-z_0-9]+\(' "$work/arm64.calls")
arm64_names=$(sed -n 's/^[0-9]* \([a-z_0-9]*\)(.*/\1/p' "$work/arm64.calls" | tr '\n' ' ')


cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "print-token start-up, $(date -u +%Y-%m-%d), $(nproc) cores ($cpu), Linux $(uname -r)"
echo "median of $rounds interleaved starts each; instructions under callgrind, empty environment"
echo

paste "$work/exact" "$work/times" | awk -F '\t' -v installed_size="$installed_size" \
    -v arm64_relocations="$arm64_relocations" -v arm64_calls="$arm64_calls" \
    -v arm64_names="$arm64_names" '
    { label[NR] = $1; instructions[NR] = $2; syscalls[NR] = $3; size[NR] = $5; writes[NR] = $6
      split($4, m, " "); peak[NR] = m[1]; anonymous[NR] = m[2]
      split($7, t, " "); ratio[NR] = t[1]; faults[NR] = t[2]; raw_time = t[3] }
    $1 == "raw floor"   { raw = NR }
    $1 == "print-token" { self = NR }
    END {
        printf "%-20s %8s %13s %9s %12s %20s %10s\n", "program", "start-up", "instructions",
            "syscalls", "page faults", "peak RSS (anon)", "file size"
        for (i = 1; i <= NR; ++i) {
            printf "%-20s %7.3fx %13d %9d %12d %9d KiB (%4d) %8d B\n", label[i],
                ratio[i], instructions[i], syscalls[i], faults[i], peak[i], anonymous[i],
                size[i]
        }
        printf "\nstart-up as a ratio to the raw floor (%.0f us a start)\n", raw_time / 1000
        printf "print-token installed: %d B\n", installed_size
        printf "arm64 print-token under qemu: %d relocations, system calls: execve %s\n\n",
            arm64_relocations, arm64_names

        verdict("start-up within 8% of the raw floor", ratio[self] <= 1.08)
        verdict("at most 300 instructions", instructions[self] <= 300)
        verdict("system calls: the raw floor'"'"'s plus one (signals set aside)",
            syscalls[self] - syscalls[raw] <= 1)
        verdict("page faults: at most the raw floor'"'"'s plus one", faults[self] <= faults[raw] + 1)
        verdict("one write", writes[self] == 1)
        verdict("installed binary at most 24 KiB", installed_size <= 24576)
        verdict("arm64: no relocations, four system calls",
            arm64_relocations == 0 && arm64_calls + 1 == 4)
    }
    function verdict(target, held) {
        printf "%-56s %s\n", target, held ? "holds" : "MISSED"
    }'

echo
sh "$(dirname "$0")/windows.sh" "$host/bench/spawn-timer" "$win32" "$win64" "$win_arm64"
