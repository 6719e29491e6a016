#!/bin/sh
# The release files that span the build trees (packaging/release.py), made from every
# release tree's packages as make dist makes them:
#  - made twice, the second time in another folder, later, with another umask and time
#    zone: every file the same to the byte;
#  - the winget and scoop manifests valid by their published schemas, their sums the zips'
#    and their paths in the zips, the licence they name a file of the release, and broken
#    copies refused (tests/check_release.py); each exe they name, unpacked, prints the
#    line under Wine;
#  - the SBOM valid SPDX 2.3, and it and SHA256SUMS listing every file but the sums and
#    their signature, with the right sums;
#  - the buildinfo naming the packages that the install step lists for the release
#    (tests/install-deps.sh list dist), nothing that only tests;
#  - the OCI archive read by skopeo as an index of an image for each Linux machine of the
#    table of targets (cmake/targets.tsv); each image's one layer holds the binary and the
#    licence alone, and the binary, run from it, prints the line (under its row's runner);
#    its configuration starts it as an unprivileged user;
#  - signed with a throwaway minisign key: the signature verifies, a changed SHA256SUMS is
#    refused, signing again gives the same file, and the sums and the SBOM are those of the
#    unsigned release;
#  - the source archive in it, unpacked, makes the same release again with make dist, byte
#    for byte, in a tree without git, in a fresh login's environment (HOME and PATH alone:
#    no SOURCE_DATE_EPOCH, none of this machine's settings), with a PATH of nothing but
#    the programs of the packages that the buildinfo names and of what every Debian system
#    has (tests/package_path.py), so that the build shows it runs nothing else, and a
#    python3 first on it that fails, since the release's scripts run Debian's, the
#    buildinfo's, by its path; and then, in the same tree, given the exes' signatures of a
#    release signed with Authenticode by a CA made for the test (tests/test_ca.sh), the
#    signed release, with no key and no osslsigncode (and no file that the first make dist
#    left in the tree in the source archive);
#  - the published Debian source package, unpacked and built by dpkg-buildpackage as a
#    packager builds it, gives the published amd64 package and its -dbgsym package, and
#    the same source package;
#  - its build log names the compiler's command lines, and autopkgtest's null runner,
#    in a throwaway overlay of this system, passes the package's own tests of it installed;
#  - a packager's rebuild of its source RPM, as the README gives it (rpmbuild --rebuild
#    --nodeps with the release's build host and payloads and nothing else, with a fresh
#    top folder and no ~/.rpmmacros), gives this machine's RPM as the release has it, byte
#    for byte.
# The source tree's state is not what is tested: its uncommitted changes are let through
# (ALLOW_DIRTY), and the release is named after its commit with -dirty.
#
#   sh tests/release.sh SOURCE_DIR RELEASE_TREE...    (the host tree first)
set -eu

source=$(cd "$1" && pwd)
shift
# The host tree, whose packaging.env gives the project's facts.
host=$1
. "$(dirname "$0")/scratch.sh"
fail() {
    echo "$*" >&2
    exit 1
}
# Debian's python3, for Debian's python3-jsonschema and python3-yaml.
python=/usr/bin/python3

# The project's facts, from the first tree.
# shellcheck source=/dev/null
. "$host/packaging.env"

# The source archive and the per-tree packages, once; then what spans them, twice. All
# with the release's own date, as make dist takes it: the files are made twice, at two
# times, so a time taken from the clock would show.
epoch=$(sh "$source/packaging/release_epoch.sh" "$source")
export ALLOW_DIRTY=yes
mkdir "$work/packages"
"$python" "$source/packaging/source_archive.py" "$source" "$version" "$epoch" "$work/packages"
for tree in "$@"; do
    SOURCE_DATE_EPOCH=$epoch sh "$source/packaging/dist.sh" "$tree" "$work/packages"
done
# The source packages, Debian's and the SRPM, and built from them each Linux machine's
# Debian packages and, where the table gives it an RPM name, its RPM.
dsc="$work/packages/${name}_$deb_version.dsc"
srpm="$name-$version-1.src.rpm"
SOURCE_DATE_EPOCH=$epoch sh "$source/packaging/deb.sh" source \
    "$work/packages/$name-$version.tar.gz" "$host" "$work/packages"
SOURCE_DATE_EPOCH=$epoch sh "$source/packaging/rpm.sh" source \
    "$work/packages/$name-$version.tar.gz" "$host" "$work/packages"
for architecture in $(sh "$source/packaging/targets.sh" deb role=release system=Linux); do
    SOURCE_DATE_EPOCH=$epoch sh "$source/packaging/deb.sh" build "$dsc" "$architecture" \
        "$work/packages"
done
for architecture in $(sh "$source/packaging/targets.sh" rpm role=release | grep -vx -- -); do
    sh "$source/packaging/rpm.sh" build "$work/packages/$srpm" "$architecture" "$work/packages"
done
# And signed with Authenticode: the exes signed, and their signatures beside the zips.
sh "$source/tests/test_ca.sh" "$work/ca"
authenticode="$work/authenticode"
cp -R "$work/packages" "$authenticode"
for tree in "$@"; do
    AUTHENTICODE_CERT="$work/ca/chain.pem" AUTHENTICODE_KEY="$work/ca/key.pem" \
        SOURCE_DATE_EPOCH=$epoch sh "$source/packaging/dist.sh" "$tree" "$authenticode"
done
SOURCE_DATE_EPOCH=$epoch "$python" "$source/packaging/release.py" "$host" "$authenticode"
made="$work/made"
cp -R "$work/packages" "$made"
(umask 022 && TZ=UTC SOURCE_DATE_EPOCH=$epoch "$python" "$source/packaging/release.py" "$host" "$made")
sleep 1
again="$work/again"
cp -R "$work/packages" "$again"
(umask 077 && TZ=Pacific/Chatham SOURCE_DATE_EPOCH=$epoch \
    "$python" "$source/packaging/release.py" "$host" "$again")
sh "$source/tests/same_files.sh" "$made" "$again" "when made again"

# The manifests and the SBOM, then the exes that the manifests name.
"$python" "$source/tests/check_release.py" "$source/packaging/schemas" "$made" > "$work/exes"
"$python" "$source/tests/check_release.py" "$source/packaging/schemas" "$made" --broken
# The buildinfo's packages, by name.
sed -n 's/^ \([^ :]*\)[^ ]* (= .*/\1/p' "$made/$name-$version.buildinfo" | LC_ALL=C sort -u \
    > "$work/named"
sh "$source/tests/install-deps.sh" list dist | sed 's/:.*//' | LC_ALL=C sort -u > "$work/dist"
diff "$work/dist" "$work/named" > "$work/named.diff" ||
    { cat "$work/named.diff" >&2; fail "the buildinfo names other packages (>) than the release's (<)"; }
export WINEPREFIX="$work/prefix"
wine_env="$source/tests/wine.env"
# shellcheck source=tests/wine-env.sh
. "$source/tests/wine-env.sh"
# The prefix's one server for the exes' starts (tests/wine_server.sh), stopped at the end,
# or at a failure before it, since it would stay.
trap 'sh "$source/tests/wine_server.sh" stop wineserver 2> /dev/null || true; rm -rf "$work"' EXIT
sh "$source/tests/wine_server.sh" start wineserver "$work/wineboot.log" wineboot --init ||
    fail "wineboot failed"
tab=$(printf '\t')
# The runner of each Windows machine's exe, as the table names it, by the zip's name.
sh "$source/packaging/targets.sh" package,runner system=Windows > "$work/runners"
while IFS="$tab" read -r zip member; do
    rm -rf "$work/unzipped"
    unzip -q -d "$work/unzipped" "$zip"
    wine=$(awk -F "$tab" -v zip="$(basename "$zip")" \
        'index(zip, "-" $1 ".zip") { print $2 }' "$work/runners")
    case $wine in
    # The build machine's Wine runs x86 exes alone; an exe that needs a Wine of its own
    # (a script of the tests that fetches it into a build tree) is run from its zip by its
    # tree's packages test.
    */*.sh) continue ;;
    esac
    "$wine" "$work/unzipped/$member" > "$work/out" < /dev/null
    printf '58d\n' | cmp -s - "$work/out" || fail "$member of $(basename "$zip") did not print the line"
done < "$work/exes"
sh "$source/tests/wine_server.sh" stop wineserver
trap 'rm -rf "$work"' EXIT

# The container image.
archive="oci-archive:$made/$name-$version-oci.tar:$name:$version"
skopeo inspect --raw "$archive" > "$work/index.json"
"$python" "$source/tests/check_release.py" --oci-index "$work/index.json"
sh "$source/packaging/targets.sh" oci,runner role=release | grep -v '^-' > "$work/platforms"
# Each platform, OS/ARCHITECTURE[/VARIANT], read from descriptor 3: what runs in the loop
# keeps the standard input it had.
while IFS="$tab" read -r platform runner <&3; do
    os=${platform%%/*}
    architecture=${platform#*/}
    architecture=${architecture%%/*}
    variant=""
    case $platform in */*/*) variant=${platform##*/} ;; esac
    set -- --override-os "$os" --override-arch "$architecture" ${variant:+--override-variant "$variant"}
    skopeo inspect "$@" --config "$archive" > "$work/config.json"
    "$python" "$source/tests/check_release.py" --oci-config "$work/config.json" \
        "$architecture" "$version"
    image="$work/image-$architecture$variant"
    skopeo copy --quiet "$@" "$archive" "dir:$image"
    layer=$("$python" "$source/tests/check_release.py" --oci-layer "$image/manifest.json")
    mkdir "$image/root"
    tar -xzf "$image/$layer" -C "$image/root"
    [ "$(cd "$image/root" && find . | LC_ALL=C sort | tr '\n' ' ')" = ". ./LICENSE ./print-token " ] ||
        fail "the $architecture image's root holds more than the binary and the licence"
    [ "$runner" != - ] || runner=""
    # $runner is the runner's words, split on purpose.
    # shellcheck disable=SC2086
    $runner "$image/root/print-token" > "$work/out" < /dev/null
    printf '58d\n' | cmp -s - "$work/out" || fail "the $platform image's binary did not print the line"
done 3< "$work/platforms"

# Signed with a key made for the test alone.
minisign -G -W -p "$work/key.pub" -s "$work/key" > /dev/null
signed="$work/signed"
cp -R "$work/packages" "$signed"
SOURCE_DATE_EPOCH=$epoch MINISIGN_KEY="$work/key" "$python" "$source/packaging/release.py" "$host" "$signed" > /dev/null
minisign -V -q -p "$work/key.pub" -m "$signed/SHA256SUMS" || fail "the signature does not verify"
cp "$signed/SHA256SUMS.minisig" "$work/first.minisig"
SOURCE_DATE_EPOCH=$epoch MINISIGN_KEY="$work/key" "$python" "$source/packaging/release.py" "$host" "$signed" > /dev/null
cmp "$work/first.minisig" "$signed/SHA256SUMS.minisig" || fail "signing again gave another signature"
for file in SHA256SUMS "$name-$version.spdx.json"; do
    cmp "$made/$file" "$signed/$file" || fail "$file differs between the signed and the unsigned release"
done
sed 's/^./0/' "$signed/SHA256SUMS" > "$work/changed"
cp "$work/changed" "$signed/SHA256SUMS"
if minisign -V -q -p "$work/key.pub" -m "$signed/SHA256SUMS" 2> /dev/null; then
    fail "a changed SHA256SUMS verifies"
fi
# The release made again from its source archive alone, as a packager would, and with the
# published signatures, the signed release: with the programs of the buildinfo's packages
# alone on PATH, behind a python3 that fails.
mkdir "$work/unpacked" "$work/decoy"
tar -xzf "$made/$name-$version.tar.gz" -C "$work/unpacked"
# shellcheck disable=SC2046
"$python" "$source/tests/package_path.py" "$work/programs" \
    $(sh "$source/tests/install-deps.sh" list dist) > /dev/null
cat > "$work/decoy/python3" <<'EOF'
#!/bin/sh
echo "python3 run from PATH, not the buildinfo's /usr/bin/python3: python3 $*" >&2
exit 1
EOF
chmod +x "$work/decoy/python3"
# remake HOW [VARIABLE=VALUE...]: make dist in the unpacked archive, in the environment of
# a fresh login, HOME and PATH alone: none of this machine's settings (a
# PYTHONDONTWRITEBYTECODE, say, which would hide the caches that Python writes into the
# tree), and no make's that started the test.
remake() {
    how=$1
    shift
    (cd "$work/unpacked/$name-$version" &&
        env -i HOME="$HOME" PATH="$work/decoy:$work/programs" make dist "$@" \
        > "$work/remake.log" 2>&1) ||
        { grep -i -E 'error|unable|not found' "$work/remake.log" | head -n 20 >&2
            tail -n 30 "$work/remake.log" >&2
            fail "make dist in the unpacked source archive $how failed"; }
}
remake "alone"
sh "$source/tests/same_files.sh" "$made" "$work/unpacked/$name-$version/dist" \
    "when made from the source archive"
remake "with the published signatures" AUTHENTICODE_SIGNATURES="$authenticode"
sh "$source/tests/same_files.sh" "$authenticode" "$work/unpacked/$name-$version/dist" \
    "when made from the source archive and the published signatures"

# A packager's build of the published Debian source package, as the README gives it, in a
# fresh folder: the published package of the build machine (amd64) and its -dbgsym
# package, and the source package itself made again, byte for byte.
mkdir "$work/debian-packager"
(cd "$work/debian-packager" && dpkg-source -x "$made/${name}_$deb_version.dsc" source &&
    cd source && dpkg-buildpackage -us -uc) > "$work/debian-packager.log" 2>&1 ||
    { tail -n 30 "$work/debian-packager.log" >&2; fail "dpkg-buildpackage of the published .dsc failed"; }
for deb in "${name}_${deb_version}_$deb_architecture.deb" \
    "$name-dbgsym_${deb_version}_$deb_architecture.deb" "${name}_$deb_version.dsc" \
    "${name}_$deb_version.debian.tar.xz"; do
    cmp "$made/$deb" "$work/debian-packager/$deb" ||
        fail "$deb made by dpkg-buildpackage from the published .dsc is not the published one"
done
# The build log names the compiler's command lines, as Debian's checks of build logs read
# them.
grep -q -- "-c [^ ]*/src/main\.cpp" "$work/debian-packager.log" ||
    fail "the Debian package's build log names no compiler command line"
# The installed package's own tests (debian/tests), run by autopkgtest with its null
# runner, as on a machine that has the package installed: in a throwaway system of this
# machine's, its root an overlay in a mount namespace of the test's own, so that the
# package is installed there and not here.
mkdir "$work/overlay"
unshare -m -p -f --mount-proc sh -eu -c '
    overlay=$1 made=$2 dsc=$3 deb=$4
    mount -t tmpfs tmpfs "$overlay"
    mkdir "$overlay/upper" "$overlay/work" "$overlay/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$overlay/upper,workdir=$overlay/work" \
        "$overlay/root"
    mount -t proc proc "$overlay/root/proc"
    mount --rbind /dev "$overlay/root/dev"
    mount -t tmpfs tmpfs "$overlay/root/tmp"
    mkdir "$overlay/root/tmp/packages"
    cp "$made/$dsc" "$made/$deb" "$made"/*.orig.tar.gz "$made"/*.debian.tar.xz \
        "$overlay/root/tmp/packages/"
    chroot "$overlay/root" autopkgtest "/tmp/packages/$deb" "/tmp/packages/$dsc" -- null' \
    sh "$work/overlay" "$made" "${name}_$deb_version.dsc" \
    "${name}_${deb_version}_$deb_architecture.deb" > "$work/autopkgtest.log" 2>&1 ||
    { tail -n 30 "$work/autopkgtest.log" >&2; fail "autopkgtest of the installed package failed"; }
# A packager's rebuild of the source RPM, in a HOME of its own, whose ~/rpmbuild is the top
# folder that rpmbuild makes.
rpm="$name-$version-1.$rpm_architecture.rpm"
mkdir "$work/rpm-packager"
HOME="$work/rpm-packager" rpmbuild --rebuild --nodeps --define '_buildhost reproducible' \
    --define '_binary_payload w9.xzdio' --define '_source_payload w9.xzdio' "$made/$srpm" \
    > "$work/rebuild.log" 2>&1 ||
    { tail -n 30 "$work/rebuild.log" >&2; fail "rpmbuild --rebuild of $srpm failed"; }
cmp "$work/rpm-packager/rpmbuild/RPMS/$rpm_architecture/$rpm" "$made/$rpm" ||
    fail "a packager's rebuild of $srpm did not give the release's $rpm"

echo "$(ls "$made" | wc -l) release files, the same when made again and when made from the" \
    "source archive with the buildinfo's programs alone, signed with Authenticode or not;" \
    "manifests, SBOM, buildinfo, image and signatures checked; the source packages built" \
    "as packagers build them give the published Debian packages and $rpm"
