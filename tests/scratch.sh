# What the shell tests share, sourced by each (. "$(dirname "$0")/scratch.sh"): a scratch
# folder, $work, removed however the script ends; and for the tests of several cases,
# wrong MESSAGE, which reports a failure of the case at hand ($case) and lets the script
# go on to the next, to end with "exit $status".
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
wrong() {
    echo "$case: $*" >&2
    status=1
}
