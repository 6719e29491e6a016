#!/bin/sh
# The Windows half of the start-up benchmark, under Wine: each exe, i686 and x64, beside
# the least a Windows process does (the floor: its own entry point, GetStdHandle, WriteFile
# and ExitProcess, KERNEL32.dll alone, linked as print-token is and with its resources,
# whose manifest Windows reads at every start; the bare floor has none) and the least a
# program on mingw's C run-time does (main and one WriteFile, linked statically). One row
# each, then whether each target holds; ratios are to the floor. Then the arm64 exe beside
# its floor under arm64 Wine in qemu-user (tests/wine_arm64.sh): DLLs, API calls and size
# alone, since qemu's instructions and times say nothing of a Windows on Arm machine's.
#
#   sh bench/windows.sh SPAWN_TIMER WIN32_BUILD_DIR WIN64_BUILD_DIR ARM64_BUILD_DIR [ROUNDS]
#
# SPAWN_TIMER is the host tree's bench/spawn-timer.
#
# DLLs loaded (Wine's loaddll trace, the exe itself left out), API calls (its relay trace,
# which logs every call that crosses from one module to another, Wine's own included),
# instructions of the whole Wine process under callgrind (the median of three batches,
# each running every exe in turn: the count of a 32-bit Wine process varies by some tenths
# of a percent from batch to batch), the fewest page faults and the median start over
# ROUNDS interleaved starts (50 unless given; both are information only), and
# the size. print-token is measured as it ships, installed by cmake --install (stripped,
# with its debug link and CheckSum); the floors are stripped the same way.
set -eu

spawn_timer=$1
win32=$(cd "$2" && pwd)
win64=$(cd "$3" && pwd)
arm64=$(cd "$4" && pwd)
rounds=${5:-50}
objcopy=llvm-objcopy-$(sh "$(dirname "$0")/../packaging/debian_release.sh" llvm)
work=$(mktemp -d)
# One prefix for every run, made once, quiet and without the .NET and HTML engines that a
# new prefix would offer to install; its one server kept running through the runs, as the
# tests keep it (tests/wine_server.sh), so that no run pays for starting it or Wine's own
# processes; and the arm64 Wine's, once its prefix is set up below.
export WINEPREFIX="$work/prefix"
wine_env="$(dirname "$0")/../tests/wine.env"
# shellcheck source=tests/wine-env.sh
. "$(dirname "$0")/../tests/wine-env.sh"
wine_server="sh $(dirname "$0")/../tests/wine_server.sh"
wine_arm64="sh $(dirname "$0")/../tests/wine_arm64.sh $arm64/wine-arm64"
# $wine_server and $wine_arm64 are split into their words on purpose.
# shellcheck disable=SC2086
trap '$wine_server stop wineserver 2> /dev/null || true
    $wine_arm64 stop 2> /dev/null || true
    rm -rf "$work"' EXIT
# shellcheck disable=SC2086
$wine_server start wineserver "$work/wineboot.log" wineboot --init

# One row an exe: its label, a tab, Wine's loader for its machine (the 32-bit one, and
# wine64 itself rather than the wrapper that first starts a 32-bit helper), a tab, the exe.
tab=$(printf '\t')
cat > "$work/exes" <<EOT
bare floor i686${tab}/usr/lib/wine/wine${tab}$win32/bench/windows_floor/windows-bare-floor.exe
floor i686${tab}/usr/lib/wine/wine${tab}$win32/bench/windows_floor/windows-floor.exe
C run-time floor i686${tab}/usr/lib/wine/wine${tab}$win32/bench/crt-floor.exe
print-token i686${tab}/usr/lib/wine/wine${tab}$win32/print-token.exe
bare floor x64${tab}/usr/lib/wine/wine64${tab}$win64/bench/windows_floor/windows-bare-floor.exe
floor x64${tab}/usr/lib/wine/wine64${tab}$win64/bench/windows_floor/windows-floor.exe
C run-time floor x64${tab}/usr/lib/wine/wine64${tab}$win64/bench/crt-floor.exe
print-token x64${tab}/usr/lib/wine/wine64${tab}$win64/print-token.exe
EOT

# What runs is each exe as it ships (debug sections in the file cost Wine's loader as it
# maps the image): print-token installed, the floors stripped; each copied into one folder
# under a name of one length, since the loader's work on the path grows with its length.
# shipped EXE COPY: the exe, or the installed one for a print-token.exe.
shipped() {
    case $1 in
    */print-token.exe)
        cmake --install "$(dirname "$1")" --prefix "$work/installed" > /dev/null
        cp "$work/installed/print-token.exe" "$2"
        rm -rf "$work/installed"
        ;;
    *) "$objcopy" --strip-all "$1" "$2" ;;
    esac
}
mkdir "$work/run"
number=0
while IFS="$tab" read -r label loader exe; do
    number=$((number + 1))
    copy="$work/run/$(printf 'exe-%02d' "$number").exe"
    shipped "$exe" "$copy"
    printf '%s\t%s\t%s\n' "$label" "$loader" "$copy"
done < "$work/exes" > "$work/copies"
mv "$work/copies" "$work/exes"

# The times and page faults, all in one interleaved run.
set --
while IFS="$tab" read -r label loader exe; do
    set -- "$@" "/usr/bin/env WINEPREFIX=$WINEPREFIX WINEDEBUG=$WINEDEBUG $loader $exe"
done < "$work/exes"
"$spawn_timer" "$rounds" "$@" > "$work/times"

# The instructions: three batches, every exe once in each.
for batch in 1 2 3; do
    while IFS="$tab" read -r label loader exe; do
        valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null \
            "$loader" "$exe" 2>&1 > /dev/null | sed -n 's/.*Collected : *//p' | tail -n 1
    done < "$work/exes" > "$work/instructions.$batch"
done

number=0
while IFS="$tab" read -r label loader exe; do
    number=$((number + 1))
    instructions=$(for batch in 1 2 3; do sed -n "${number}p" "$work/instructions.$batch"; done |
        sort -n | sed -n 2p)
    dlls=$(WINEDEBUG=+loaddll "$loader" "$exe" 2>&1 > /dev/null | grep -c ' Loaded ')
    calls=$(WINEDEBUG=+relay "$loader" "$exe" 2>&1 > /dev/null | grep -c ':Call ')
    size=$(stat -c %s "$exe")
    printf '%s\t%s\t%s\t%s\t%s\n' "$label" "$((dlls - 1))" "$calls" "$instructions" "$size"
done < "$work/exes" > "$work/exact"

echo "Windows exes under $(wine --version), median of 3 batches under callgrind, $rounds starts"
echo
paste "$work/exact" "$work/times" | awk -F '\t' '
    { label[NR] = $1; dlls[NR] = $2; calls[NR] = $3; instructions[NR] = $4; size[NR] = $5
      split($6, t, " "); time[NR] = t[1]; faults[NR] = t[2] }
    END {
        printf "%-22s %5s %9s %24s %12s %10s %12s\n", "exe", "DLLs", "API calls",
            "instructions (Wine)", "page faults", "shipped", "median start"
        for (i = 1; i <= NR; ++i) {
            floor = i <= 4 ? 2 : 6
            printf "%-22s %5d %9d %14d (%6.4fx) %12d %8d B %9.1f ms\n", label[i], dlls[i],
                calls[i], instructions[i], instructions[i] / instructions[floor], faults[i],
                size[i], time[i] / 1e6
        }
        print ""
        for (floor = 2; floor <= 6; floor += 4) {
            self = floor + 2
            machine = label[self]; sub(/^print-token /, "", machine)
            verdict(machine ": no more DLLs than the floor", dlls[self] <= dlls[floor])
            verdict(machine ": at most 5 API calls more than the floor",
                calls[self] <= calls[floor] + 5)
            verdict(machine ": instructions within 1% of the floor",
                instructions[self] <= 1.01 * instructions[floor])
            verdict(machine ": at most 16 KiB as installed", size[self] <= 16384)
        }
    }
    function verdict(target, held) {
        printf "%-56s %s\n", target, held ? "holds" : "MISSED"
    }'

# The arm64 exe, under the arm64 Wine that its tests fetched into its build tree.
$wine_arm64 setup
shipped "$arm64/bench/windows_floor/windows-floor.exe" "$work/run/arm64-floor.exe"
shipped "$arm64/print-token.exe" "$work/run/arm64-token.exe"
echo
echo "Windows on Arm exe under arm64 Wine in qemu-user"
echo
for exe in arm64-floor arm64-token; do
    # $wine_arm64 is split into its words on purpose.
    # shellcheck disable=SC2086
    dlls=$(WINEDEBUG=+loaddll $wine_arm64 "$work/run/$exe.exe" 2>&1 > /dev/null | grep -c ' Loaded ')
    # shellcheck disable=SC2086
    calls=$(WINEDEBUG=+relay $wine_arm64 "$work/run/$exe.exe" 2>&1 > /dev/null | grep -c ':Call ')
    printf '%s\t%s\t%s\t%s\n' "$exe" "$((dlls - 1))" "$calls" "$(stat -c %s "$work/run/$exe.exe")"
done | awk -F '\t' '
    { dlls[NR] = $2; calls[NR] = $3; size[NR] = $4 }
    END {
        printf "%-22s %5s %9s %10s\n", "exe", "DLLs", "API calls", "shipped"
        printf "%-22s %5d %9d %8d B\n", "floor arm64", dlls[1], calls[1], size[1]
        printf "%-22s %5d %9d %8d B\n\n", "print-token arm64", dlls[2], calls[2], size[2]
        verdict("arm64: no more DLLs than the floor", dlls[2] <= dlls[1])
        verdict("arm64: at most 5 API calls more than the floor", calls[2] <= calls[1] + 5)
        verdict("arm64: at most 20 KiB as installed", size[2] <= 20480)
    }
    function verdict(target, held) {
        printf "%-56s %s\n", target, held ? "holds" : "MISSED"
    }'
