#!/bin/sh
# Installs the Debian packages that a make target needs, and any more named on its command
# line, when any is missing: as root through apt-get, saying what it installs; otherwise it
# names them and stops.
#
#   sh tests/install-deps.sh run|test [PACKAGE...]
#   sh tests/install-deps.sh list run|test      the packages it names, one a line
#
# run: building the Linux program alone: the host row's packages of the table of targets
# (cmake/targets.tsv), the compiler, the binutils that link and strip it and the kernel's
# headers it calls the system with;
# test: building and testing every row of the table and the lint: each row's packages (the
# cross compilers, and what runs their programs here: Wine, qemu-user; the arm64 Wine is
# fetched into the build tree by tests/wine_arm64.sh, not installed), and what every
# Windows build and the tests share (clang, lld and LLVM's tools, GoogleTest, the
# packagers' tools).
set -eu
here=$(dirname "$0")

# The LLVM release whose packages are named below, as cmake/llvm-version gives it.
llvm=$(sed -n 's/^\([0-9][0-9]*\)$/\1/p' "$here/../cmake/llvm-version")

list=no
if [ "${1:-}" = list ]; then
    list=yes
    shift
fi

# row_packages [COLUMN=VALUE...]: the packages of the table's rows that match.
row_packages() {
    sh "$here/../packaging/targets.sh" packages "$@" | tr ',' '\n' | grep -vx -- - | sort -u
}
# The Linux program needs the compiler alone: it links no C library.
run_packages="cmake make $(row_packages preset=host)"
case ${1:-} in
run) packages=$run_packages ;;
test)
    packages="$run_packages $(row_packages) libgtest-dev googletest strace
        clang-tidy-$llvm clang-format-$llvm cppcheck zip unzip lintian lld-$llvm clang-$llvm
        llvm-$llvm python3
        rpm rpmlint skopeo minisign osslsigncode python3-jsonschema python3-yaml"
    ;;
*)
    echo "usage: install-deps.sh run|test [PACKAGE...]" >&2
    exit 2
    ;;
esac
shift
# Each once, in the order named.
packages=$(printf '%s\n' $packages "$@" | awk '!named[$0]++')
if [ "$list" = yes ]; then
    printf '%s\n' $packages
    exit 0
fi

missing=""
for package in $packages; do
    if ! dpkg-query -W -f '${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
        missing="$missing $package"
    fi
done
[ -n "$missing" ] || exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "These Debian packages are needed and not installed:$missing" >&2
    echo "Install them as root (wine32 comes from the i386 architecture:" \
        "dpkg --add-architecture i386, then apt-get update), then try again." >&2
    exit 1
fi

echo "Installing the Debian packages that are needed:$missing"
# Packages of another architecture (NAME:ARCH) need that architecture enabled first.
for package in $missing; do
    case $package in
    *:*)
        architecture=${package#*:}
        dpkg --print-foreign-architectures | grep -qx "$architecture" ||
            dpkg --add-architecture "$architecture"
        ;;
    esac
done
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
