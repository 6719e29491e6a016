#!/bin/sh
# Runs a Windows on Arm exe under Debian's arm64 Wine, itself under qemu-user: the build
# machine's own Wine runs x86 exes alone. Installing the arm64 Wine would remove the amd64
# one, so its packages are fetched (apt-get download), unpacked into DIR, a folder of the
# build tree, and never installed; the prefix is made there by hand (wineboot would run
# for minutes under qemu).
#
#   sh tests/wine_arm64.sh DIR setup          fetch and unpack Wine into DIR and make its
#                                             prefix, once; start the prefix's server
#   sh tests/wine_arm64.sh DIR EXE [ARG...]   run EXE, with its standard descriptors as given
#   sh tests/wine_arm64.sh DIR stop           stop the prefix's server
#
# Wine starts its own loader for every new process and its server when none runs, by
# their paths beside the loader: with no binfmt handler for arm64 on the build machine,
# those paths hold scripts that start the arm64 programs under qemu-user (the build
# machine's amd64 server, which Debian's server script would start, refuses an arm64
# client).
set -eu

dir=$1
shift
wine_env="$(dirname "$0")/wine.env"
# shellcheck source=tests/wine-env.sh
. "$(dirname "$0")/wine-env.sh"
root="$dir/root"
prefix="$dir/prefix"
qemu=qemu-aarch64-static
wine="$root/usr/lib/wine/wine64"
server="$root/usr/lib/wine/wineserver"
export WINEPREFIX="$prefix" WINELOADERNOEXEC=1

if [ "${1:-}" = setup ] && [ ! -f "$prefix/.update-timestamp" ]; then
    # The packages of the Wine that the build machine has, for arm64, and FreeType's, which
    # Wine's own processes otherwise complain of on the standard error they share with the
    # exe under test. Their lists come with the architecture, which a machine may not have
    # enabled yet.
    packages="wine64 libwine libc6 libgcc-s1 libunwind8 liblzma5 libfreetype6 libbrotli1 libpng16-16 zlib1g"
    if ! apt-cache show wine64:arm64 > /dev/null 2>&1; then
        [ "$(id -u)" -eq 0 ] || {
            echo "arm64 packages are not known to apt: as root, dpkg --add-architecture arm64 and apt-get update" >&2
            exit 1
        }
        dpkg --add-architecture arm64
        apt-get update -q > /dev/null
    fi
    rm -rf "$dir"
    mkdir -p "$dir/debs" "$root"
    for package in $packages; do
        (cd "$dir/debs" && apt-get download -q "$package:arm64" > /dev/null 2>&1) || {
            echo "could not fetch $package:arm64" >&2
            exit 1
        }
    done
    for deb in "$dir"/debs/*.deb; do
        dpkg-deb -x "$deb" "$root"
    done
    rm -rf "$dir/debs"
    wine_dir="$root/usr/lib/wine"
    mv "$wine_dir/wine64" "$wine_dir/wine64.arm64"
    mv "$wine_dir/wineserver64" "$wine_dir/wineserver64.arm64"
    for program in wine64 wineserver; do
        case $program in
        wine64) arm64=wine64.arm64 ;;
        *) arm64=wineserver64.arm64 ;;
        esac
        # The loader names itself by argv[0] to start the next process: the script's name.
        printf '#!/bin/sh\nexec %s -L "%s" -0 "%s/%s" "%s/%s" "$@"\n' "$qemu" "$root" \
            "$wine_dir" "$program" "$wine_dir" "$arm64" > "$wine_dir/$program"
        chmod +x "$wine_dir/$program"
    done
    # A prefix by hand: the system folder of Wine's arm64 DLLs, drive C:, drive Z: for the
    # build machine's own paths, and the time stamp whose "disable" stops Wine from updating
    # the prefix at each start.
    mkdir -p "$prefix/drive_c/windows/system32" "$prefix/dosdevices"
    cp -l "$root"/usr/lib/aarch64-linux-gnu/wine/aarch64-windows/* \
        "$prefix/drive_c/windows/system32/" 2> /dev/null ||
        cp "$root"/usr/lib/aarch64-linux-gnu/wine/aarch64-windows/* \
            "$prefix/drive_c/windows/system32/"
    ln -s ../drive_c "$prefix/dosdevices/c:"
    ln -s / "$prefix/dosdevices/z:"
    echo disable > "$prefix/.update-timestamp"
fi

case ${1:-} in
# The server that stays for the tests (tests/wine_server.sh), then Wine's processes brought
# up in the prefix, and at its first start its registry made, which Wine says on standard
# error: here rather than in the first test.
setup) exec sh "$(dirname "$0")/wine_server.sh" start "$server" "$dir/wineboot.log" \
    "$wine" wineboot.exe --init ;;
stop) exec sh "$(dirname "$0")/wine_server.sh" stop "$server" ;;
esac

exec "$wine" "$@"
