#!/bin/sh
# The same sources give the same binary, byte for byte: builds the program again from a
# copy of the sources in another directory, with new file times, through the same CMake
# preset, and compares the result with the binary already built.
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

cmake --preset "$preset" -S "$copy" -DBUILD_TESTING=OFF > "$work/configure.log" ||
    { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$copy/build/$preset" --target print-token > "$work/build.log" ||
    { cat "$work/build.log" >&2; exit 1; }

again="$copy/build/$preset/$(basename "$built")"
if ! cmp "$built" "$again"; then
    echo "$built and its rebuild in another directory differ" >&2
    exit 1
fi
echo "$(basename "$built"): identical when built again in $copy"
