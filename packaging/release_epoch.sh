#!/bin/sh
# Prints the release's date, in seconds since 1970, for every step of the release to stamp
# its files with: SOURCE_DATE_EPOCH where it is set, and otherwise the date of the Debian
# changelog's entry, where the release's date is written, once. Never the clock, nor git,
# so that a clone, an exported tree and the source archive make the same bytes; no date
# there is an error.
#
#   sh packaging/release_epoch.sh SOURCE_DIR
set -eu

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
    exit 0
fi
changelog="$1/packaging/debian/changelog.in"
# The signature line: " -- NAME <ADDRESS>  Sun, 20 Dec 2026 00:00:00 +0000".
signed=$(sed -n 's/^ -- .*  \([A-Z][a-z][a-z], [0-9 ][0-9] [A-Z][a-z][a-z] [0-9]\{4\} [0-9:]\{8\} [+-][0-9]\{4\}\)$/\1/p' \
    "$changelog" | head -n 1)
if [ -z "$signed" ]; then
    echo "release_epoch.sh: no date in the signature line of $changelog" >&2
    exit 1
fi
date -d "$signed" +%s
