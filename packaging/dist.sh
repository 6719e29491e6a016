#!/bin/sh
# Makes the release packages of one build tree in OUT_DIR: for a Linux tree the tarball,
# the Debian package and the
# debug archive; for the Windows tree the zip and the debug archive. The packages are the same to the byte wherever, whenever and by whomever they
# are made: entries sorted by name, owned by root (numerically), with fixed modes and
# SOURCE_DATE_EPOCH as every time, zip times in UTC, gzip without a name or a time.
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

# The Debian package: Debian's layout, from the same installed files.
deb="$work/deb"
doc="$deb/usr/share/doc/$name"
mkdir -p "$deb/DEBIAN" "$deb/usr/bin" "$deb/usr/share/man/man1" "$doc" \
    "$deb/usr/share/lintian/overrides"
cp "$work/$package/bin/$binary" "$deb/usr/bin/"
gzip -9n < "$work/$package/share/man/man1/$name.1" > "$deb/usr/share/man/man1/$name.1.gz"
gzip -9n < "$tree/debian/changelog" > "$doc/changelog.Debian.gz"
# lintian's overrides: those of the binary's kind of image (pie or exec, as its row of the
# table of targets has it), then those of every package.
cat "$source_dir/packaging/debian/lintian-overrides.$image" \
    "$source_dir/packaging/debian/lintian-overrides" > "$deb/usr/share/lintian/overrides/$name"
# The copyright file in Debian's machine-readable format, from LICENSE: the project's
# copyright line and licence, then those of the text that it carries from musl (after the
# "---" line), each licence's text indented, with "." for an empty line.
# licence_text: the licence after a copyright line, to the end or to the next "---".
licence_text() {
    sed '1,/^Copyright /d; /^---$/,$d' | sed '/./,$!d' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}' |
        sed 's/^$/./; s/^/ /'
}
{
    echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    echo "Upstream-Name: $name"
    echo
    echo "Files: *"
    sed -n '/^---$/q; s/^Copyright (c) /Copyright: /p' "$source_dir/LICENSE"
    echo "License: Expat"
    licence_text < "$source_dir/LICENSE"
    echo
    echo "Files: src/linux/error_texts.txt src/linux/error_texts_mips.txt"
    sed -n '1,/^---$/d; s/^Copyright © /Copyright: /p' "$source_dir/LICENSE"
    echo "License: Expat"
    sed '1,/^---$/d' "$source_dir/LICENSE" | licence_text
} > "$doc/copyright"
(cd "$deb" && find usr -type f | sort | xargs md5sum) > "$deb/DEBIAN/md5sums"
# Installed-Size as dpkg counts it: KiB, each file rounded up, and one for each other entry.
installed_size=$(cd "$deb" && find usr -printf '%y %s\n' |
    awk '{ total += $1 == "f" ? int(($2 + 1023) / 1024) : 1 } END { print total }')
sed "/^Maintainer:/a Installed-Size: $installed_size" "$tree/debian/control" > "$deb/DEBIAN/control"
settle "$deb"
# One compressor thread: the split of the data into blocks depends on their number.
dpkg-deb --root-owner-group -Zxz -z9 --threads-max=1 --build "$deb" \
    "$out/${name}_${deb_version}_$deb_architecture.deb" > /dev/null
