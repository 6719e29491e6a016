#!/bin/sh
# The install step (tests/install-deps.sh) as the make targets run it, with apt-get, dpkg,
# dpkg-query, id and sleep stood in for by stubs that act each case out, so that nothing is
# installed and no case waits:
#  - nothing missing: apt is not run, and nothing is said;
#  - a package missing, with --log: apt's messages go to the log alone; when apt fails,
#    they are shown and the step fails;
#  - apt's lock held by another apt for a while: the step waits for it, saying so on
#    standard error, then installs; held past APT_LOCK_WAIT: it gives up, saying so;
#  - not root: the missing packages are named, and apt is not run;
#  - make run, with a missing package whose install talks at length: the program's line
#    is all it prints;
#  - make's configure on a Debian release that lacks some row's packages (the table's
#    debian column), on one that has them all, and on a system that is no Debian: each
#    row that the release lacks is left out of the install and of the trees configured,
#    and said once, with the packages it lacks; every other row is configured.
#
#   sh tests/install_step.sh SOURCE_DIR
set -eu

source=$(cd "$1" && pwd)
script="$source/tests/install-deps.sh"
. "$(dirname "$0")/scratch.sh"

# The stubs, which read the case from the environment: STUB_MISSING, the packages not
# installed; STUB_UID, the user's ID; STUB_LOCKED, how many of apt's runs find the lock
# held; STUB_APT_FAILS, set when apt fails otherwise. They log what they are asked in
# $work/calls.
stubs="$work/stubs"
mkdir "$stubs"
cat > "$stubs/dpkg-query" <<'EOF'
#!/bin/sh
for package in $STUB_MISSING; do
    [ "$package" != "$4" ] || exit 1
done
echo "install ok installed"
EOF
cat > "$stubs/id" <<'EOF'
#!/bin/sh
echo "${STUB_UID:-0}"
EOF
cat > "$stubs/dpkg" <<'EOF'
#!/bin/sh
case $1 in
--print-architecture) echo amd64 ;;
--print-foreign-architectures) echo i386 ;;
*) echo "dpkg $*" >> "$STUB_CALLS" ;;
esac
EOF
cat > "$stubs/sleep" <<'EOF'
#!/bin/sh
echo "sleep $*" >> "$STUB_CALLS"
EOF
cat > "$stubs/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >> "$STUB_CALLS"
locked=$(cat "$STUB_LOCKED")
if [ "$locked" -gt 0 ]; then
    echo $((locked - 1)) > "$STUB_LOCKED"
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
    exit 100
fi
if [ -n "${STUB_APT_FAILS:-}" ]; then
    echo "E: Unable to locate package $#" >&2
    exit 100
fi
i=0
while [ "$i" -lt 290 ]; do
    i=$((i + 1))
    echo "Get:$i http://mirror.invalid bookworm/main amd64 package-$i [1000 B]"
done
EOF
chmod +x "$stubs"/*
export STUB_CALLS="$work/calls" STUB_LOCKED="$work/locked"

# attempt LOCKED ARGUMENT...: the install step with the stubs, apt's lock held for its
# first LOCKED runs; its status, output and error in $code, $work/out and $work/err.
attempt() {
    echo "$1" > "$STUB_LOCKED"
    shift
    : > "$STUB_CALLS"
    code=0
    PATH="$stubs:$PATH" sh "$script" "$@" > "$work/out" 2> "$work/err" || code=$?
}
log="$work/run.log"
# says FILE TEXT: FILE holds TEXT (a fixed string) on some line.
says() { grep -qF -- "$2" "$1"; }
silent() { [ ! -s "$work/out" ] && [ ! -s "$work/err" ] || wrong "said: $(cat "$work/out" "$work/err")"; }

case="nothing missing"
STUB_MISSING="" attempt 0 --log "$log" run
[ "$code" -eq 0 ] || wrong "status $code"
silent
! says "$STUB_CALLS" apt-get || wrong "apt was run"

case="a package missing, with a log"
STUB_MISSING="cmake" attempt 0 --log "$log" run
[ "$code" -eq 0 ] || wrong "status $code"
silent
says "$STUB_CALLS" "apt-get install -y -q --no-install-recommends cmake" || wrong "cmake not installed"
says "$log" "Get:290 " || wrong "apt's messages are not in the log"

case="apt failing, with a log"
STUB_MISSING="cmake" STUB_APT_FAILS=yes attempt 0 --log "$log" run
[ "$code" -ne 0 ] || wrong "status 0"
says "$work/err" "E: Unable to locate package" || wrong "apt's messages not shown: $(cat "$work/err")"

case="apt's lock held for a while"
STUB_MISSING="cmake" attempt 3 --log "$log" run
[ "$code" -eq 0 ] || wrong "status $code: $(cat "$work/err")"
[ ! -s "$work/out" ] || wrong "said: $(cat "$work/out")"
[ "$(grep -c "waiting for apt's lock" "$work/err")" -eq 3 ] ||
    wrong "did not say three times that it waits: $(cat "$work/err")"
says "$work/err" "held by process 4242 (unattended-upgr)" || wrong "did not name the lock's holder"
says "$STUB_CALLS" "apt-get install" || wrong "did not install once the lock was free"

case="apt's lock held past the bound"
STUB_MISSING="cmake" APT_LOCK_WAIT=12 attempt 1000 --log "$log" run
[ "$code" -ne 0 ] || wrong "status 0"
says "$work/err" "apt's lock was still held after 12 seconds" ||
    wrong "did not say that it gave up: $(cat "$work/err")"
! says "$STUB_CALLS" "apt-get install" || wrong "ran apt-get install"

case="not root"
STUB_MISSING="cmake" STUB_UID=1000 attempt 0 run
[ "$code" -eq 1 ] || wrong "status $code"
says "$work/err" "needed and not installed: cmake" || wrong "did not name cmake: $(cat "$work/err")"
! says "$STUB_CALLS" apt-get || wrong "apt was run"

case="make run"
copy="$work/source"
mkdir "$copy"
tar -C "$source" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$copy" -xf -
echo 0 > "$STUB_LOCKED"
code=0
# As from a shell, not as a make of make test's, which would say where it works.
(cd "$copy" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL STUB_MISSING=cmake PATH="$stubs:$PATH" \
    make run) > "$work/out" 2> "$work/err" || code=$?
[ "$code" -eq 0 ] || wrong "status $code: $(tail -n 20 "$work/out" "$work/err")"
printf '58d\n' | cmp -s - "$work/out" || wrong "printed more than the line: $(head -n 5 "$work/out")"
[ ! -s "$work/err" ] || wrong "said on standard error: $(head -n 5 "$work/err")"
says "$copy/build/run.log" "Get:290 " || wrong "the install's messages are not in build/run.log"

# The trees' configure with cmake stood in for, which logs the presets it is given.
cat > "$stubs/cmake" <<'EOF'
#!/bin/sh
echo "cmake $*" >> "$STUB_CALLS"
EOF
chmod +x "$stubs/cmake"
for release in 12 13 ""; do
    case="make configure, Debian release '$release'"
    # The rows that the release lacks, and the others, by the table: each row's kind, its
    # preset and the packages that build it.
    PRINT_TOKEN_DEBIAN_RELEASE="" sh "$source/packaging/targets.sh" debian,preset,builds |
        awk -F '\t' -v release="$release" '{ $1 = release != "" && $1 > release ? "lacked" : "kept" }
            { print $1 "\t" $2 "\t" $3 }' > "$work/rows"
    : > "$STUB_CALLS"
    code=0
    (cd "$copy" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL STUB_MISSING="" PATH="$stubs:$PATH" \
        PRINT_TOKEN_DEBIAN_RELEASE="$release" make configure) > "$work/out" 2>&1 || code=$?
    [ "$code" -eq 0 ] || wrong "status $code: $(tail -n 20 "$work/out")"
    PRINT_TOKEN_DEBIAN_RELEASE="$release" sh "$script" list test > "$work/packages"
    while IFS="$(printf '\t')" read -r kind preset packages; do
        said=$(grep -c "^$preset is left out: " "$work/out" || true)
        if [ "$kind" = lacked ]; then
            [ "$said" -eq 1 ] || wrong "$preset left out, said $said times: $(cat "$work/out")"
            says "$work/out" "$preset is left out: Debian has its $(echo "$packages" | sed 's/,/, /g') from" ||
                wrong "the packages that $preset lacks not named: $(cat "$work/out")"
            ! says "$STUB_CALLS" "cmake --preset $preset" || wrong "$preset configured"
            for package in $(echo "$packages" | tr ',' ' '); do
                ! grep -qx -- "$package" "$work/packages" || wrong "$package installed"
            done
        else
            [ "$said" -eq 0 ] || wrong "$preset said to be left out"
            grep -qx "cmake --preset $preset" "$STUB_CALLS" || wrong "$preset not configured"
        fi
    done < "$work/rows"
done

[ "$status" -ne 0 ] || echo "the install step: quiet with a log, waits for apt's lock, make run prints the line alone, and the configure leaves out, saying so once, the rows a Debian release lacks"
exit "$status"
