#!/bin/sh
# The running Debian release's COLUMN of cmake/debian-releases.tsv: the toolchains'
# releases that it builds with. A system that the table has no row of is named and refused.
#
#   sh packaging/debian_release.sh COLUMN      e.g. llvm: 16 on Debian 12
set -eu

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
awk -F '\t' -v column="$1" -v codename="$codename" '
    /^#/ { next }
    !header {
        for (i = 1; i <= NF; ++i) { at[$i] = i }
        if (!(column in at)) {
            print "debian_release.sh: no column " column " in cmake/debian-releases.tsv" > "/dev/stderr"
            exit 2
        }
        header = 1
        next
    }
    $1 == codename { print $at[column]; found = 1; exit }
    END {
        if (header && !found) {
            print "debian_release.sh: this system (" (codename == "" ? "no VERSION_CODENAME" : codename) \
                ") is no Debian release that cmake/debian-releases.tsv names" > "/dev/stderr"
            exit 2
        }
    }' "$(dirname "$0")/../cmake/debian-releases.tsv"
