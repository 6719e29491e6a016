#!/bin/sh
# The same sources give the same binary, byte for byte: builds the program again from a
# copy of the sources in another directory, with new file times, through the same CMake
# preset, and compares the result with the binary already built; then installs both, as
# the package has them, stripped, and compares those.
#
#   sh tests/reproducible.sh SOURCE_DIR PRESET BUILT_BINARY
set -eu

source=$1
preset=$2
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
quietly cmake --preset "$preset" -S "$copy" -DBUILD_TESTING=OFF
quietly cmake --build "$copy/build/$preset" --target print-token

again="$copy/build/$preset/$(basename "$built")"
cmp "$built" "$again" || { echo "$built and its rebuild in $copy differ" >&2; exit 1; }

# The installs in turn, so that they happen at different times too.
installed() {
    quietly cmake --install "$1" --prefix "$2"
    find "$2" -type f -name "$(basename "$built")"
}
first=$(installed "$(dirname "$built")" "$work/installed")
sleep 1
second=$(installed "$copy/build/$preset" "$work/installed-again")
cmp "$first" "$second" || { echo "the installed binaries differ" >&2; exit 1; }
echo "$(basename "$built"): identical when built again in $copy, and when installed"
