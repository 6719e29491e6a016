#!/bin/sh
# A machine's own table of error texts, for a machine that numbers the error codes otherwise
# than most Linux machines (cmake/targets.tsv's errors): it holds exactly the texts of
# src/linux/error_texts.txt, each under the number that the machine's kernel headers give
# the same code, read through the machine's compiler. The texts are written once; a text
# changed in one table and not the other, or a code put under another's number, fails.
#
#   sh tests/error_texts.sh CXX TABLE
set -eu

cxx=$1
table=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# numbers HEADER: each code's name and number, as HEADER defines them for the machine.
numbers() {
    printf '#include <%s>\n' "$1" | "$cxx" -E -dM -x c++ - |
        awk '$1 == "#define" && $2 ~ /^E[A-Z0-9]+$/ && $3 ~ /^[0-9]+$/ { print $2, $3 }'
}
numbers asm-generic/errno.h > "$work/common"
numbers linux/errno.h > "$work/machine"

# The common table's texts under the machine's numbers, by the codes' names.
awk -F '\t' '
    FILENAME == ARGV[1] { split($0, pair, " "); names[pair[2]] = names[pair[2]] " " pair[1]; next }
    FILENAME == ARGV[2] { split($0, pair, " "); number[pair[1]] = pair[2]; next }
    /^[0-9]+\t/ {
        count = split(names[$1], name, " ")
        if (count == 0) { print "no code is numbered " $1 > "/dev/stderr"; exit 1 }
        for (i = 1; i <= count; ++i) { print number[name[i]] "\t" $2 }
    }' "$work/common" "$work/machine" "$(dirname "$0")/../src/linux/error_texts.txt" |
    sort -n | uniq > "$work/expected"
grep '^[0-9]' "$table" > "$work/table"
if ! diff -u "$work/expected" "$work/table" >&2; then
    echo "$table (+) is not error_texts.txt's texts under the machine's numbers (-)" >&2
    exit 1
fi
echo "$(basename "$table"): error_texts.txt's $(wc -l < "$work/table") texts under the machine's numbers"
