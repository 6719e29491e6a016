#!/bin/sh
# The start-up benchmark: the host build of print-token beside the least a Linux process
# can do (the raw floor, a static PIE linked as print-token is), the least a C program
# that writes the line does on musl (the musl floor, where musl is installed) and on glibc
# (the glibc floor, an ordinary static PIE), and what a user would type instead, one row
# each; then the installed binary's size and whether each target holds; then every Linux
# program that runs here under qemu-user, a row each: its instructions, relocations,
# installed size and system calls, and whether its targets hold; then the Windows exes
# under Wine (bench/windows.sh).
#
#   sh bench/run.sh BUILD_DIR... [ROUNDS]
#
# The BUILD_DIRs are release trees, each configured from its preset, a row of the table of
# targets (cmake/targets.tsv), which says what the tree is: the one Linux tree whose program
# runs here natively (the host tree, whose benchmark programs the first table needs), the
# Linux trees whose row runs the program under qemu-user, and the Windows trees, which are
# all three of the Windows table or none (and then there is no Windows table).
#
# Times are medians over ROUNDS interleaved starts (2000 unless given), in several runs of
# their own, as ratios to the raw floor: the best run's ratio is shown, since anything
# else on the machine can only slow a run down. They change from machine to machine. Page
# faults are the fewest of any start: the kernel's random placement of a new process's
# stack and image costs every program alike a page or two more in about half its starts,
# so a median sits on that edge, one way in one run and the other in the next, where the
# fewest, met in some two starts in five, is the program's own count, the same in every
# run (and what every start takes with address randomisation off, setarch -R).
# Instructions (callgrind, or qemu's log of every instruction it runs), system calls
# (strace, qemu's) and sizes are exact and repeat from run to run.
set -eu

targets="$(dirname "$0")/../packaging/targets.sh"
tab=$(printf '\t')
rounds=2000
runs=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each tree by its row: its preset, as its configure cached it, then its system, processor
# and runner.
host=""
: > "$work/qemu"
: > "$work/windows"
for tree in "$@"; do
    case $tree in
    '' | *[!0-9]*) tree=$(cd "$tree" && pwd) ;;
    *)
        rounds=$tree
        continue
        ;;
    esac
    preset=$(sed -n 's/^PRINT_TOKEN_TARGET:[A-Z]*=//p' "$tree/CMakeCache.txt")
    row=$(sh "$targets" system,processor,runner "preset=$preset")
    [ -n "$row" ] || { echo "$tree: its preset '$preset' is no row of the table" >&2; exit 2; }
    IFS=$tab read -r system processor runner <<EOT
$row
EOT
    case $system:$runner in
    Linux:-) host=$tree ;;
    Linux:qemu-*) printf '%s\t%s\t%s\n' "$preset" "$tree" "$runner" >> "$work/qemu" ;;
    Windows:*) printf '%s\t%s\n' "$processor" "$tree" >> "$work/windows" ;;
    *)
        echo "$tree ($preset): no table here measures a $system program run by $runner" >&2
        exit 2
        ;;
    esac
done
[ -n "$host" ] || { echo "usage: bench/run.sh BUILD_DIR... [ROUNDS], the host tree one" >&2; exit 2; }

# One row a program: its label, a tab, the command (words separated by spaces).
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
# best ratio to the raw floor (the first program) and its fewest page faults of any start.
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

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "print-token start-up, $(date -u +%Y-%m-%d), $(nproc) cores ($cpu), Linux $(uname -r)"
echo "median of $rounds interleaved starts each; instructions under callgrind, empty environment"
echo

paste "$work/exact" "$work/times" | awk -F '\t' -v installed_size="$installed_size" '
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
        printf "print-token installed: %d B\n\n", installed_size

        verdict("start-up within 8% of the raw floor", ratio[self] <= 1.08)
        verdict("at most 300 instructions", instructions[self] <= 300)
        verdict("system calls: the raw floor'"'"'s plus one (signals set aside)",
            syscalls[self] - syscalls[raw] <= 1)
        verdict("page faults: at most the raw floor'"'"'s plus one", faults[self] <= faults[raw] + 1)
        verdict("one write", writes[self] == 1)
        verdict("installed binary at most 24 KiB", installed_size <= 24576)
    }
    function verdict(target, held) {
        printf "%-56s %s\n", target, held ? "holds" : "MISSED"
    }'

# Every Linux program that runs under qemu-user, by its row's runner (split into its words
# on purpose): its relocations; its user-space instructions, qemu running one instruction a
# translation block (-one-insn-per-tb from qemu 8.1 on, Debian 13's 10 has no other name
# for it; -singlestep in Debian 12's 7.2) and logging every block it runs (-d exec, and
# nochain so that no block runs unlogged, chained to the one before); its system calls as
# qemu sees them (it logs one line a call, but none for the execve that started it); and
# its size as installed. Each with an empty environment, as the host's rows run.
if [ -s "$work/qemu" ]; then
    echo
    one_instruction=-one-insn-per-tb
    # shellcheck disable=SC2046
    env -i $(head -n 1 "$work/qemu" | cut -f 3) -h | grep -q -- "^$one_instruction " ||
        one_instruction=-singlestep
    echo "under qemu-user, instructions as qemu $one_instruction -d exec,nochain counts them:"
    while IFS="$tab" read -r preset tree runner; do
        program="$tree/print-token"
        relocations=$(readelf -rW "$program" | grep -Ec '^ *[0-9a-f]+ +[0-9a-f]+ +R_' || true)
        # shellcheck disable=SC2086
        env -i $runner $one_instruction -d exec,nochain -D "$work/exec" "$program" > /dev/null
        instructions=$(grep -c '^Trace ' "$work/exec" || true)
        # shellcheck disable=SC2086
        env -i $runner -strace -D "$work/calls" "$program" > /dev/null
        calls=$(sed -n 's/^[0-9]* \([a-z_0-9]*\)(.*/\1/p' "$work/calls" | tr '\n' ' ')
        cmake --install "$tree" --prefix "$work/installed-$preset" > /dev/null
        size=$(stat -c %s "$work/installed-$preset/bin/print-token")
        printf '%s\t%s\t%s\t%s\texecve %s\n' "$preset" "$instructions" "$relocations" "$size" \
            "${calls% }"
    done < "$work/qemu" > "$work/qemu-figures"
    printf '%-20s %12s %12s %16s  %s\n' program instructions relocations "installed size" \
        "system calls"
    while IFS="$tab" read -r preset instructions relocations size calls; do
        printf '%-20s %12d %12d %14d B  %s\n' "$preset" "$instructions" "$relocations" "$size" \
            "$calls"
    done < "$work/qemu-figures"
    echo
    # verdict TARGET COMMAND...: the target, and whether it holds, as COMMAND says.
    verdict() {
        target=$1
        shift
        if "$@"; then held=holds; else held=MISSED; fi
        printf '%-56s %s\n' "$target" "$held"
    }
    while IFS="$tab" read -r preset instructions relocations size calls; do
        verdict "$preset: no relocations, four system calls" \
            [ "$relocations $calls" = "0 execve rt_sigprocmask write exit_group" ]
        verdict "$preset: installed binary at most 24 KiB" [ "$size" -le 24576 ]
    done < "$work/qemu-figures"
fi

# The Windows exes, in the order that bench/windows.sh takes them: x86, x64, arm64.
echo
set --
for processor in x86 x86_64 aarch64; do
    tree=$(sed -n "s/^$processor\t//p" "$work/windows")
    [ -z "$tree" ] || set -- "$@" "$tree"
done
case $# in
0) echo "no Windows tree given: no Windows table" ;;
3) sh "$(dirname "$0")/windows.sh" "$host/bench/spawn-timer" "$@" ;;
*) echo "the Windows table takes the x86, x64 and arm64 trees, not $# of them" >&2; exit 2 ;;
esac
