#!/bin/sh
# The build keeps the Linux program's branch protection (src/CMakeLists.txt): the check after
# the link (cmake/branch-protection.cmake) passes the program as linked and fails, removing
# it, on a copy that has lost its mark, and on x86-64 on one entered past its endbr64; and a
# link of an input built without branch protection (unmarked_input, which the build leaves
# out) fails, naming the mark that it lacks, rather than drop the mark from the image.
#
#   sh tests/branch_protection.sh BUILD_DIR READELF OBJDUMP OBJCOPY PROGRAM MARK
set -eu

build_dir=$1 readelf=$2 objdump=$3 objcopy=$4 program=$5 mark=$6
check="$(dirname "$0")/../cmake/branch-protection.cmake"
. "$(dirname "$0")/scratch.sh"

entry=$("$readelf" -hW "$program" | sed -n 's/^ *Entry point address: *//p')
# Each case: its name, what becomes of the program's copy (objcopy's options, or none), and
# the check's fault, or none where it passes.
while IFS='|' read -r name change fault; do
    [ -n "$name" ] || continue
    case=$name
    copy="$work/$name"
    cp "$program" "$copy"
    # $change is objcopy's words, split on purpose.
    # shellcheck disable=SC2086
    [ "$change" = none ] || "$objcopy" $change "$copy"
    if cmake "-DREADELF=$readelf" "-DOBJDUMP=$objdump" "-DBINARY=$copy" "-DMARK=$mark" \
        -P "$check" > "$work/$name.log" 2>&1; then
        [ "$fault" = none ] || wrong "the check passed it"
    elif [ "$fault" = none ]; then
        wrong "the check failed it: $(cat "$work/$name.log")"
    else
        grep -q "$fault" "$work/$name.log" ||
            wrong "not '$fault': $(cat "$work/$name.log")"
        [ ! -e "$copy" ] || wrong "the check left the binary in place"
    fi
done <<EOF
as-linked|none|none
without-its-note|--remove-section .note.gnu.property|no '$mark' in its properties
$(case $mark in *IBT*) echo "entered-past-endbr64|--set-start $((entry + 4))|without endbr64 at" ;; esac)
EOF

case=unmarked-input
if cmake --build "$build_dir" --target unmarked_input > "$work/link.log" 2>&1; then
    wrong "it linked, without branch protection"
else
    # The linker names the input and the first feature of the mark, each linker in its own
    # words (GNU ld: "BTI turned on by -z force-bti when all inputs do not have BTI",
    # "missing IBT and SHSTK properties"; lld: "does not have ..._FEATURE_1_IBT property").
    lacks=$(echo "$mark" | sed 's/.*feature: \([A-Z]*\).*/\1/')
    grep -q "unmarked_input\.cpp\.o: .*$lacks" "$work/link.log" ||
        wrong "its link failed otherwise: $(tail -n 20 "$work/link.log")"
fi
[ "$status" -ne 0 ] || echo "the check keeps '$mark', and an unmarked input fails to link"
exit "$status"
