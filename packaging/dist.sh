#!/bin/sh
# Makes the release packages of one build tree in OUT_DIR: for a Linux tree the tarball
# and the debug archive; for the Windows tree the zip and the debug archive. (The Debian
# packages and the RPMs are built from the source packages, packaging/deb.sh and
# packaging/rpm.sh, as distributions build them.) The packages are the same to the byte
# wherever, whenever and by whomever they are made: entries sorted by name, owned by root
# (numerically), with fixed modes and SOURCE_DATE_EPOCH as every time, zip times in UTC,
# gzip without a name or a time.
#
#   sh packaging/dist.sh BUILD_DIR OUT_DIR
#
# Every file carries the release's date (packaging/release_epoch.sh): SOURCE_DATE_EPOCH
# where it is set, otherwise the date of the Debian changelog's entry.
set -eu

tree=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
# shellcheck source=/dev/null
. "$tree/packaging.env"

umask 022
export LC_ALL=C TZ=UTC
SOURCE_DATE_EPOCH=$(sh "$source_dir/packaging/release_epoch.sh" "$source_dir")
export SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Gives every entry below FOLDER the one time, and modes that do not depend on the umask
# it was made with: rw-r--r-- for files, rwxr-xr-x for folders and programs.
settle() {
    chmod -R u=rwX,go=rX "$1"
    find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# Archives the folder NAME of $work, settled, as OUT_DIR/NAME.tar.gz or OUT_DIR/NAME.zip.
tar_gz() {
    settle "$work/$1"
    tar -C "$work" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
        --mtime="@$SOURCE_DATE_EPOCH" -cf - "$1" | gzip -9n > "$out/$1.tar.gz"
}
zip_up() {
    settle "$work/$1"
    rm -f "$out/$1.zip"
    # -X: no extra fields (owners, times beyond the DOS one, which TZ=UTC makes UTC).
    (cd "$work" && find "$1" | sort | zip -q -X -@ "$out/$1.zip")
}

package="$name-$version-$system"
cmake --install "$tree" --prefix "$work/$package" > /dev/null
mkdir "$work/$package-debug"
cp "$tree/$debug_file" "$work/$package-debug/"

case $system in win*) windows=yes ;; *) windows=no ;; esac
if [ "$windows" = yes ]; then
    # Signed for Windows when a certificate chain and its key are given (AUTHENTICODE_CERT
    # and AUTHENTICODE_KEY, PEM files): osslsigncode signs the installed exe, with the
    # release's date as the signing time, so that signing again gives the same bytes, or a
    # timestamp from AUTHENTICODE_TIMESTAMP_URL, which keeps the signature valid past the
    # certificate's expiry, and its signature is published beside the zips
    # (PACKAGE.exe.sig). Or signed with the published signatures, from the folder
    # AUTHENTICODE_SIGNATURES, with no key and no osslsigncode: the release made again,
    # signed. Either way packaging/authenticode.py attaches the signature to the exe, in one
    # layout whichever osslsigncode signed, so that the signature gives the signed exe.
    exe="$work/$package/$binary"
    signature="$out/$package.exe.sig"
    # With Debian's python3, which the buildinfo names.
    authenticode() { /usr/bin/python3 "$source_dir/packaging/authenticode.py" "$@"; }
    if [ -n "${AUTHENTICODE_CERT:-}" ] && [ -n "${AUTHENTICODE_SIGNATURES:-}" ]; then
        echo "dist.sh: AUTHENTICODE_CERT signs, AUTHENTICODE_SIGNATURES attaches signatures: not both" >&2
        exit 2
    elif [ -n "${AUTHENTICODE_CERT:-}" ]; then
        set -- -certs "$AUTHENTICODE_CERT" -key "$AUTHENTICODE_KEY" -h sha256 -n "$name" \
            -i "$homepage" -time "$SOURCE_DATE_EPOCH"
        if [ -n "${AUTHENTICODE_TIMESTAMP_URL:-}" ]; then
            set -- "$@" -ts "$AUTHENTICODE_TIMESTAMP_URL"
        fi
        osslsigncode sign "$@" -in "$exe" -out "$work/signed.exe" > "$work/sign.log" 2>&1 ||
            { cat "$work/sign.log" >&2; exit 1; }
        authenticode extract "$work/signed.exe" "$signature"
    elif [ -n "${AUTHENTICODE_SIGNATURES:-}" ]; then
        cp "$AUTHENTICODE_SIGNATURES/$package.exe.sig" "$signature" ||
            { echo "dist.sh: no signature of $package in $AUTHENTICODE_SIGNATURES" >&2; exit 1; }
    fi
    if [ -n "${AUTHENTICODE_CERT:-}${AUTHENTICODE_SIGNATURES:-}" ]; then
        authenticode attach "$signature" "$exe"
    fi
    zip_up "$package"
    zip_up "$package-debug"
    exit 0
fi
tar_gz "$package"
tar_gz "$package-debug"
