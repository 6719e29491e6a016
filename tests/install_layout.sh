#!/bin/sh
# cmake --install lays out exactly the files of the release package, and the binary in it
# carries no debug information: on Linux it keeps its symbol table, for the backtrace's
# function names; the Windows exe has no symbols at all, no time stamp, and all the
# hardening that the built exe has.
#
#   sh tests/install_layout.sh elf BUILD_DIR READELF
#   sh tests/install_layout.sh pe BUILD_DIR OBJDUMP
set -eu

format=$1
tree=$2
tool=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$tree" --prefix "$prefix" > "$work/install.log" ||
    { cat "$work/install.log" >&2; exit 1; }

status=0
case $format in
elf)
    binary="$prefix/bin/print-token"
    expected="LICENSE bin/print-token share/doc/print-token/README.md share/man/man1/print-token.1"
    "$tool" -SW "$binary" > "$work/sections"
    grep -q ' \.symtab ' "$work/sections" || { echo "no symbol table in $binary" >&2; status=1; }
    ;;
pe)
    binary="$prefix/print-token.exe"
    expected="LICENSE README.md print-token.exe"
    "$tool" -h "$binary" > "$work/sections"
    "$tool" -t "$binary" | grep -q '^no symbols$' || { echo "symbols left in $binary" >&2; status=1; }
    # Stripping rewrites the header; the time stamp must stay zero, as the link left it.
    TZ=UTC0 "$tool" -p "$binary" | grep -q '^Time/Date[[:space:]]*Thu Jan  1 00:00:00 1970$' ||
        { echo "a time stamp in the PE header of $binary" >&2; status=1; }
    # It keeps all the hardening of the exe it was stripped from: the header's flags, the
    # load configuration and its cookie, the debug directory's CET entry.
    facts="$(dirname "$0")/pe_facts.py"
    python3 "$facts" "$tree/print-token.exe" > "$work/built.facts"
    python3 "$facts" "$binary" > "$work/installed.facts"
    diff -u "$work/built.facts" "$work/installed.facts" >&2 ||
        { echo "the installed exe's hardening (+) differs from the built one's (-)" >&2; status=1; }
    ;;
esac
if grep -q ' \.debug' "$work/sections"; then
    echo "debug information left in $binary" >&2
    status=1
fi

installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
if [ "$installed" != "$expected " ]; then
    echo "installed: $installed" >&2
    echo "expected:  $expected" >&2
    status=1
fi
exit "$status"
