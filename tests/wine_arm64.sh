#!/bin/sh
# Runs a Windows on Arm exe under Debian's arm64 Wine, itself under qemu-user: the build
# machine's own Wine runs x86 exes alone. Installing the arm64 Wine would remove the amd64
# one, so its packages are fetched (apt-get download), unpacked into DIR, a folder of the
# build tree, and never installed; the prefix is made there by hand (wineboot would run
# for minutes under qemu). The Wine is Debian 12's (8.0) on every build machine: Debian
# 13's arm64 Wine 10 spins under qemu-user in its first start, making no system call for
# minutes. Its packages come from the Debian archive that the system's apt uses (or
# WINE_ARM64_ARCHIVE, an archive's address), through a package list of its own in DIR:
# the system's apt is left as it is.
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
root="$dir/root"
prefix="$dir/prefix"
qemu=qemu-aarch64-static
wine="$root/usr/lib/wine/wine64"
server="$root/usr/lib/wine/wineserver"
export WINEPREFIX="$prefix" WINELOADERNOEXEC=1
wine_env="$(dirname "$0")/wine.env"
# shellcheck source=tests/wine-env.sh
. "$(dirname "$0")/wine-env.sh"

if [ "${1:-}" = setup ] && [ ! -f "$prefix/.update-timestamp" ]; then
    # Wine's packages for arm64, and FreeType's, which Wine's own processes otherwise
    # complain of on the standard error they share with the exe under test.
    packages="wine64 libwine libc6 libgcc-s1 libunwind8 liblzma5 libfreetype6 libbrotli1 libpng16-16 zlib1g"
    release=bookworm
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    # The archive of the system's own release, as apt names it (in apt's own fields).
    # shellcheck disable=SC2016
    archive=${WINE_ARM64_ARCHIVE:-$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
        awk -v codename="$codename" '$2 == codename { print $1; exit }')}
    [ -n "$archive" ] || {
        echo "no Debian archive of $codename in apt's sources: set WINE_ARM64_ARCHIVE" >&2
        exit 1
    }
    rm -rf "$dir"
    apt="$dir/apt"
    mkdir -p "$dir/debs" "$root" "$apt/lists/partial" "$apt/cache/archives/partial"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    echo "deb [arch=arm64] $archive $release main" > "$apt/sources.list"
    : > "$apt/status"
    apt_get() {
        apt-get -q -o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=- \
            -o Dir::State::Lists="$apt/lists" -o Dir::State::Status="$apt/status" \
            -o Dir::Cache="$apt/cache" -o APT::Architecture=arm64 \
            -o APT::Architectures=arm64 -o APT::Sandbox::User="$(id -un)" "$@"
    }
    apt_get update > "$apt/update.log" 2>&1 || {
        cat "$apt/update.log" >&2
        echo "could not read the package list of $release for arm64 from $archive" >&2
        exit 1
    }
    for package in $packages; do
        (cd "$dir/debs" && apt_get download "$package:arm64" > /dev/null 2>&1) || {
            echo "could not fetch $package:arm64 of $release" >&2
            exit 1
        }
    done
    for deb in "$dir"/debs/*.deb; do
        dpkg-deb -x "$deb" "$root"
    done
    rm -rf "$dir/debs" "$apt"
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
