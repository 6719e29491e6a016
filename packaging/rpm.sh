#!/bin/sh
# The RPM packages, made the distributions' way: the source package, of the release's source
# archive and the recipe (packaging/rpm/print-token.rpmspec.in), and from it the binary
# package of one machine, rebuilt as a packager rebuilds it. Both are the same to the byte
# wherever, whenever and by whomever they are made: the recipe itself sets all that makes
# them so, so that a packager's plain rebuild of the published source package gives the
# published package's files.
#
#   sh packaging/rpm.sh source SOURCE_ARCHIVE BUILD_DIR OUT_DIR
#       OUT_DIR/NAME-VERSION-1.src.rpm, the recipe filled in from BUILD_DIR (any Linux
#       release tree: its packaging.env)
#   sh packaging/rpm.sh build SRPM RPM_ARCH OUT_DIR
#       OUT_DIR/NAME-VERSION-1.RPM_ARCH.rpm, rpmbuild --rebuild of SRPM for the machine
#       RPM_ARCH (--nodeps: the build's packages are Debian's, not RPMs)
#
# The recipe's date is the release's (packaging/release_epoch.sh), to the day: rpmbuild takes
# the build's time and the files' from it, and so from no SOURCE_DATE_EPOCH around it.
set -eu

usage() {
    echo "usage: rpm.sh source SOURCE_ARCHIVE BUILD_DIR OUT_DIR | build SRPM RPM_ARCH OUT_DIR" >&2
    exit 2
}
[ $# -eq 4 ] || usage
command=$1
mkdir -p "$4"
out=$(cd "$4" && pwd)
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# rpmbuild TOP ARGUMENT...: with the top folder TOP in a scratch folder, and a scratch HOME
# (no one's own ~/.rpmmacros), its messages shown only when it fails. With the release's
# own settings, which the recipe leaves to whoever builds it, as a distribution keeps its
# own (README.md gives them to a packager who wants the release's bytes): a build host
# that names no machine, and both payloads compressed alike by every rpm, whatever its
# default (Debian's is gzip, Fedora's zstd), xz at level 9 in one thread, which splits the
# data one way.
rpmbuild_quietly() {
    top=$1
    shift
    (unset SOURCE_DATE_EPOCH && cd "$work" && HOME="$work" rpmbuild --define "_topdir $top" \
        --define "_buildhost reproducible" --define "_binary_payload w9.xzdio" \
        --define "_source_payload w9.xzdio" "$@") \
        > "$work/rpmbuild.log" 2>&1 || { cat "$work/rpmbuild.log" >&2; exit 1; }
}

case $command in
source)
    archive=$2
    tree=$(cd "$3" && pwd)
    # shellcheck source=/dev/null
    . "$tree/packaging.env"
    # The download address that the release is made for: DOWNLOAD_BASE's, as make dist
    # gives it, or the project's.
    download_base=${DOWNLOAD_BASE:-$download_base}
    epoch=$(sh "$source_dir/packaging/release_epoch.sh" "$source_dir")
    # The changelog's date, as rpm writes it, of the release's day in UTC.
    date=$(date -u -d "@$epoch" '+%a %b %d %Y')
    targets() { sh "$source_dir/packaging/targets.sh" "$@" role=release; }
    architectures=$(targets rpm | grep -vx -- - | tr '\n' ' ' | sed 's/ $//')
    # Each machine that is built with a cross compiler (a toolchain file of its own), with
    # Fedora's package of it, named by the triple.
    cross_compilers=$(targets rpm,toolchain,triple | awk -F '\t' '$1 != "-" && $2 != "-" {
        printf "%%ifarch %s\nBuildRequires:  gcc-c++-%s\n%%endif\n", $1, $3 }')
    # The top folder by a relative path, from the scratch folder: the source package keeps
    # its recipe as rpm expands it, the top folder's name in it.
    top=top
    mkdir -p "$work/$top/SOURCES" "$work/$top/SPECS"
    cp "$archive" "$work/$top/SOURCES/$name-$version.tar.gz"
    recipe="$work/$top/SPECS/$name.spec"
    sh "$source_dir/packaging/fill_template.sh" "$source_dir/packaging/rpm/$name.rpmspec.in" \
        "name=$name" "version=$version" "homepage=$homepage" "download_base=$download_base" \
        "maintainer=$maintainer" "date=$date" "architectures=$architectures" \
        "cross_compilers=$cross_compilers" > "$recipe"
    # The source package's files with the modes and the time of the release's, whatever
    # the umask and the clock.
    chmod 0644 "$recipe" "$work/$top/SOURCES/$name-$version.tar.gz"
    touch -d "@$epoch" "$recipe" "$work/$top/SOURCES/$name-$version.tar.gz"
    rpmbuild_quietly "$top" -bs "$recipe"
    cp "$work/$top/SRPMS/$name-$version-1.src.rpm" "$out/"
    ;;
build)
    srpm="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
    architecture=$3
    package=$(rpm -qp --queryformat '%{NAME}-%{VERSION}-%{RELEASE}' "$srpm" 2>/dev/null)
    # rpmbuild's scripts change to the top folder's: there its name is whole.
    rpmbuild_quietly "$work/top" --rebuild --nodeps --target "$architecture" "$srpm"
    cp "$work/top/RPMS/$architecture/$package.$architecture.rpm" "$out/"
    ;;
*)
    usage
    ;;
esac
