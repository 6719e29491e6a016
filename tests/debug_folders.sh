#!/bin/sh
# The debug file names the C++ and the system's headers by the folders that Debian's
# cross compiler for the machine and the machine's own compiler are both named by, and
# holds no .comment naming the compiler's package version, so that either compiler gives
# the same debug file and build ID: it names headers under /usr/include, and none in a
# folder of the cross compiler's (/usr/TRIPLE/, /usr/lib/gcc-cross/) or in the machine's
# own multiarch folder (/usr/include/MULTIARCH/).
#
#   sh tests/debug_folders.sh READELF DEBUG_FILE TRIPLE MULTIARCH
set -eu

readelf=$1 debug_file=$2 triple=$3 multiarch=$4
lines=$(LC_ALL=C "$readelf" --debug-dump=line "$debug_file" 2>/dev/null)
case $lines in
*/usr/include*) ;;
*) echo "$debug_file names no header under /usr/include" >&2; exit 1 ;;
esac
if echo "$lines" | grep -E "/usr/$triple/|/usr/lib/gcc-cross/|/usr/include/$multiarch(/|$)" >&2; then
    echo "$debug_file names a header folder of one of the compilers alone (above)" >&2
    exit 1
fi
if LC_ALL=C "$readelf" -S -W "$debug_file" | grep -q ' \.comment '; then
    echo "$debug_file has a .comment, which names the compiler's package version" >&2
    exit 1
fi
echo "$debug_file: its headers named as every Debian compiler of the machine names them"
