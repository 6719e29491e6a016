#!/bin/sh
# The static checks: clang-tidy and cppcheck over the program's sources, each half with
# its own platform's headers, and the layout of every C and C++ source against
# .clang-format. Reads the compile commands of the two configured build trees.
#
#   sh tests/lint.sh HOST_BUILD_DIR WIN32_BUILD_DIR
set -eu

host=$1
win32=$2
cd "$(dirname "$0")/.."
status=0

# Debian 12's default clang-tidy, 14, cannot parse libstdc++ 12's <source_location>.
format=clang-format-16
# clang-tidy with its tally of the warnings it found in system headers and hid left out.
# The compile commands are GCC's: the options clang lacks (-Wstack-usage=) are passed over.
tidy() {
    tidy_status=0
    clang-tidy-16 --quiet --extra-arg=-Wno-unknown-warning-option "$@" > "$work/tidy" 2>&1 ||
        tidy_status=$?
    grep -v ' warnings\( and [0-9]* errors\)\? generated\.$' "$work/tidy" || true
    return "$tidy_status"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "clang-tidy: src/, Linux"
# The compile commands give musl's and libc++'s headers in place of the system's.
tidy -p "$host" src/main.cpp src/output.cpp src/output_posix.cpp src/relro.cpp || status=1

echo "clang-tidy: src/, Windows"
# The compile commands name the mingw compiler, which clang cannot stand in for: clang
# is told the target, and given mingw's C++ library and Windows headers in place of the
# build machine's. GCC's own folder of headers stays out: clang has its own.
mingw=i686-w64-mingw32
gcc_own=$("$mingw-g++-posix" -print-file-name=include)
set --
for folder in $(echo | "$mingw-g++-posix" -xc++ -E -v - 2>&1 |
    sed -n '/^#include <...> search starts here:$/,/^End of search list\.$/s/^ //p'); do
    if [ "$folder" != "$gcc_own" ] && [ "$folder" != "$gcc_own-fixed" ]; then
        set -- "$@" "--extra-arg=-isystem$folder"
    fi
done
tidy -p "$win32" --extra-arg-before="--target=$mingw" --extra-arg=-nostdlibinc "$@" \
    src/main.cpp src/output.cpp src/output_windows.cpp || status=1

echo "cppcheck: src/, Linux and Windows"
cppcheck_options="--enable=warning,style,performance,portability --std=c++20 --quiet
    --error-exitcode=1 --inline-suppr --suppress=missingIncludeSystem -I src"
# shellcheck disable=SC2086
cppcheck $cppcheck_options --platform=unix64 "-DElfW(type)=Elf64_##type" \
    src/main.cpp src/output.cpp src/output_posix.cpp src/relro.cpp || status=1
# shellcheck disable=SC2086
cppcheck $cppcheck_options --platform=win32W --library=windows -D_WIN32 \
    src/main.cpp src/output.cpp src/output_windows.cpp || status=1

echo "clang-format: every C and C++ source"
# shellcheck disable=SC2046
"$format" --dry-run --Werror $(git ls-files '*.c' '*.cpp' '*.hpp') || status=1

[ "$status" -eq 0 ] && echo "lint: clean"
exit "$status"
