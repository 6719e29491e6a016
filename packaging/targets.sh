#!/bin/sh
# The build targets' table (cmake/targets.tsv) for the shell scripts and the Makefile: the
# COLUMNS (separated by commas) of each row whose COLUMN holds VALUE for every
# COLUMN=VALUE given, one row a line, the columns separated by tabs, - left as it is.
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
release=${PRINT_TOKEN_DEBIAN_RELEASE-$(sed -n '1s/^\([0-9][0-9]*\)\([.].*\)*$/\1/p' \
    /etc/debian_version 2> /dev/null || true)}
awk -F '\t' -v columns="$columns" -v filters="$*" -v release="$release" '
    /^#/ { next }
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
    release != "" && $at["debian"] != "-" && $at["debian"] + 0 > release + 0 {
        if (columns == "left-out") {
            packages = $at["builds"]
            gsub(",", ", ", packages)
            print $at["preset"] " is left out: Debian has its " packages " from " \
                $at["debian"] " on, and this is Debian " release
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
        print line
    }
    function known(column) {
        if (!(column in at)) {
            print "targets.sh: no column " column " in cmake/targets.tsv" > "/dev/stderr"
            exit 2
        }
    }' "$(dirname "$0")/../cmake/targets.tsv"
