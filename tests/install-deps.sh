#!/bin/sh
# Installs the Debian packages that a make target needs, and any more named on its command
# line, when any is missing: as root through apt-get, saying what it installs; otherwise it
# names them and stops.
#
#   sh tests/install-deps.sh [--log FILE] run|dist|test [PACKAGE...]
#   sh tests/install-deps.sh list run|dist|test      the packages it names, one a line
#
# run: building the Linux program alone: the host row's packages of the table of targets
# (cmake/targets.tsv), the compiler, the binutils that link and strip it and the kernel's
# headers it calls the system with;
# dist: what goes into the release's bytes, which the buildinfo names with their versions:
# each release row's compilers, the headers and stubs that its binary is built with, clang,
# lld and LLVM's tools, which build, link and strip the exes, Debian's python3, which
# writes the source archive, the container image, the manifests and the SBOM, git, which
# lists a clone's files for the source archive, and the archive and package writers: among
# them dpkg-buildpackage and debhelper, which build the Debian packages from the Debian
# source package, with the programs that debhelper runs (file, dh_strip_nondeterminism),
# and build-essential, which dpkg-buildpackage requires of every build;
# test: building and testing every row of the table and the lint: each row's packages (the
# cross compilers, and what runs their programs here: Wine, qemu-user; the arm64 Wine is
# fetched into the build tree by tests/wine_arm64.sh, not installed), GoogleTest, the
# tools that check the packages, osslsigncode and minisign, which sign a release (a
# signed release is made again from its published signatures without them), openssl,
# which makes the signing tests' certificates (dpkg-dev, whose dpkg-buildflags gives
# Debian's build flags, is the release's already), and debootstrap, which makes the system
# of each other Debian release for its stage (tests/debian_stage.sh).
#
# With --log, apt's messages go to FILE, and are shown only when the install fails. Another
# apt or dpkg may hold apt's lock (on a fresh system unattended-upgrades starts within
# minutes of the first boot): the install waits for it, saying so on standard error, for
# up to APT_LOCK_WAIT seconds (600 unless it is set), and then gives up.
set -eu
here=$(dirname "$0")

list=no log=""
case ${1:-} in
list)
    list=yes
    shift
    ;;
--log)
    log=$2
    : > "$log"
    shift 2
    ;;
esac

# row_packages COLUMNS [COLUMN=VALUE...]: the packages in the COLUMNS (separated by commas)
# of the table's rows that match.
row_packages() {
    sh "$here/../packaging/targets.sh" "$@" | tr ',\t' '\n\n' | grep -vx -- - | sort -u
}
# The Linux program needs the compiler alone: it links no C library.
run_packages="cmake make $(row_packages builds preset=host)"
case ${1:-} in
dist | test)
    # The LLVM release whose packages are named below, and the libstdc++ headers of the
    # table, the running Debian release's (cmake/debian-releases.tsv): a system that it
    # has no row of is refused here.
    llvm=$(sh "$here/../packaging/debian_release.sh" llvm)
    dist_packages="$run_packages $(row_packages builds,headers,sdk,links role=release)
        clang-$llvm lld-$llvm llvm-$llvm python3 git dpkg tar gzip zip rpm
        dpkg-dev debhelper dh-strip-nondeterminism file build-essential"
    ;;
esac
case ${1:-} in
run) packages=$run_packages ;;
dist) packages=$dist_packages ;;
test)
    packages="$dist_packages $(row_packages builds,runs) libgtest-dev googletest strace
        clang-tidy-$llvm clang-format-$llvm cppcheck unzip lintian autopkgtest rpmlint skopeo
        minisign osslsigncode openssl python3-jsonschema python3-yaml debootstrap"
    ;;
*)
    echo "usage: install-deps.sh [list | --log FILE] run|dist|test [PACKAGE...]" >&2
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

. "$(dirname "$0")/scratch.sh"
# apt's messages: to the log, or where this script's own go.
if [ -n "$log" ]; then
    exec 3>> "$log"
else
    exec 3>&1
fi
# Shown in full when the install fails, wherever they went.
failed() {
    if [ -n "$log" ]; then
        cat "$log" >&2
    fi
    echo "install-deps.sh: $*" >&2
    exit 1
}

# apt_get ARGUMENT...: apt-get, again while another apt or dpkg holds its lock, a few
# seconds apart, until APT_LOCK_WAIT seconds have passed. apt's own words tell the lock
# apart from any other failure: it is run in the C locale.
lock_wait=${APT_LOCK_WAIT:-600}
apt_get() {
    waited=0
    while :; do
        {
            apt_status=0
            LC_ALL=C DEBIAN_FRONTEND=noninteractive apt-get "$@" 2>&1 || apt_status=$?
            echo "$apt_status" > "$work/status"
        } | tee "$work/apt" >&3
        [ "$(cat "$work/status")" -ne 0 ] || return 0
        holder=$(sed -n 's/^E: Could not get lock \(.*\)$/\1/p' "$work/apt" | head -n 1)
        [ -n "$holder" ] || failed "apt-get $1 failed"
        [ "$waited" -lt "$lock_wait" ] ||
            failed "apt's lock was still held after $lock_wait seconds: $holder"
        echo "install-deps.sh: waiting for apt's lock (for up to $lock_wait seconds," \
            "$waited so far): $holder" >&2
        sleep 5
        waited=$((waited + 5))
    done
}

echo "Installing the Debian packages that are needed:$missing" >&3
# Packages of another architecture (NAME:ARCH) need that architecture enabled first; a
# package named with the build machine's own is one of its own.
native=$(dpkg --print-architecture)
for package in $missing; do
    case $package in
    *:*)
        architecture=${package#*:}
        [ "$architecture" = "$native" ] ||
            dpkg --print-foreign-architectures | grep -qx "$architecture" ||
            dpkg --add-architecture "$architecture"
        ;;
    esac
done
apt_get update -q
apt_get install -y -q --no-install-recommends $missing
