#!/bin/sh
# What a clean Debian 12 makes of the project, as a new user and a packager would do it:
# a minimal system made by debootstrap (--variant=minbase bookworm), in which, as root,
# apt-get install git make, a clone of this tree's commit, the README's two commands (make
# run, which must print the line and nothing else, and make test) and make dist; then make
# dist again with the exes' signatures of a release that this machine signed with
# Authenticode, by a CA made for the check. Both releases must be what this machine makes
# from the same commit, byte for byte. A Debian package that has another version on the
# two machines changes the buildinfo, which names it, and so the SBOM and SHA256SUMS,
# which hold its sum: those three may differ, and only by those versions, which are
# reported; every other file must be the same.
#
# For a release, not for every change: it downloads some 760 MB and runs make test twice
# (make clean-check, as root, with debootstrap installed). What it checks is the commit:
# uncommitted changes are in neither system's clone.
#
#   sh tests/clean_check.sh SOURCE_DIR WORK_DIR
set -eu

source=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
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

# The mounts and processes of the chroot, undone however the check ends: the processes
# that the clean system's tests left running (a Wine server that outlives its exe), by
# their IDs, then the mounts, then the system itself.
mounted=""
undo() {
    for process in /proc/[0-9]*; do
        if [ "$(readlink "$process/root" 2>/dev/null)" = "$root" ]; then
            kill -9 "${process#/proc/}" 2>/dev/null || true
        fi
    done
    for mount in $mounted; do
        umount -R "$mount" 2>/dev/null || umount -R -l "$mount" || true
    done
    mounted=""
    if [ -d "$root" ] && ! grep -q " $root/" /proc/mounts; then
        rm -rf "$root"
    fi
}
trap undo EXIT
trap 'exit 1' INT TERM

# This machine's releases of the commit, unsigned and signed.
echo "clean-check: commit $commit; this machine's release, unsigned and signed"
rm -rf "$work/here" "$work/here-unsigned" "$work/here-signed" "$work/clean-unsigned" \
    "$work/clean-signed" "$work/ca"
git clone -q "$source" "$work/here"
sh "$source/tests/test_ca.sh" "$work/ca"
{ make -C "$work/here" dist && cp -R "$work/here/dist" "$work/here-unsigned" &&
    make -C "$work/here" dist AUTHENTICODE_CERT="$work/ca/chain.pem" \
        AUTHENTICODE_KEY="$work/ca/key.pem" &&
    cp -R "$work/here/dist" "$work/here-signed"; } > "$work/here.log" 2>&1 ||
    { tail -n 30 "$work/here.log" >&2; echo "clean-check: make dist failed here" >&2; exit 1; }

# The clean system, with nothing started in it as a service (a chroot has no init), and
# this machine's name server.
echo "clean-check: debootstrap --variant=minbase bookworm"
undo
started=$(date +%s)
debootstrap --variant=minbase bookworm "$root" > "$work/debootstrap.log" 2>&1 ||
    { tail -n 30 "$work/debootstrap.log" >&2; echo "clean-check: debootstrap failed" >&2; exit 1; }
echo "clean-check: debootstrap: $(seconds "$started") s, $(du -sm "$root" | cut -f 1) MB"
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted="$root/proc"
mount -t sysfs sysfs "$root/sys" && mounted="$mounted $root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev" && mounted="$mounted $root/dev"
git -C "$source" bundle create -q "$root/root/print-token.bundle" HEAD
mkdir "$root/root/signatures"
cp "$work/here-signed"/*.exe.sig "$root/root/signatures/"

# step NAME COMMAND: COMMAND run as root in the clean system, in the clone once there is
# one, as from a root shell of a fresh system; its output in $work/NAME.log, its time said.
step() {
    name=$1
    shift
    started=$(date +%s)
    code=0
    chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        sh -c "cd /root/print-token 2>/dev/null || cd /root; $*" > "$work/$name.log" 2>&1 || code=$?
    echo "clean-check: $name: status $code, $(seconds "$started") s"
    [ "$code" -eq 0 ] || { tail -n 30 "$work/$name.log" >&2; fail "$name failed"; }
    return "$code"
}
step install "apt-get update && apt-get install -y git make" &&
    step clone "git clone -q /root/print-token.bundle /root/print-token" &&
    step make-run "make run" && step make-test "make test" && step make-dist "make dist" &&
    cp -R "$root/root/print-token/dist" "$work/clean-unsigned" &&
    step make-dist-signed "make dist AUTHENTICODE_SIGNATURES=/root/signatures" &&
    cp -R "$root/root/print-token/dist" "$work/clean-signed" || status=1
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
