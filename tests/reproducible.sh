#!/bin/sh
# The same sources give the same binary, byte for byte: builds the program again from a
# copy of the sources in another directory, with new file times, configured as the tree
# that built it was (its toolchain, target and build type, from its cache, whatever its folder is
# called) into a build folder of another name, and compares the result with the binary
# already built; then installs both, as the package has them, stripped, and compares those.
#
#   sh tests/reproducible.sh SOURCE_DIR BUILD_DIR BUILT_BINARY
set -eu

source=$(cd "$1" && pwd)
tree=$(cd "$2" && pwd)
built=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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

# The installs in turn, so that they happen at different times too.
installed() {
    quietly cmake --install "$1" --prefix "$2"
    find "$2" -type f -name "$(basename "$built")"
}
first=$(installed "$(dirname "$built")" "$work/installed")
sleep 1
second=$(installed "$rebuilt" "$work/installed-again")
cmp "$first" "$second" || { echo "the installed binaries differ" >&2; exit 1; }
echo "$(basename "$built"): identical when built again in $copy, and when installed"
