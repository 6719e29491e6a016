#!/bin/sh
# The Linux program as packagers build it, beside the release build's toolchain (gcc and
# GNU ld) and the host-clang tree's (clang and lld): each build from the unpacked source
# archive (packaging/source_archive.py, of the tree as it is), of the program alone
# (BUILD_TESTING=OFF), installed with DESTDIR as a package's build installs it.
#
#   sh tests/toolchains.sh toolchains|distribution-flags SOURCE_DIR RELEASE_PROGRAM RUNTIME_PROTECTIONS
#
# toolchains, each a Release build:
#  - gcc, with -fno-pie as a compiler built without making PIEs by default compiles;
#  - gcc, with the assembler told to leave GOT loads as they are, so that the linker relaxes
#    none of them away;
#  - clang with GNU ld.
# distribution-flags, each with CMAKE_BUILD_TYPE=None and the distribution's flags:
#  - Debian 12's, from dpkg-buildflags with every hardening feature (hardening=+all), its
#    CPPFLAGS appended to CFLAGS and CXXFLAGS, as debhelper's CMake build does (CMake reads
#    no CPPFLAGS);
#  - Debian 13's, for amd64 and for arm64 (cross-compiled, and run under its row's runner),
#    as its dpkg-buildflags gives them with hardening=+all, written out below: Debian 12's
#    with stack-clash protection and the machine's branch protection (-fcf-protection,
#    -mbranch-protection=standard), its CPPFLAGS appended likewise;
#  - Fedora 41's, for x86_64 and for aarch64 (cross-compiled, and run under its row's
#    runner), as redhat-rpm-config sets them for GCC, written out below but for the GCC
#    `-specs=` files that exist only on Fedora: redhat-hardened-cc1 and redhat-hardened-ld
#    (which add -fPIE and -pie: the build compiles with -fPIE and links with -static-pie
#    itself), redhat-annobin-cc1 (the annobin plugin), redhat-hardened-ld-errors (the
#    linker's warnings of an executable stack and of segments both writable and executable
#    made errors: the hardening test reads the binary for both) and redhat-package-notes
#    (a linker script for a note that names the Fedora package).
# Each links (the link fails on any relocation left), and, installed, names no interpreter
# and holds no relocation, prints the line, gives the release program's very report on a
# full disk, and with the backtrace a frame of main, with status 101; the stack protector
# still guards its code, the x86-64 and arm64 programs keep the mark of their branch
# protection, and on x86-64 the guard is set at its write, a different one in each run
# (RUNTIME_PROTECTIONS, on the built program, whose symbols it reads).
set -eu

set_of=$1
source=$(cd "$2" && pwd)
release_program=$3
runtime_protections=$4
. "$(dirname "$0")/scratch.sh"
llvm=$(sh "$source/packaging/debian_release.sh" llvm)

ALLOW_DIRTY=yes /usr/bin/python3 "$source/packaging/source_archive.py" "$source" 1.0.0 0 "$work"
tar -xzf "$work/print-token-1.0.0.tar.gz" -C "$work"
unpacked="$work/print-token-1.0.0"

# The release program's report on a full disk, which every build's must be.
case=release-program
"$release_program" > /dev/full 2> "$work/report" && wrong "the release program printed to a full disk"

# build CASE PRESET BUILD_TYPE CC CXX CXXFLAGS LDFLAGS: the program for the table's row
# PRESET (its toolchain file, its runner), in $work/CASE, and its checks. CC and CXX empty:
# the row's compilers.
build() {
    case=$1 preset=$2 build_type=$3 cc=$4 cxx=$5 cxxflags=$6 ldflags=$7
    tab=$(printf '\t')
    IFS=$tab read -r toolchain runner triple processor <<EOF
$(sh "$source/packaging/targets.sh" toolchain,runner,triple,processor "preset=$preset")
EOF
    set -- -DCMAKE_BUILD_TYPE="$build_type" -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr
    objdump=objdump
    [ "$runner" != - ] || runner=""
    if [ "$toolchain" != - ]; then
        set -- "$@" "-DCMAKE_TOOLCHAIN_FILE=$unpacked/cmake/$toolchain" "-DPRINT_TOKEN_TARGET=$preset"
        objdump=$triple-objdump
    fi
    tree="$work/$case"
    if ! env ${cc:+CC=$cc} ${cxx:+CXX=$cxx} CFLAGS="$cxxflags" CXXFLAGS="$cxxflags" \
        LDFLAGS="$ldflags" cmake -S "$unpacked" -B "$tree" "$@" > "$tree.log" 2>&1 ||
        ! cmake --build "$tree" >> "$tree.log" 2>&1 ||
        ! DESTDIR="$tree-installed" cmake --install "$tree" >> "$tree.log" 2>&1; then
        tail -n 20 "$tree.log" >&2
        wrong "the program did not build and install"
        return
    fi
    program="$tree-installed/usr/bin/print-token"
    if readelf -lW "$program" | grep -q ' INTERP '; then
        wrong "the program names an interpreter"
    fi
    readelf -rW "$program" | grep -q '^There are no relocations in this file\.$' ||
        wrong "the program holds relocations"
    case $processor in
    x86_64) mark="x86 feature: IBT, SHSTK" ;;
    aarch64) mark="AArch64 feature: BTI, PAC" ;;
    *) mark="" ;;
    esac
    # The link's own check of the mark (cmake/branch-protection.cmake), on a copy of the
    # installed program, which it removes where it fails.
    if [ -n "$mark" ]; then
        cp "$program" "$tree.marked"
        cmake -DREADELF=readelf "-DOBJDUMP=$objdump" "-DBINARY=$tree.marked" "-DMARK=$mark" \
            -P "$unpacked/cmake/branch-protection.cmake" > "$tree.marked.log" 2>&1 ||
            wrong "the program does not hold to '$mark': $(cat "$tree.marked.log")"
    fi
    # $runner is the runner's words, split on purpose.
    # shellcheck disable=SC2086
    [ "$($runner "$program")" = 58d ] || wrong "the program did not print the line"
    code=0
    # shellcheck disable=SC2086
    $runner "$program" > /dev/full 2> "$tree.report" || code=$?
    [ "$code" -eq 101 ] || wrong "status $code on a full disk"
    cmp -s "$work/report" "$tree.report" ||
        wrong "this report on a full disk, not the release program's: $(cat "$tree.report")"
    code=0
    # shellcheck disable=SC2086
    PRINT_TOKEN_BACKTRACE=1 $runner "$program" > /dev/full 2> "$tree.backtrace" || code=$?
    if [ "$code" -ne 101 ] ||
        ! grep -q '^ *[0-9]*: print-token+0x[0-9a-f]* main$' "$tree.backtrace"; then
        wrong "status $code and this backtrace on a full disk: $(cat "$tree.backtrace")"
    fi
    "$objdump" -d --no-show-raw-insn "$tree/print-token" |
        grep -Eq '[[:space:]](call|bl)[[:space:]].*<__stack_chk_fail>' ||
        wrong "no code of the program calls __stack_chk_fail"
    if [ -z "$runner" ]; then
        "$runtime_protections" "$tree/print-token" > "$tree.protections" 2>&1 ||
            wrong "$(cat "$tree.protections")"
    fi
}

case $set_of in
toolchains)
    build no-default-pie host Release gcc g++ -fno-pie ""
    build no-relaxation host Release gcc g++ -Wa,-mrelax-relocations=no ""
    build clang-gnu-ld host Release "clang-$llvm" "clang++-$llvm" "" ""
    ;;
distribution-flags)
    # dpkg-buildflags maps the folder it is run in to "." in the debug information, as in a
    # package's build.
    debian() {
        (cd "$unpacked" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1")
    }
    build debian host None "" "" "$(debian CXXFLAGS) $(debian CPPFLAGS)" "$(debian LDFLAGS)"
    # The flags as one line each, as the environment carries them.
    line() { echo $*; }
    debian13="-g -O2 -ffile-prefix-map=$unpacked=. -fstack-protector-strong
        -fstack-clash-protection -Wformat -Werror=format-security"
    debian13_cppflags="-Wdate-time -D_FORTIFY_SOURCE=2"
    debian13_ldflags="-Wl,-z,relro -Wl,-z,now"
    build debian13-amd64 host None "" "" \
        "$(line $debian13 -fcf-protection $debian13_cppflags)" "$debian13_ldflags"
    build debian13-arm64 linux-arm64 None "" "" \
        "$(line $debian13 -mbranch-protection=standard $debian13_cppflags)" "$debian13_ldflags"
    fedora="-O2 -flto=auto -ffat-lto-objects -fexceptions -g -grecord-gcc-switches -pipe -Wall
        -Werror=format-security -Wp,-U_FORTIFY_SOURCE,-D_FORTIFY_SOURCE=3
        -Wp,-D_GLIBCXX_ASSERTIONS -fstack-protector-strong"
    fedora_x86_64="-m64 -march=x86-64 -mtune=generic -fasynchronous-unwind-tables
        -fstack-clash-protection -fcf-protection -mtls-dialect=gnu2 -fno-omit-frame-pointer
        -mno-omit-leaf-frame-pointer"
    fedora_aarch64="-mbranch-protection=standard -fasynchronous-unwind-tables
        -fstack-clash-protection -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer"
    fedora_ldflags="-Wl,-z,relro -Wl,--as-needed -Wl,-z,pack-relative-relocs -Wl,-z,now
        -Wl,--build-id=sha1"
    build fedora-x86_64 host None "" "" "$(line $fedora $fedora_x86_64)" "$(line $fedora_ldflags)"
    build fedora-aarch64 linux-arm64 None "" "" "$(line $fedora $fedora_aarch64)" \
        "$(line $fedora_ldflags)"
    # The release's own build, by its preset as make dist configures it, with Fedora's flags
    # exported as rpmbuild exports them: it keeps the project's flags, and gives the release
    # program byte for byte.
    case=release-preset
    (cd "$unpacked" && CFLAGS="$(line $fedora $fedora_x86_64)" CXXFLAGS="$(line $fedora $fedora_x86_64)" \
        LDFLAGS="$(line $fedora_ldflags)" cmake --preset host > "$work/$case.log" 2>&1 &&
        cmake --build --preset host --target print-token >> "$work/$case.log" 2>&1) ||
        { tail -n 20 "$work/$case.log" >&2; wrong "the host preset did not build"; }
    cmp -s "$unpacked/build/host/print-token" "$release_program" ||
        wrong "the host preset, with a packager's flags exported, did not build the release program"
    ;;
*)
    echo "usage: toolchains.sh toolchains|distribution-flags SOURCE_DIR RELEASE_PROGRAM RUNTIME_PROTECTIONS" >&2
    exit 2
    ;;
esac
[ "$status" -ne 0 ] || echo "$set_of: each built and installed: no interpreter, no relocation," \
    "the stack protector and its guard, the line, and the release program's report"
exit "$status"
