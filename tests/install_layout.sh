#!/bin/sh
# cmake --install lays out exactly the files of the release package, and the binary in it
# carries no debug information and no symbols (the backtrace's names are in the image
# itself): the Linux binary keeps its build ID; the Windows exe has no COFF string table
# either (an image should have none), its CheckSum, and all that the built exe has: the
# hardening, the section permissions, the time stamp and the CodeView record that names
# its PDB.
#
#   sh tests/install_layout.sh elf BUILD_DIR READELF
#   sh tests/install_layout.sh pe BUILD_DIR OBJDUMP (unused: the exe is read by pe_facts.py)
set -eu

format=$1
tree=$2
tool=$3
. "$(dirname "$0")/scratch.sh"
prefix="$work/prefix"
cmake --install "$tree" --prefix "$prefix" > "$work/install.log" ||
    { cat "$work/install.log" >&2; exit 1; }

case $format in
elf)
    binary="$prefix/bin/print-token"
    expected="bin/print-token share/doc/print-token/README.md share/licenses/print-token/LICENSE share/man/man1/print-token.1"
    "$tool" -SW "$binary" > "$work/sections"
    if grep -q ' \.symtab ' "$work/sections"; then
        echo "a symbol table left in $binary" >&2
        status=1
    fi
    "$tool" -nW "$binary" | grep -q 'Build ID: [0-9a-f]' ||
        { echo "no build ID in $binary" >&2; status=1; }
    ;;
pe)
    binary="$prefix/print-token.exe"
    expected="LICENSE README.md print-token.exe"
    facts="$(dirname "$0")/pe_facts.py"
    python3 "$facts" "$tree/print-token.exe" > "$work/built.facts"
    python3 "$facts" "$binary" > "$work/installed.facts"
    # No symbols, no string table and no debug sections; the CheckSum that Windows
    # computes.
    grep -qx 'symbols 0' "$work/installed.facts" || { echo "symbols left in $binary" >&2; status=1; }
    grep -qx 'string-table absent' "$work/installed.facts" ||
        { echo "a COFF string table left in $binary" >&2; status=1; }
    grep -qx 'debug-sections 0' "$work/installed.facts" ||
        { echo "debug information left in $binary" >&2; status=1; }
    grep -Eqx 'checksum (0x[0-9a-f]+) \1' "$work/installed.facts" ||
        { echo "a CheckSum that is not the file's: $(grep '^checksum' "$work/installed.facts")" >&2; status=1; }
    # It keeps all the rest of the exe it was stripped from: the header's flags and time
    # stamp, the load configuration with its cookie and Control Flow Guard's fields, the
    # debug directory's entries, the resources, and each loaded section's permissions as
    # linked.
    grep -Ev '^(checksum|symbols|string-table|debug-sections) ' "$work/built.facts" > "$work/built.kept"
    grep -Ev '^(checksum|symbols|string-table|debug-sections) ' "$work/installed.facts" \
        > "$work/installed.kept"
    diff -u "$work/built.kept" "$work/installed.kept" >&2 ||
        { echo "the installed exe (+) differs from the built one (-)" >&2; status=1; }
    : > "$work/sections"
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
