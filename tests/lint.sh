#!/bin/sh
# The static checks: clang-tidy and cppcheck over the program's sources, each half with
# its own platform's headers, and the layout of every C and C++ source against
# .clang-format; and CMakePresets.json against the table of targets it is made from. Reads
# the compile commands of the three configured build trees.
#
#   sh tests/lint.sh HOST_BUILD_DIR WIN32_BUILD_DIR WIN_ARM64_BUILD_DIR
set -eu

host=$1
win32=$2
win_arm64=$3
cd "$(dirname "$0")/.."
# No tool of the lint reads the terminal or a pipe it was started from, whatever it does
# when it is given no file.
exec < /dev/null

# The LLVM release that the running Debian release builds with (cmake/debian-releases.tsv):
# the lint reads the code with the same release's parser and layout as the exes' clang.
llvm=$(sh packaging/debian_release.sh llvm)
format=clang-format-$llvm
# clang-tidy with its tally of the warnings it found in system headers and hid left out.
# The compile commands are GCC's: the options clang lacks (-Wstack-usage=) are passed over.
tidy() {
    tidy_status=0
    clang-tidy-"$llvm" --quiet --extra-arg=-Wno-unknown-warning-option "$@" > "$work/tidy" 2>&1 ||
        tidy_status=$?
    grep -v ' warnings\( and [0-9]* errors\)\? generated\.$' "$work/tidy" || true
    return "$tidy_status"
}
. tests/scratch.sh

# The program's sources of each platform, the shared ones first.
linux_sources="src/main.cpp src/output.cpp src/os_error.cpp src/report.cpp src/function_names.cpp
    src/mem_functions.cpp src/linux/write.cpp src/linux/error_text.cpp src/linux/backtrace.cpp
    src/linux/setting.cpp src/linux/failure_stack.cpp src/linux/process.cpp
    src/linux/start.cpp src/linux/hosted.cpp"
windows_sources="src/main.cpp src/output.cpp src/os_error.cpp src/report.cpp src/function_names.cpp
    src/mem_functions.cpp src/windows/write.cpp src/windows/error_text.cpp
    src/windows/backtrace.cpp src/windows/setting.cpp src/windows/process.cpp
    src/windows/start.cpp src/windows/stack_guard.cpp
    src/windows/control_flow_guard.cpp"
# Built for the i686 exe alone.
i686_sources="src/windows/division.cpp"

echo "clang-tidy: src/, Linux"
# hosted.cpp is built only in the sanitizer tree: clang-tidy compiles it as the host tree
# compiles its neighbours.
# Nor does clang know every option GCC is given: those it would refuse are left out of a
# copy of the compile commands.
mkdir "$work/host"
sed 's/ -fno-tree-loop-distribute-patterns//g' "$host/compile_commands.json" \
    > "$work/host/compile_commands.json"
# shellcheck disable=SC2086
tidy -p "$work/host" $linux_sources || status=1

# The exes are clang's own builds: their compile commands serve as they are, the i686
# one's for the code that is x86's alone, the arm64 one's for the code that is arm64's.
echo "clang-tidy: src/, Windows"
# shellcheck disable=SC2086
tidy -p "$win32" $windows_sources $i686_sources || status=1

echo "clang-tidy: src/, Windows on Arm"
# shellcheck disable=SC2086
tidy -p "$win_arm64" $windows_sources || status=1

echo "cppcheck: src/, Linux and Windows"
# The register variables of the system calls' assembly are initialised with braces:
# cppcheck 2.17 reads `= value` after a register's asm name as a syntax error, and then
# checks nothing more of the file. Every machine's configuration of the #if that picks its
# header is read: past its default of 12, cppcheck would pass over the last machines.
cppcheck_options="--enable=warning,style,performance,portability --std=c++20 --quiet
    --error-exitcode=1 --inline-suppr --suppress=missingIncludeSystem -I src --max-configs=32"
# shellcheck disable=SC2086
cppcheck $cppcheck_options --platform=unix64 -I src/linux -I "$host/src/generated" \
    $linux_sources || status=1
# shellcheck disable=SC2086
cppcheck $cppcheck_options --platform=win32W --library=windows -D_WIN32 -I src/windows \
    $windows_sources $i686_sources || status=1

echo "clang-format: every C and C++ source"
# The files git tracks; in a tree without git (an exported source archive), every source
# below the top but the build and release trees.
if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files '*.c' '*.cpp' '*.hpp' > "$work/sources"
else
    find . \( -path ./build -o -path ./dist -o -path ./.git \) -prune -o -type f \
        \( -name '*.c' -o -name '*.cpp' -o -name '*.hpp' \) -print | LC_ALL=C sort \
        > "$work/sources"
fi
# With no file named, clang-format would format its standard input (here /dev/null, as
# for every tool below) and pass.
if [ -s "$work/sources" ]; then
    # shellcheck disable=SC2046
    "$format" --dry-run --Werror $(cat "$work/sources") || status=1
else
    echo "clang-format: no C or C++ source found below $(pwd)" >&2
    status=1
fi

# CMakePresets.json is made from the table of targets (make presets), and must be what the
# table makes now.
echo "CMakePresets.json: as cmake/targets.tsv makes it"
/usr/bin/python3 packaging/targets.py presets | cmp -s - CMakePresets.json || {
    echo "CMakePresets.json is not what cmake/targets.tsv makes: run make presets" >&2
    status=1
}

[ "$status" -eq 0 ] && echo "lint: clean"
exit "$status"
