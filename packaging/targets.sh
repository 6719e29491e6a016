#!/bin/sh
# The build targets' table (cmake/targets.tsv) for the shell scripts and the Makefile: the
# COLUMNS (separated by commas) of each row whose COLUMN holds VALUE for every
# COLUMN=VALUE given, one row a line, the columns separated by tabs, - left as it is.
#
#   sh packaging/targets.sh COLUMNS [COLUMN=VALUE...]
#   sh packaging/targets.sh preset role=release      the presets of the shipped builds
set -eu

columns=$1
shift
awk -F '\t' -v columns="$columns" -v filters="$*" '
    /^#/ { next }
    !header {
        for (i = 1; i <= NF; ++i) { at[$i] = i }
        count = split(columns, wanted, ",")
        filtered = split(filters, filter, " ")
        for (i = 1; i <= count; ++i) { known(wanted[i]) }
        for (i = 1; i <= filtered; ++i) {
            split(filter[i], pair, "=")
            known(pair[1])
            filter_column[i] = at[pair[1]]
            filter_value[i] = substr(filter[i], length(pair[1]) + 2)
        }
        header = 1
        next
    }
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
