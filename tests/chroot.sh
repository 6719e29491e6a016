# Sourced by the scripts that run the project in a minimal Debian system of their own
# (tests/clean_check.sh, tests/debian_stage.sh), as root: the system made by debootstrap,
# the mounts that its builds and tests need, a command run in it as from a root shell of a
# fresh system, and all of it undone however the script ends.
#
#   chroot_root=ROOT; . DIR/tests/chroot.sh
#   chroot_make CODENAME LOG    debootstrap --variant=minbase CODENAME into ROOT, its
#                               messages in LOG
#   chroot_mount                ROOT a mount of its own, with /proc, /sys and /dev mounted
#                               in it, nothing in it started as a service (a chroot has
#                               no init), this machine's name server
#   chroot_run COMMAND          COMMAND in ROOT by sh, in HOME and PATH alone
#   chroot_undo                 the processes that run in ROOT ended, by their IDs (a Wine
#                               server outlives its exe), then the mounts

chroot_mounted=""
chroot_make() {
    debootstrap --variant=minbase "$1" "$chroot_root" > "$2" 2>&1 ||
        { tail -n 30 "$2" >&2; echo "debootstrap $1 failed" >&2; return 1; }
}
chroot_mount() {
    printf '#!/bin/sh\nexit 101\n' > "$chroot_root/usr/sbin/policy-rc.d"
    chmod +x "$chroot_root/usr/sbin/policy-rc.d"
    cp /etc/resolv.conf "$chroot_root/etc/resolv.conf"
    # The system's root a mount of its own, as a real system's is: a test that makes a
    # mount namespace (unshare -m, the release test's) makes its root's mounts private,
    # which fails on a root that is no mount. Private, so that what is mounted in it is
    # seen nowhere else.
    mount --bind "$chroot_root" "$chroot_root" && mount --make-private "$chroot_root" ||
        return 1
    mount -t proc proc "$chroot_root/proc" && chroot_mounted="$chroot_root/proc"
    mount -t sysfs sysfs "$chroot_root/sys" && chroot_mounted="$chroot_mounted $chroot_root/sys"
    mount --rbind /dev "$chroot_root/dev" && mount --make-rslave "$chroot_root/dev" &&
        chroot_mounted="$chroot_mounted $chroot_root/dev"
    # Undone last, once what is mounted in it is.
    chroot_mounted="$chroot_mounted $chroot_root"
}
chroot_run() {
    chroot "$chroot_root" /usr/bin/env -i HOME=/root \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin sh -c "$1"
}
chroot_undo() {
    for process in /proc/[0-9]*; do
        if [ "$(readlink "$process/root" 2>/dev/null)" = "$chroot_root" ]; then
            kill -9 "${process#/proc/}" 2>/dev/null || true
        fi
    done
    for mount in $chroot_mounted; do
        umount -R "$mount" 2>/dev/null || umount -R -l "$mount" || true
    done
    chroot_mounted=""
}
