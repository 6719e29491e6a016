#!/bin/sh
# The commit that the source archive (packaging/source_archive.py) and the release name, in
# a scratch clone of the sources as they are, committed there, so that what is tested is the
# script and not this tree's state:
#  - the clone as committed: the archive's packaging/release-commit names the commit, and
#    so does the release;
#  - with a file that git does not track: the same, and the file is not in the archive;
#  - with a tracked file changed: refused, naming the file, and no archive written;
#  - the same with ALLOW_DIRTY: the archive holds the change, and it and the release name
#    the commit with -dirty.
#
#   sh tests/source_archive.sh SOURCE_DIR
set -eu

source=$(cd "$1" && pwd)
. "$(dirname "$0")/scratch.sh"

clone="$work/clone"
mkdir "$clone"
tar -C "$source" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$clone" -xf -
git -C "$clone" init -q
git -C "$clone" add -A
git -C "$clone" -c user.name=test -c user.email=test@print-token.invalid commit -q -m test
commit=$(git -C "$clone" rev-parse HEAD)

# archive: the archive of the clone, its status in $code and its error in $work/err, and
# its release-commit in $work/recorded; what the release names in $work/named.
archive() {
    rm -rf "$work/out" "$work/unpacked"
    mkdir "$work/out" "$work/unpacked"
    code=0
    /usr/bin/python3 "$clone/packaging/source_archive.py" "$clone" 1.0.0 0 "$work/out" \
        2> "$work/err" || code=$?
    : > "$work/recorded"
    if [ -f "$work/out/print-token-1.0.0.tar.gz" ]; then
        tar -xzf "$work/out/print-token-1.0.0.tar.gz" -C "$work/unpacked"
        cut -d ' ' -f 1 "$work/unpacked/print-token-1.0.0/packaging/release-commit" > "$work/recorded"
    fi
    /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1] + "/packaging")
import source_archive; print(source_archive.release_commit(sys.argv[1]))' "$clone" \
        > "$work/named" 2>/dev/null || :
}
# names COMMIT: the archive and the release name COMMIT.
names() {
    [ "$(cat "$work/recorded")" = "$1" ] || wrong "the archive names '$(cat "$work/recorded")', not $1"
    [ "$(cat "$work/named")" = "$1" ] || wrong "the release names '$(cat "$work/named")', not $1"
}

case="as committed"
archive
[ "$code" -eq 0 ] || wrong "status $code: $(cat "$work/err")"
names "$commit"

case="an untracked file"
echo scratch > "$clone/untracked.txt"
archive
[ "$code" -eq 0 ] || wrong "status $code: $(cat "$work/err")"
names "$commit"
[ ! -e "$work/unpacked/print-token-1.0.0/untracked.txt" ] || wrong "the untracked file is in the archive"

case="a tracked file changed"
echo "a local change" >> "$clone/README.md"
archive
[ "$code" -ne 0 ] || wrong "not refused"
grep -q 'README.md' "$work/err" || wrong "the refusal does not name README.md: $(cat "$work/err")"
[ ! -e "$work/out/print-token-1.0.0.tar.gz" ] || wrong "an archive was written"

case="a tracked file changed, with ALLOW_DIRTY"
ALLOW_DIRTY=yes archive
[ "$code" -eq 0 ] || wrong "status $code: $(cat "$work/err")"
names "$commit-dirty"
tail -n 1 "$work/unpacked/print-token-1.0.0/README.md" | grep -qx 'a local change' ||
    wrong "the archive does not hold the change"

[ "$status" -ne 0 ] || echo "the source archive names its commit, refuses a changed tree, and names one let through -dirty"
exit "$status"
