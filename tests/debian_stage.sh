#!/bin/sh
# Another Debian release's toolchains, in a minimal system of that release beside this
# one (debootstrap --variant=minbase CODENAME, as root): a clone of this tree's commit,
# the packages that its tests need installed by its install step, every tree of the table
# of targets built, each tree's process table run, and the release test, which makes the
# release with that release's toolchains and again from its source archive, byte for
# byte. The system is kept in CACHE_DIR/CODENAME between runs, its downloaded packages in
# its own apt cache, and brought up to date; the clone is new each time, and its build
# trees (some 3 GB) are removed at the end, the steps' logs kept in LOG_DIR. One run at a
# time uses it: another waits for it. What it checks is the commit: uncommitted changes
# are not in its clone. Not root: nothing is run, and the status is 77 (skipped).
#
#   sh tests/debian_stage.sh SOURCE_DIR CODENAME CACHE_DIR LOG_DIR
set -eu

source=$(cd "$1" && pwd)
codename=$2
cache=$3
mkdir -p "$4"
logs=$(cd "$4" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "debian-stage: $codename: debootstrap and chroot need root: not run"
    exit 77
fi
if [ -n "$(git -C "$source" status --porcelain --untracked-files=no)" ]; then
    echo "debian-stage: $codename: the tree's uncommitted changes are not in the clone"
fi
mkdir -p "$cache"
exec 9> "$cache/$codename.lock"
flock 9

chroot_root="$cache/$codename"
# shellcheck source=tests/chroot.sh
. "$source/tests/chroot.sh"
trap 'chroot_undo; rm -rf "$chroot_root/root/print-token"' EXIT
trap 'exit 1' INT TERM
# seconds SINCE: the seconds since SINCE (date +%s).
seconds() { echo $(($(date +%s) - $1)); }

# A system that debootstrap did not finish is made again; never one that has anything
# mounted in it (a /dev bound into it would be emptied with it).
if [ ! -f "$chroot_root/.made" ]; then
    if grep -q " $chroot_root/" /proc/mounts; then
        echo "debian-stage: $codename: $chroot_root is unfinished and has mounts in it" >&2
        exit 1
    fi
    started=$(date +%s)
    rm -rf "$chroot_root"
    chroot_make "$codename" "$logs/debootstrap.log"
    touch "$chroot_root/.made"
    echo "debian-stage: $codename: debootstrap: $(seconds "$started") s"
fi
chroot_mount
rm -rf "$chroot_root/root/print-token" "$chroot_root/root/print-token.bundle"
git -C "$source" bundle create -q "$chroot_root/root/print-token.bundle" HEAD

# step NAME COMMAND: COMMAND run in the system, in the clone once there is one; its output
# in LOG_DIR/NAME.log, shown in its last lines where it fails.
step() {
    started=$(date +%s)
    code=0
    chroot_run "cd /root/print-token 2>/dev/null || cd /root; $2" > "$logs/$1.log" 2>&1 ||
        code=$?
    echo "debian-stage: $codename: $1: status $code, $(seconds "$started") s"
    [ "$code" -eq 0 ] || { tail -n 40 "$logs/$1.log"; return "$code"; }
}
step update "apt-get update -q && apt-get upgrade -y -q && apt-get install -y -q git make"
step clone "git clone -q /root/print-token.bundle /root/print-token"
step install "sh tests/install-deps.sh test"
step build "make build"
# Each tree's process table, in one CTest run over the trees, with the tests that they
# need first (the Wine prefixes); then the release test. The trees are those of the
# system's own release, named by the table as it reads it there: a later release builds
# machines that this system leaves out (loong64 on Debian 12).
status=0
step process 'printf "subdirs(%s)\n" "$(sh packaging/targets.sh preset | tr "\n" " ")" \
        > build/CTestTestfile.cmake &&
    ctest --test-dir build --output-on-failure --timeout 600 -j$(nproc) -R "/process\$"' ||
    status=1
step release 'sh tests/release.sh /root/print-token \
    $(sh packaging/targets.sh preset role=release | sed "s|^|/root/print-token/build/|")' ||
    status=1
exit "$status"
