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
for file in $(cd "$first" && ls); do
    cmp "$first/$file" "$second/$file" || { echo "$file differs $how" >&2; exit 1; }
done
