#!/bin/sh
# The same sources give the same binary, byte for byte: builds the program again from a
# copy of the sources in another directory, with new file times, configured as the tree
# that built it was (its toolchain, target and build type, from its cache, whatever its
# folder is called) into a build folder of another name, and compares the result and its
# debug file with those already built; then installs both, as the package has them,
# stripped, and compares those. And other code gives another binary by what tools know it
# by beside its name and size, which is made from its content: a change of code in the
# copy changes the Linux binary's build ID, and the exe's time stamp.
#
#   sh tests/reproducible.sh SOURCE_DIR BUILD_DIR BUILT_BINARY
set -eu

source=$(cd "$1" && pwd)
tree=$(cd "$2" && pwd)
built=$3
. "$(dirname "$0")/scratch.sh"

# A path of another length, so that any build path left in the binary shows.
copy="$work/another/checkout"
mkdir -p "$copy"
tar -C "$source" --exclude=./build --exclude=./dist --exclude=./.git -cf - . |
    tar -C "$copy" -m -xf -

# Runs a command with its output kept back, and shown only when it fails.
quietly() {
    "$@" > "$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
}
# cached NAME: the tree's cached value of NAME.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$tree/CMakeCache.txt"; }
toolchain=$(cached CMAKE_TOOLCHAIN_FILE)
target=$(cached PRINT_TOKEN_TARGET)
set -- -DBUILD_TESTING=OFF "-DCMAKE_BUILD_TYPE=$(cached CMAKE_BUILD_TYPE)"
# The row of the table of targets that the tree was configured for, which the toolchain
# files read.
if [ -n "$target" ]; then
    set -- "$@" "-DPRINT_TOKEN_TARGET=$target"
fi
if [ -n "$toolchain" ]; then
    # The copy's own toolchain file, where the tree's is the project's.
    set -- "$@" "-DCMAKE_TOOLCHAIN_FILE=$(echo "$toolchain" | sed "s|^$source/|$copy/|")"
fi
rebuilt="$copy/out/elsewhere"
quietly cmake -S "$copy" -B "$rebuilt" "$@"
quietly cmake --build "$rebuilt" --target print-token

again="$rebuilt/$(basename "$built")"
cmp "$built" "$again" || { echo "$built and its rebuild in $copy differ" >&2; exit 1; }
# shellcheck source=/dev/null
. "$tree/packaging.env"
cmp "$tree/$debug_file" "$rebuilt/$debug_file" ||
    { echo "$debug_file and its rebuild in $copy differ" >&2; exit 1; }

# The installs in turn, so that they happen at different times too.
installed() {
    quietly cmake --install "$1" --prefix "$2"
    find "$2" -type f -name "$(basename "$built")"
}
first=$(installed "$(dirname "$built")" "$work/installed")
sleep 1
second=$(installed "$rebuilt" "$work/installed-again")
cmp "$first" "$second" || { echo "the installed binaries differ" >&2; exit 1; }

# identity BINARY: the ELF build ID, or the PE header's time stamp (which the debug
# directory repeats, tests/hardening.sh checks).
identity() {
    if [ "$(head -c 2 "$1")" = MZ ]; then
        python3 "$source/tests/pe_facts.py" "$1" | sed -n 's/^time-stamp //p'
    else
        readelf -n "$1" | sed -n 's/^ *Build ID: //p'
    fi
}
printf '\n// A change of code, for the test that the binary changes its identity with it.\nint changed() { return 0; }\n' \
    >> "$copy/src/main.cpp"
quietly cmake --build "$rebuilt" --target print-token
before=$(identity "$built")
after=$(identity "$again")
if [ -z "$before" ] || [ "$before" = 0x0 ] || [ "$before" = "$after" ]; then
    echo "$(basename "$built"): a change of code left its identity ($before) as it was ($after)" >&2
    exit 1
fi
echo "$(basename "$built"): identical when built again in $copy, and when installed;" \
    "another identity after a change of code ($before, then $after)"
