#!/bin/sh
# Fails, saying what differs, unless two folders hold the same files, each the same to the
# byte: how the release tests compare what was made twice.
#
#   sh tests/same_files.sh FIRST SECOND HOW
#
# HOW names the second making in the messages ("when made again").
set -eu

first=$1 second=$2 how=$3
if [ "$(cd "$first" && ls)" != "$(cd "$second" && ls)" ]; then
    echo "other files $how: $(cd "$second" && ls | tr '\n' ' ')" >&2
    exit 1
fi
# Every file that differs is named, and a text file's difference shown.
status=0
for file in $(cd "$first" && ls); do
    if ! cmp -s "$first/$file" "$second/$file"; then
        echo "$file differs $how" >&2
        if grep -Iq . "$first/$file"; then
            diff "$first/$file" "$second/$file" | head -n 20 >&2
        fi
        status=1
    fi
done
exit "$status"
