#!/bin/sh
# A Linux preset configured where the build machine's own compiler (c++) makes code for
# the row's machine, as on a distribution's build machine of that architecture, is a
# native build, and elsewhere a cross build: each case a stand-in c++ that names a machine
# as GCC does (-dumpmachine) and otherwise compiles with the cross compiler of the row.
#
#   sh tests/native_build.sh SOURCE_DIR
set -eu

source=$(cd "$1" && pwd)
. "$(dirname "$0")/scratch.sh"

# PRESET, the machine that c++ names, the compiler it stands in for, and whether the
# build is native.
while read -r preset machine compiler native; do
    case="$preset with c++ for $machine"
    mkdir -p "$work/$preset-$machine/bin"
    printf '#!/bin/sh\n[ "$1" = -dumpmachine ] && echo %s && exit\nexec %s "$@"\n' \
        "$machine" "$compiler" > "$work/$preset-$machine/bin/c++"
    chmod +x "$work/$preset-$machine/bin/c++"
    tree="$work/$preset-$machine/tree"
    (cd "$source" && PATH="$work/$preset-$machine/bin:$PATH" cmake --preset "$preset" \
        -B "$tree" -DBUILD_TESTING=OFF) > "$work/configure.log" 2>&1 ||
        { cat "$work/configure.log" >&2; wrong "configure failed"; continue; }
    if grep -q 'set(CMAKE_CROSSCOMPILING "FALSE")' "$tree"/CMakeFiles/*/CMakeSystem.cmake; then
        found=yes
    else
        found=no
    fi
    if [ "$found" != "$native" ]; then
        wrong "native $found, expected $native"
    fi
done <<'EOF_CASES'
linux-i386 i686-linux-gnu i686-linux-gnu-g++ yes
linux-i386 x86_64-linux-gnu g++ no
linux-arm64 aarch64-redhat-linux aarch64-linux-gnu-g++ yes
linux-armel arm-linux-gnueabihf arm-linux-gnueabihf-g++ no
linux-armhf arm-linux-gnueabihf arm-linux-gnueabihf-g++ yes
EOF_CASES
[ "$status" = 0 ] && echo "native where c++ makes code for the row's machine, cross elsewhere"
exit $status
