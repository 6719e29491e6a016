#!/bin/sh
# The build targets' table (cmake/targets.tsv) for the shell scripts and the Makefile: the
# COLUMNS (separated by commas) of each row whose COLUMN holds VALUE for every
# COLUMN=VALUE given, one row a line, the columns separated by tabs, - left as it is; a
# package named after a toolchain's release ({gcc}, {llvm}) named as the running Debian
# release has it (cmake/debian-releases.tsv).
#
#   sh packaging/targets.sh COLUMNS [COLUMN=VALUE...]
#   sh packaging/targets.sh preset role=release      the presets of the shipped builds
#   sh packaging/targets.sh left-out                 the rows left out here, and why
#
# A row whose packages this system's Debian release does not have (its debian column, the
# first release that has them, is a later one) is left out of every answer: nothing here
# can build it. The release is the major number of /etc/debian_version, or
# PRINT_TOKEN_DEBIAN_RELEASE where that is set; a testing or unstable system ("trixie/sid")
# and one that is no Debian have every row.
set -eu

columns=$1
shift
here=$(dirname "$0")
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
release=${PRINT_TOKEN_DEBIAN_RELEASE-$(sed -n '1s/^\([0-9][0-9]*\)\([.].*\)*$/\1/p' \
    /etc/debian_version 2> /dev/null || true)}
awk -F '\t' -v columns="$columns" -v filters="$*" -v codename="$codename" \
    -v debian="$release" '
    /^#/ { next }
    # The releases first: the columns of the running one, by name.
    FILENAME ~ /debian-releases/ {
        if (!releases_header) {
            for (i = 1; i <= NF; ++i) { release_column[i] = $i }
            releases_header = 1
        } else if ($1 == codename) {
            for (i = 2; i <= NF; ++i) { release[release_column[i]] = $i }
            known_release = 1
        }
        next
    }
    !header {
        for (i = 1; i <= NF; ++i) { at[$i] = i }
        known("debian")
        header = 1
        if (columns == "left-out") { next }
        count = split(columns, wanted, ",")
        filtered = split(filters, filter, " ")
        for (i = 1; i <= count; ++i) { known(wanted[i]) }
        for (i = 1; i <= filtered; ++i) {
            split(filter[i], pair, "=")
            known(pair[1])
            filter_column[i] = at[pair[1]]
            filter_value[i] = substr(filter[i], length(pair[1]) + 2)
        }
        next
    }
    debian != "" && $at["debian"] != "-" && $at["debian"] + 0 > debian + 0 {
        if (columns == "left-out") {
            packages = $at["builds"]
            gsub(",", ", ", packages)
            print $at["preset"] " is left out: Debian has its " packages " from " \
                $at["debian"] " on, and this is Debian " debian
        }
        next
    }
    columns == "left-out" { next }
    {
        for (i = 1; i <= filtered; ++i) {
            if ($filter_column[i] != filter_value[i]) { next }
        }
        line = $at[wanted[1]]
        for (i = 2; i <= count; ++i) { line = line "\t" $at[wanted[i]] }
        while (match(line, /\{[a-z]+\}/)) {
            name = substr(line, RSTART + 1, RLENGTH - 2)
            if (!known_release || !(name in release)) {
                print "targets.sh: this system (" codename ") has no " name \
                    " in cmake/debian-releases.tsv" > "/dev/stderr"
                exit 2
            }
            line = substr(line, 1, RSTART - 1) release[name] substr(line, RSTART + RLENGTH)
        }
        print line
    }
    function known(column) {
        if (!(column in at)) {
            print "targets.sh: no column " column " in cmake/targets.tsv" > "/dev/stderr"
            exit 2
        }
    }' "$here/../cmake/debian-releases.tsv" "$here/../cmake/targets.tsv"
