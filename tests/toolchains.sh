#!/bin/sh
# The Linux program as a packager's toolchain builds it, beside the release build's (gcc
# and GNU ld) and the host-clang tree's (clang and lld): built alone from SOURCE_DIR in a
# scratch tree with
#  - gcc, with -fno-pie as a compiler built without making PIEs by default compiles;
#  - gcc, with the assembler told to leave GOT loads as they are, so that the linker relaxes
#    none of them away;
#  - clang with GNU ld.
# Each links (the link itself fails on any relocation left), names no interpreter, prints
# the line, and gives the report with the backtrace's names and status 101 on a full disk.
#
#   sh tests/toolchains.sh SOURCE_DIR
set -eu

source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
llvm=$(sed -n 's/^\([0-9][0-9]*\)$/\1/p' "$source/cmake/llvm-version")
status=0

# build NAME CC CXX CXXFLAGS: the program alone, in $work/NAME.
build() {
    name=$1
    if ! CC=$2 CXX=$3 CXXFLAGS=$4 cmake -S "$source" -B "$work/$name" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_TESTING=OFF > "$work/$name.log" 2>&1 ||
        ! cmake --build "$work/$name" --target print-token >> "$work/$name.log" 2>&1; then
        tail -n 20 "$work/$name.log" >&2
        echo "$name: the program did not build" >&2
        status=1
        return
    fi
    program="$work/$name/print-token"
    if readelf -lW "$program" | grep -q ' INTERP '; then
        echo "$name: the program names an interpreter" >&2
        status=1
    fi
    if [ "$("$program")" != 58d ]; then
        echo "$name: the program did not print the line" >&2
        status=1
    fi
    code=0
    PRINT_TOKEN_BACKTRACE=1 "$program" > /dev/full 2> "$work/$name.err" || code=$?
    if [ "$code" -ne 101 ] || ! grep -q '^ *[0-9]*: print-token+0x[0-9a-f]* main$' "$work/$name.err"; then
        echo "$name: status $code and this report on a full disk:" >&2
        cat "$work/$name.err" >&2
        status=1
    fi
}

build no-default-pie gcc g++ -fno-pie
build no-relaxation gcc g++ -Wa,-mrelax-relocations=no
build clang-gnu-ld "clang-$llvm" "clang++-$llvm" ""
[ "$status" -ne 0 ] ||
    echo "built with -fno-pie, with no relaxation and by clang with GNU ld: no relocation, no interpreter, the line and the report"
exit "$status"
