#!/bin/sh
# The Debian source package, and the Debian packages built from it the way a distribution
# builds them (dpkg-buildpackage, debhelper), so that what ships is what the source package
# builds:
#
#   sh packaging/deb.sh source SOURCE_ARCHIVE BUILD_DIR OUT_DIR
#       OUT_DIR/NAME_VERSION-1.dsc, with NAME_VERSION.orig.tar.gz, the source archive
#       itself, and NAME_VERSION-1.debian.tar.xz, the archive's packaging/debian/ filled in
#       with the project's facts (BUILD_DIR's packaging.env) and the table of targets'
#       machines;
#   sh packaging/deb.sh build DSC ARCHITECTURE OUT_DIR
#       the source package unpacked and built for that Debian architecture (cross-built
#       on any other), as a packager builds it (README.md): OUT_DIR/NAME_DEBVERSION_ARCH.deb
#       and its NAME-dbgsym package.
#
# The same bytes wherever, whenever and by whomever they are made: every file carries the
# release's date (packaging/release_epoch.sh, the Debian changelog's, which is also the
# date that dpkg-buildpackage takes), and the rest is dpkg's own reproducible packing.
set -eu

command=$1
shift
umask 022
export LC_ALL=C TZ=UTC
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $command in
source)
    archive=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    tree=$(cd "$2" && pwd)
    mkdir -p "$3"
    out=$(cd "$3" && pwd)
    # shellcheck source=/dev/null
    . "$tree/packaging.env"
    upstream="$work/$name-$version"
    tar -xzf "$archive" -C "$work"
    SOURCE_DATE_EPOCH=$(sh "$upstream/packaging/release_epoch.sh" "$upstream")
    export SOURCE_DATE_EPOCH
    cp "$archive" "$work/${name}_$version.orig.tar.gz"
    # debian/: the archive's packaging/debian/ with its templates filled in, from the
    # archive's facts.
    debian="$upstream/debian"
    cp -R "$upstream/packaging/debian" "$debian"
    rm "$debian"/*.in "$debian"/upstream/*.in
    targets() { sh "$upstream/packaging/targets.sh" "$@" role=release system=Linux; }
    architectures=$(targets deb | tr '\n' ' ' | sed 's/ $//')
    # The cross compilers, each for its machine, when cross-building (the cross profile,
    # which sbuild sets, and dpkg-buildpackage with -Pcross): a native build's compiler is
    # build-essential's.
    cross_compilers=$(targets builds,deb toolchain=linux-cross.cmake |
        awk -F '\t' '{ n = split($1, names, ","); for (i = 1; i <= n; ++i)
            printf "%s%s [%s] <cross>", (printed++ ? ",\n " : ""), names[i], $2 }')
    fill() {
        sh "$upstream/packaging/fill_template.sh" "$upstream/packaging/debian/$1.in" \
            "name=$name" "deb_version=$deb_version" "maintainer=$maintainer" \
            "homepage=$homepage" "architectures=$architectures" \
            "cross_compilers=$cross_compilers" "maintainer_address=$maintainer_address" \
            > "$debian/$1"
    }
    maintainer_address=$(echo "$maintainer" | sed 's/.*<\(.*\)>.*/\1/')
    fill control
    fill changelog
    fill upstream/metadata
    # The copyright file in Debian's machine-readable format, from LICENSE: the project's
    # copyright line and licence, then those of the text that it carries from musl (after
    # the "---" line), each licence's text indented, with "." for an empty line.
    # licence_text_of: a licence's text, indented, without the empty lines around it.
    # licence_text: the licence after a copyright line, to the end or to the next "---".
    # holders FILE: the copyright lines of a licence file, as a Copyright field.
    licence_text_of() {
        sed '/./,$!d' | sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}' | sed 's/^$/./; s/^/ /'
    }
    licence_text() {
        sed '1,/^Copyright /d; /^---$/,$d' | licence_text_of
    }
    holders() {
        sed -n 's/^Copyright (c) //p' "$1" | sed '1s/^/Copyright: /; 1!s/^/ /'
    }
    {
        echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
        echo "Upstream-Name: $name"
        echo
        echo "Files: *"
        sed -n '/^---$/q; s/^Copyright (c) /Copyright: /p' "$upstream/LICENSE"
        echo "License: Expat"
        licence_text < "$upstream/LICENSE"
        echo
        echo "Files: src/linux/error_texts.hpp"
        sed -n '1,/^---$/d; s/^Copyright © /Copyright: /p' "$upstream/LICENSE"
        echo "License: Expat"
        sed '1,/^---$/d' "$upstream/LICENSE" | licence_text
        # The published schemas that the release's manifests are checked against, each
        # under its holders' licence (packaging/schemas/README.md): the source archive
        # carries them, to make the release again.
        schemas="$upstream/packaging/schemas"
        echo
        echo "Files: packaging/schemas/manifest.*.json"
        holders "$schemas/LICENSE.winget-cli"
        echo "License: Expat"
        licence_text < "$schemas/LICENSE.winget-cli"
        echo
        echo "Files: packaging/schemas/scoop.schema.json"
        holders "$schemas/LICENSE.scoop"
        echo "Comment: under the Unlicense or the MIT licence, at the licensee's option: here the"
        echo " MIT licence."
        echo "License: Expat"
        sed '1,/^Copyright /d; /^Copyright /d' "$schemas/LICENSE.scoop" | licence_text_of
        echo
        echo "Files: packaging/schemas/spdx-2.3-schema.json"
        echo "Copyright: the SPDX project and its contributors (The Linux Foundation)"
        echo "License: CC-BY-3.0"
        echo
        echo "License: CC-BY-3.0"
        licence_text_of < "$schemas/LICENSE.cc-by-3.0"
    } > "$debian/copyright"
    chmod -R u=rwX,go=rX "$debian"
    find "$debian" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    (cd "$work" && dpkg-source -b "$name-$version") > "$work/source.log" 2>&1 ||
        { cat "$work/source.log" >&2; exit 1; }
    cp "$work/${name}_$version.orig.tar.gz" "$work/${name}_$deb_version.debian.tar.xz" \
        "$work/${name}_$deb_version.dsc" "$out/"
    ;;
build)
    dsc=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    architecture=$2
    mkdir -p "$3"
    out=$(cd "$3" && pwd)
    (cd "$work" && dpkg-source -x "$dsc" source) > "$work/build.log" 2>&1 ||
        { cat "$work/build.log" >&2; exit 1; }
    # Cross-built, with the build profiles that say so: the cross compilers are built
    # with, and the checks, which run the program, are left out.
    set --
    if [ "$architecture" != "$(dpkg --print-architecture)" ]; then
        set -- -a "$architecture" -Pcross,nocheck
    fi
    (cd "$work/source" && dpkg-buildpackage -us -uc -b "$@") >> "$work/build.log" 2>&1 ||
        { cat "$work/build.log" >&2; exit 1; }
    package=$(sed -n 's/^Source: //p' "$dsc")
    deb_version=$(sed -n 's/^Version: //p' "$dsc")
    cp "$work/${package}_${deb_version}_$architecture.deb" \
        "$work/$package-dbgsym_${deb_version}_$architecture.deb" "$out/"
    ;;
*)
    echo "usage: deb.sh source SOURCE_ARCHIVE BUILD_DIR OUT_DIR | build DSC ARCHITECTURE OUT_DIR" >&2
    exit 2
    ;;
esac
