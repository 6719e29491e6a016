#!/bin/sh
# Reads a built binary and fails when a hardening it should carry is missing.
#
#   sh tests/hardening.sh elf READELF OBJDUMP BINARY [IMAGE]
#       a static PIE (loaded at a random address; with IMAGE exec, for a machine that can
#       have no static PIE, a static image at a fixed address) with no C library's start-up
#       code in it
#       and no relocation at all, for it has no loader to apply one; no segment both
#       writable and executable, a stack that is not executable, a build ID. No RELRO:
#       with nothing relocated it would protect nothing. The mappings and the stack
#       guard, set and different from run to run, are checked on the running program too
#       (runtime_protections.cpp). No _FORTIFY_SOURCE, for the reason CMakeLists.txt
#       gives. On arm64 marked for branch target identification and return-address
#       signing (BTI, PAC); on x86-64 for indirect-branch tracking and the shadow stack
#       (IBT, SHSTK), entered at an endbr64. On LoongArch no vector instruction, which
#       not every processor has.
#   sh tests/hardening.sh pe OBJDUMP PDBUTIL EXE VERSION
#       a console exe that imports KERNEL32.dll alone, with no TLS directory (so no TLS
#       callback runs before main) and no static constructor; no section both writable and
#       executable, and no section that nothing reads; ASLR and DEP, and the relocations
#       that ASLR needs kept; a high-entropy address space on x64 and arm64, CET
#       shadow-stack compatibility on x64, NO_SEH on i686 (it registers no exception
#       handler, which with no table of safe handlers is what the safe-SEH rule asks), and
#       x18 never written on arm64; a load configuration whose security cookie starts at
#       the documented default, which the loader replaces, and __fastfail when a cookie
#       check fails; Control Flow Guard as the loader and an analyzer read it (GUARD_CF,
#       the load configuration's flags with CF_INSTRUMENTED, the pointer through which
#       instrumented code calls the system's check, a table of the functions that an
#       indirect call may reach, with the entry point among them); a time stamp, the same
#       in the header and in every debug directory entry, and a CodeView record that names
#       the PDB beside the exe, print-token.pdb, by its GUID and age; Windows 7 (on arm64,
#       10, as 6.2) as its operating-system and subsystem versions; version information of
#       VERSION (major.minor.patch); a manifest that names the exe's own machine, runs it
#       asInvoker and names the Windows versions it supports. The headers and resources
#       are read by tests/pe_facts.py, since GNU binutils 2.40 reads no arm64 PE, and the
#       functions' names from the PDB with PDBUTIL (the exe has no symbol table).
#
# Both: stack protection in the program's own code, read from the machine code: the
# report's number formatters, which hold their digits in arrays, call __stack_chk_fail
# when their canary is overwritten (the program defines that function whatever it is
# compiled with, so its presence alone shows nothing).
set -eu

missing() {
    echo "missing: $1" >&2
    status=1
}
# has PATTERN FILE WHAT: FILE holds a line matching the extended regular expression.
has() { grep -Eq -- "$1" "$2" || missing "$3"; }

. "$(dirname "$0")/scratch.sh"

# stack_protected DISASSEMBLY: the report's number formatters call __stack_chk_fail (call
# on x86, bl on arm64 and POWER, jal on riscv64 and MIPS, brasl on s390x), in the
# disassembly of the binary with its functions named, as objdump shows a symbol table
# ("ADDRESS <NAME>:", and "<NAME>" after a call of it; the name with its parameters or
# without).
stack_protected() {
    awk '
        /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name) }
        /\t(call[lq]?|bl|jal|brasl)[ \t].*<__stack_chk_fail>/ { print name }' "$1" | sort -u > "$work/protected"
    for function in Report::append_decimal Report::append_hex; do
        grep -Eq "^$function(\(|\$)" "$work/protected" || missing "stack protection in $function"
    done
}

# branch_protection MARK: the ELF binary ($binary, read by $readelf and $objdump) holds to
# its branch protection, as the link checks it.
branch_protection() {
    cp "$binary" "$work/marked"
    cmake "-DREADELF=$readelf" "-DOBJDUMP=$objdump" "-DBINARY=$work/marked" "-DMARK=$1" \
        -P "$(dirname "$0")/../cmake/branch-protection.cmake" > "$work/marked.log" 2>&1 ||
        missing "its branch protection, '$1': $(cat "$work/marked.log")"
}

case $1 in
elf)
    readelf=$2 objdump=$3 binary=$4 image=${5:-pie}
    "$readelf" -hlWdnr "$binary" > "$work/headers"
    "$readelf" -sW "$binary" > "$work/symbols"
    if [ "$image" = exec ]; then
        has '^ *Type: +EXEC ' "$work/headers" "a static image at a fixed address (ELF type EXEC)"
    else
        has '^ *Type: +DYN ' "$work/headers" "position-independent executable (ELF type DYN)"
        # GNU readelf writes "(FLAGS_1) Flags: PIE", LLVM's "(FLAGS_1) PIE".
        has '\(FLAGS_1\).* PIE' "$work/headers" "the PIE flag"
    fi
    if grep -Eq '^ *INTERP |\(NEEDED\)' "$work/headers"; then
        missing "static linking (the binary names an interpreter or a shared library)"
    fi
    has '^There are no relocations in this file\.$' "$work/headers" \
        "no relocations (nothing would apply them)"
    # A C library's start-up code: glibc's, musl's.
    if grep -Eq ' (__libc_start_main|__libc_start_call_main|_start_c|__init_libc)$' \
        "$work/symbols"; then
        missing "start-up code of the program's own (a C library's is linked in)"
    fi
    # The segments' flags are the last fields but the alignment.
    if grep -Eq '^ *LOAD( +[^ ]+){5} +RWE +0x' "$work/headers"; then
        missing "no segment both writable and executable"
    fi
    has '^ *GNU_STACK( +[^ ]+){5} +RW +0x' "$work/headers" "a non-executable stack"
    has 'Build ID: [0-9a-f]+$' "$work/headers" "a build ID"

    "$objdump" -dC --no-show-raw-insn "$binary" > "$work/disassembly"
    stack_protected "$work/disassembly"
    # Branch protection, as the property note marks it for the loader and the checkers;
    # and what a machine's processors may lack.
    case $(sed -n 's/^ *Machine: *//p' "$work/headers") in
    # The check after the link (cmake/branch-protection.cmake), on a copy, which it removes
    # where it fails: the mark, and on x86-64 an endbr64 where the kernel enters and at
    # every target of an indirect branch.
    AArch64) branch_protection "AArch64 feature: BTI, PAC" ;;
    *X86-64) branch_protection "x86 feature: IBT, SHSTK" ;;
    LoongArch)
        # No vector instruction (LSX's v..., LASX's xv...), which GCC 14's default target
        # (la64v1.0) lets it write: a processor without LSX, and qemu 7.2, end the program
        # at its first, and Debian 13's qemu runs them, so only the file shows them
        # (-msimd=none keeps them out).
        if awk -F '\t' '$2 ~ /^x?v/ { found = 1 } END { exit !found }' "$work/disassembly"; then
            missing "no LoongArch vector instruction (LSX, LASX)"
        fi
        ;;
    esac
    ;;
pe)
    objdump=$2 pdbutil=$3 exe=$4 version=$5
    python3 "$(dirname "$0")/pe_facts.py" "$exe" "$pdbutil" > "$work/facts"
    # The code disassembled, each of its functions named from the PDB where it starts and
    # where it is called, as objdump names a symbol table's.
    "$objdump" -d --no-show-raw-insn "$exe" | awk '
        FNR == NR {
            if ($1 == "procedure") { name[$2] = substr($0, length($1 $2 $3) + 4) }
            next
        }
        match($0, /^ *[0-9a-f]+:/) {
            address = substr($0, RSTART, RLENGTH - 1); sub(/^ */, "", address)
            if (address in name) { print address " <" name[address] ">:" }
            if (match($0, /\t(call[lq]?|bl)[ \t]+0x[0-9a-f]+/)) {
                target = substr($0, RSTART, RLENGTH); sub(/.*0x/, "", target)
                if (target in name) { $0 = $0 " <" name[target] ">" }
            }
        }
        { print }' "$work/facts" - > "$work/disassembly"
    has '^relocations kept$' "$work/facts" "the relocations that ASLR needs (they are stripped)"
    has '^subsystem 3$' "$work/facts" "the console subsystem"
    # No C run-time: only the DLL that every Windows has, nothing run before main but the
    # exe's own entry point.
    has '^imports KERNEL32\.dll$' "$work/facts" \
        "imports of KERNEL32.dll alone ($(sed -n 's/^imports //p' "$work/facts"))"
    has '^tls-directory absent$' "$work/facts" "no TLS directory (TLS callbacks run before main)"
    has '^constructors 0$' "$work/facts" "no static constructor (the exe has no C run-time to run one)"
    # No section both writable and executable.
    if grep -q '^section [^ ]* rwx$' "$work/facts"; then
        missing "no section both writable and executable"
    fi
    # No section that nothing reads: the loaded ones are the code, the read-only data, the
    # debug directory, the writable data, the resources and, where the system unwinds the
    # stack from tables (x64, arm64), those tables.
    sed -n 's/^section \([^ ]*\) .*/\1/p' "$work/facts" |
        grep -Evx '\.(text|rdata|buildid|data|pdata|rsrc)' > "$work/unread" &&
        missing "no section that nothing reads ($(tr '\n' ' ' < "$work/unread"))"

    # Control Flow Guard, as the loader and an analyzer read it.
    has '^dll-characteristics .*\<GUARD_CF\>' "$work/facts" "Control Flow Guard (GUARD_CF)"
    has '^guard-flags .*\<CF_INSTRUMENTED\>' "$work/facts" \
        "CF_INSTRUMENTED in the load configuration's guard flags"
    has '^guard-flags .*\<CF_FUNCTION_TABLE_PRESENT\>' "$work/facts" \
        "CF_FUNCTION_TABLE_PRESENT in the load configuration's guard flags"
    has '^guard-check-pointer set$' "$work/facts" \
        "the pointer to the check of an indirect call's target, for the loader to set"
    grep -Eq '^guard-functions ([1-9][0-9]*) \1 entry-point$' "$work/facts" ||
        missing "a table of the functions that an indirect call may reach, in the code, the entry point among them ($(grep '^guard-functions' "$work/facts"))"

    # A time stamp, which symbol servers and crash reports know the exe by beside its size:
    # not zero, and the header's in every debug directory entry.
    stamp=$(sed -n 's/^time-stamp //p' "$work/facts")
    [ "$stamp" != 0x0 ] || missing "a time stamp in the header"
    grep '^debug-time-stamp ' "$work/facts" | grep -vqx "debug-time-stamp $stamp" &&
        missing "the header's time stamp $stamp in every debug directory entry"
    # The PDB that the debug directory names, by its GUID and age.
    has '^codeview \{[0-9A-F-]+\} [0-9]+ print-token\.pdb$' "$work/facts" \
        "a CodeView record naming print-token.pdb"
    [ "$(sed -n 's/^codeview \([^ ]* [^ ]*\) .*/\1/p' "$work/facts")" = \
        "$(sed -n 's/^pdb //p' "$work/facts")" ] ||
        missing "the PDB's GUID and age in the CodeView record"

    has '^dll-characteristics .*\<DYNAMIC_BASE\>' "$work/facts" "ASLR (DYNAMIC_BASE)"
    has '^dll-characteristics .*\<NX_COMPAT\>' "$work/facts" "DEP (NX_COMPAT)"
    # The load configuration's cookie is the stack protector's guard; the loader seeds it
    # only while it holds the documented default (tests/stack_guard_probe shows the seeding).
    has '^load-config [0-9]+$' "$work/facts" "a load configuration"
    # A failed cookie check ends the process through __fastfail where Windows has it:
    # int 0x29 on x86, brk #0xf003 on arm64, in __stack_chk_fail.
    awk '/^[0-9a-f]+ <.*>:$/ { inside = $0 ~ /<_?__stack_chk_fail>:$/ } inside' \
        "$work/disassembly" > "$work/stack_chk_fail"
    case $(sed -n 's/^machine //p' "$work/facts") in
    amd64)
        machine=amd64 default_cookie=0x2b992ddfa232 windows=6.1 fast_fail='int[[:space:]]+\$0x29'
        has '^dll-characteristics .*\<HIGH_ENTROPY_VA\>' "$work/facts" \
            "a high-entropy address space (HIGH_ENTROPY_VA)"
        # The extended DLL characteristics (debug entry 20), bit 0: CET_COMPAT.
        grep -Eq '^debug-entry 20 0x[0-9a-f]*[13579bdf]$' "$work/facts" ||
            missing "CET shadow-stack compatibility (CETCOMPAT)"
        ;;
    i386)
        machine=x86 default_cookie=0xbb40e64e windows=6.1 fast_fail='int[[:space:]]+\$0x29'
        has '^dll-characteristics .*\<NO_SEH\>' "$work/facts" "no exception handlers (NO_SEH)"
        ;;
    arm64)
        machine=arm64 default_cookie=0x2b992ddfa232 windows=6.2 fast_fail='brk[[:space:]]+#0xf003'
        has '^dll-characteristics .*\<HIGH_ENTROPY_VA\>' "$work/facts" \
            "a high-entropy address space (HIGH_ENTROPY_VA)"
        # x18 holds the thread's TEB on Windows arm64: the program may read it, never
        # change it.
        if "$objdump" -d --no-show-raw-insn "$exe" |
            grep -Eq '^ *[0-9a-f]+:[[:space:]]+[a-z0-9.]+[[:space:]]+(x18|w18)\>'; then
            missing "x18 left to the system (an instruction writes it)"
        fi
        ;;
    *)
        missing "a machine of x86, x64 or arm64"
        machine=unknown default_cookie=none windows=none fast_fail=none
        ;;
    esac
    grep -Eq "[[:space:]]$fast_fail" "$work/stack_chk_fail" ||
        missing "__fastfail in __stack_chk_fail"
    has "^security-cookie 0x[0-9a-f]+ $default_cookie\$" "$work/facts" \
        "a security cookie in the load configuration, at the default $default_cookie"
    # The oldest Windows it runs on: 7 (6.1); on arm64, 10, whose loader wants 6.2.
    has "^os-version $windows\$" "$work/facts" "operating-system version $windows"
    has "^subsystem-version $windows\$" "$work/facts" "subsystem version $windows"
    stack_protected "$work/disassembly"

    has "^version-info $version.0 $version.0 $version\$" "$work/facts" \
        "version information $version (file, product, FileVersion)"
    has '^manifest ' "$work/facts" "an application manifest (resource 1 of type 24)"
    has '^manifest .*requestedExecutionLevel level="asInvoker"' "$work/facts" \
        "the manifest's asInvoker execution level"
    has "^manifest .*processorArchitecture=\"$machine\"" "$work/facts" \
        "the exe's own machine, $machine, in its manifest"
    has '^manifest .*supportedOS Id=' "$work/facts" "the manifest's supported Windows versions"
    ;;
*)
    echo "usage: hardening.sh elf|pe ..." >&2
    exit 2
    ;;
esac
exit "$status"
