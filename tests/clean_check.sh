#!/bin/sh
# What a clean Debian system makes of the project, as a new user and a packager would do
# it: a minimal system made by debootstrap (--variant=minbase CODENAME, the running
# system's release unless another of cmake/debian-releases.tsv is named), in which, as
# root, apt-get install git make, a clone of this tree's commit, the README's two commands
# (make run, which must print the line and nothing else, and make test) and make dist.
# Where the clean system is this machine's release: then make dist again with the exes'
# signatures of a release that this machine signed with Authenticode, by a CA made for the
# check, and both releases must be what this machine makes from the same commit, byte for
# byte. A Debian package that has another version on the two machines changes the
# buildinfo, which names it, and so the SBOM and SHA256SUMS, which hold its sum: those
# three may differ, and only by those versions, which are reported; every other file must
# be the same. Another release's toolchains make other bytes: there the release test of
# its make test shows its release made again from its source archive, byte for byte.
#
# For a release, not for every change: it downloads some 760 MB (Debian 13's system, some
# 1.4 GB) and runs make test in the clean system, whose stage of the other Debian release
# makes a system of that release in it too (make clean-check, as root, with debootstrap
# installed). What it checks is the commit: uncommitted changes are in neither system's
# clone.
#
#   sh tests/clean_check.sh SOURCE_DIR WORK_DIR [CODENAME]
set -eu

source=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
here_codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
codename=${3:-$here_codename}
root="$work/root"
status=0
fail() {
    echo "clean-check: $*" >&2
    status=1
}
# seconds SINCE: the seconds since SINCE (date +%s).
seconds() { echo $(($(date +%s) - $1)); }

if [ "$(id -u)" -ne 0 ]; then
    echo "clean-check: debootstrap and chroot need root" >&2
    exit 1
fi
if [ -n "$(git -C "$source" status --porcelain --untracked-files=no)" ]; then
    echo "clean-check: the tree has uncommitted changes, which neither system's clone holds"
fi
commit=$(git -C "$source" rev-parse HEAD)

# The chroot's processes and mounts, undone however the check ends, then the system itself.
chroot_root=$root
# shellcheck source=tests/chroot.sh
. "$source/tests/chroot.sh"
undo() {
    chroot_undo
    if [ -d "$root" ] && ! grep -q " $root/" /proc/mounts; then
        rm -rf "$root"
    fi
}
trap undo EXIT
trap 'exit 1' INT TERM

same_system=no
[ "$codename" != "$here_codename" ] || same_system=yes
rm -rf "$work/here" "$work/here-unsigned" "$work/here-signed" "$work/clean-unsigned" \
    "$work/clean-signed" "$work/ca"
if [ "$same_system" = yes ]; then
    # This machine's releases of the commit, unsigned and signed.
    echo "clean-check: commit $commit; this machine's release, unsigned and signed"
    git clone -q "$source" "$work/here"
    sh "$source/tests/test_ca.sh" "$work/ca"
    { make -C "$work/here" dist && cp -R "$work/here/dist" "$work/here-unsigned" &&
        make -C "$work/here" dist AUTHENTICODE_CERT="$work/ca/chain.pem" \
            AUTHENTICODE_KEY="$work/ca/key.pem" &&
        cp -R "$work/here/dist" "$work/here-signed"; } > "$work/here.log" 2>&1 ||
        { tail -n 30 "$work/here.log" >&2; echo "clean-check: make dist failed here" >&2; exit 1; }
else
    echo "clean-check: commit $commit; $codename's toolchains, not this machine's: its own" \
        "release test remakes its release"
fi

echo "clean-check: debootstrap --variant=minbase $codename"
undo
started=$(date +%s)
chroot_make "$codename" "$work/debootstrap.log" || exit 1
echo "clean-check: debootstrap: $(seconds "$started") s, $(du -sm "$root" | cut -f 1) MB"
chroot_mount
git -C "$source" bundle create -q "$root/root/print-token.bundle" HEAD
if [ "$same_system" = yes ]; then
    mkdir "$root/root/signatures"
    cp "$work/here-signed"/*.exe.sig "$root/root/signatures/"
fi

# step NAME COMMAND: COMMAND run as root in the clean system, in the clone once there is
# one, as from a root shell of a fresh system; its output in $work/NAME.log, its time said.
step() {
    name=$1
    shift
    started=$(date +%s)
    code=0
    chroot_run "cd /root/print-token 2>/dev/null || cd /root; $*" > "$work/$name.log" 2>&1 ||
        code=$?
    echo "clean-check: $name: status $code, $(seconds "$started") s"
    [ "$code" -eq 0 ] || { tail -n 30 "$work/$name.log" >&2; fail "$name failed"; }
    return "$code"
}
step install "apt-get update && apt-get install -y git make" &&
    step clone "git clone -q /root/print-token.bundle /root/print-token" &&
    step make-run "make run" && step make-test "make test" && step make-dist "make dist" &&
    cp -R "$root/root/print-token/dist" "$work/clean-unsigned" || status=1
if [ "$status" -eq 0 ] && [ "$same_system" = yes ]; then
    step make-dist-signed "make dist AUTHENTICODE_SIGNATURES=/root/signatures" &&
        cp -R "$root/root/print-token/dist" "$work/clean-signed" || status=1
fi
if [ -d "$work/clean-unsigned" ]; then
    echo "clean-check: $codename's release: $(ls "$work/clean-unsigned" | wc -l) files," \
        "$(du -sk "$work/clean-unsigned" | cut -f 1) KiB; its buildinfo's system:" \
        "$(sed -n 's/^Build-System: //p' "$work/clean-unsigned"/*.buildinfo)"
fi
if [ -f "$work/make-run.log" ]; then
    printf '58d\n' | cmp -s - "$work/make-run.log" ||
        fail "make run printed more than the line: $(head -n 5 "$work/make-run.log")"
fi

# same_release HOW HERE CLEAN: the two releases the same, but for what the packages'
# versions change.
same_release() {
    how=$1 here=$2 clean=$3
    [ "$(cd "$here" && ls)" = "$(cd "$clean" && ls)" ] || { fail "$how: other files"; return; }
    differing=""
    for file in $(cd "$here" && ls); do
        cmp -s "$here/$file" "$clean/$file" || differing="$differing $file"
    done
    if [ -z "$differing" ]; then
        echo "clean-check: $how: every file the same"
        return
    fi
    buildinfo=$(cd "$here" && ls ./*.buildinfo)
    for file in $differing; do
        case $file in
        *.buildinfo | *.spdx.json | SHA256SUMS) ;;
        *) fail "$how: $file differs" ;;
        esac
    done
    # The buildinfo's lines with the versions taken out: the same packages, commit and date.
    versionless() { sed 's/ (= [^)]*)//' "$1/$buildinfo"; }
    if [ "$(versionless "$here")" != "$(versionless "$clean")" ]; then
        fail "$how: the buildinfos differ in more than versions"
        return
    fi
    echo "clean-check: $how: the same but for the versions that the buildinfo names (the" \
        "SBOM and SHA256SUMS hold its sum):"
    diff "$here/$buildinfo" "$clean/$buildinfo" | sed -n 's/^</  here: /p; s/^>/  clean:/p'
}
if [ -d "$work/clean-signed" ]; then
    same_release "unsigned" "$work/here-unsigned" "$work/clean-unsigned"
    same_release "signed" "$work/here-signed" "$work/clean-signed"
fi
undo
[ "$status" -eq 0 ] && echo "clean-check: passed" || echo "clean-check: failed"
exit "$status"
