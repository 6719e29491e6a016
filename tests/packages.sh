#!/bin/sh
# The release packages of one build tree, as users get them:
#  - made twice by packaging/dist.sh, and for a Linux release tree from a source archive
#    of the tree's sources as they are, as make dist makes them, the source packages and
#    the packages built from them: by packaging/deb.sh, the Debian source package and the
#    machine's Debian packages (cross-built for another machine), and where an RPM
#    distribution ships the machine, by packaging/rpm.sh, the source RPM and the machine's
#    RPM rebuilt from it; the second time in another folder on another file system, later,
#    with another umask and time zone: every file the same to the byte;
#  - for Linux, the Debian packages: lintian finds no error, no warning and no override
#    that overrides nothing in the source package, the package and its -dbgsym package;
#    they have Debian's layout, owned by root; the binary, unpacked with dpkg-deb (nothing
#    is installed into this machine), prints the line and is the tarball's binary, and the
#    -dbgsym package holds the debug archive's file under the binary's build ID;
#  - for Linux, where an RPM distribution ships the machine, the RPM package: its digests
#    check (rpm -K), rpmlint finds nothing in it or in the source package with the
#    project's configuration, it requires nothing, and installed into a scratch root (not
#    this machine's database) it verifies clean (rpm -V) and its binary prints the line
#    and is the tarball's;
#  - for Windows, signed with Authenticode by a certificate of a CA made for the test alone
#    (tests/test_ca.sh): the exe in the zip verifies against that CA, signing again gives
#    the same zip, the published signature alone (no key) gives the same files again, and
#    the signed exe keeps its CheckSum and runs;
#  - for Windows, the exe in the zip has all its hardening (tests/hardening.sh, read with
#    OBJDUMP and, for the names of its functions, PDBUTIL), with the PDB of the debug
#    archive beside it: Control Flow Guard, its time stamp, and a CodeView record that
#    names that PDB by the PDB's own GUID and age, as a debugger or a symbol server
#    matches them;
#  - a real backtrace from the packaged binary (the exe under Wine), read with the file of
#    the debug archive as the README says (addr2line, or for the exe SYMBOLIZER,
#    llvm-symbolizer, with the PDB), names main at the line of src/main.cpp that the
#    report names; with --no-frame-chain, for a machine whose code keeps no chain of
#    frames, it is the one line that says so.
#
#   sh tests/packages.sh BUILD_DIR ADDR2LINE - - [--no-frame-chain] [EMULATOR...]
#   sh tests/packages.sh BUILD_DIR SYMBOLIZER OBJDUMP PDBUTIL [EMULATOR...]     (Windows)
set -eu

tree=$(cd "$1" && pwd)
symbolizer=$2
objdump=$3
pdbutil=$4
shift 4
frame_chain=yes
if [ "${1:-}" = --no-frame-chain ]; then
    frame_chain=no
    shift
fi
# shellcheck source=/dev/null
. "$tree/packaging.env"
. "$(dirname "$0")/scratch.sh"
other=$(mktemp -d /dev/shm/print-token-packages.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work" "$other"' EXIT

fail() {
    echo "$*" >&2
    exit 1
}

# prints_line [EMULATOR...] PROGRAM: the program prints the line, and nothing else.
prints_line() {
    "$@" > "$work/out" < /dev/null
    printf '58d\n' | cmp -s - "$work/out"
}

dist="$source_dir/packaging/dist.sh"
# The source packages and what they build: those of the release row of the tree's machine,
# so none for a tree that builds the program another way (a check row's); the RPM
# packages only where an RPM distribution ships the machine.
case $system in win*) windows=yes ;; *) windows=no ;; esac
distributions=no
if [ "$windows" = no ] && [ "$role" = release ]; then
    distributions=yes
fi
srpm="" rpm=""
if [ "$distributions" = yes ] && [ -n "$rpm_architecture" ]; then
    srpm="$name-$version-1.src.rpm"
    rpm="$name-$version-1.$rpm_architecture.rpm"
fi

# The Authenticode test of a Windows tree's zip.
signing_test() {
    ca="$work/ca"
    sh "$source_dir/tests/test_ca.sh" "$ca"
    for run in 1 2; do
        AUTHENTICODE_CERT="$ca/chain.pem" AUTHENTICODE_KEY="$ca/key.pem" \
            SOURCE_DATE_EPOCH=$epoch sh "$dist" "$tree" "$work/signed-$run" > /dev/null
    done
    sh "$source_dir/tests/same_files.sh" "$work/signed-1" "$work/signed-2" "when signed again"
    # With the published signature alone, and no key, as make dist AUTHENTICODE_SIGNATURES
    # makes a signed release again.
    AUTHENTICODE_SIGNATURES="$work/signed-1" SOURCE_DATE_EPOCH=$epoch sh "$dist" "$tree" \
        "$work/attached" > /dev/null
    sh "$source_dir/tests/same_files.sh" "$work/signed-1" "$work/attached" \
        "when signed with the published signature"
    mkdir "$work/signed"
    unzip -q -d "$work/signed" "$work/signed-1/$package.zip"
    signed_exe="$work/signed/$package/$binary"
    osslsigncode verify -CAfile "$ca/ca.pem" -in "$signed_exe" > "$ca/verify" 2>&1 ||
        { cat "$ca/verify" >&2; fail "the signed exe does not verify against the test CA"; }
    python3 "$source_dir/tests/pe_facts.py" "$signed_exe" | grep -Eqx 'checksum (0x[0-9a-f]+) \1' ||
        fail "the signed exe's CheckSum is not its own"
    prints_line "$@" "$signed_exe" || fail "the signed exe did not print the line"
}
epoch=$(date +%s)
if [ "$distributions" = yes ]; then
    # The tree's sources as they are, committed or not, archived as the release archives
    # them.
    mkdir "$work/source"
    ALLOW_DIRTY=yes /usr/bin/python3 "$source_dir/packaging/source_archive.py" "$source_dir" \
        "$version" "$epoch" "$work/source" > /dev/null
fi
# packages OUT_DIR: the tree's packages, dist.sh's, the source packages and theirs.
packages() {
    sh "$dist" "$tree" "$1"
    if [ "$distributions" = yes ]; then
        sh "$source_dir/packaging/deb.sh" source "$work/source/$name-$version.tar.gz" "$tree" "$1"
        sh "$source_dir/packaging/deb.sh" build "$1/${name}_$deb_version.dsc" \
            "$deb_architecture" "$1"
    fi
    if [ -n "$rpm" ]; then
        sh "$source_dir/packaging/rpm.sh" source "$work/source/$name-$version.tar.gz" "$tree" "$1"
        sh "$source_dir/packaging/rpm.sh" build "$1/$srpm" "$rpm_architecture" "$1"
    fi
}
(umask 022 && TZ=UTC SOURCE_DATE_EPOCH=$epoch packages "$work/made")
sleep 1
(umask 077 && TZ=Pacific/Chatham SOURCE_DATE_EPOCH=$epoch packages "$other/again")
sh "$source_dir/tests/same_files.sh" "$work/made" "$other/again" "when made again"
made=$(cd "$work/made" && ls)

package="$name-$version-$system"
unpacked="$work/unpacked"
mkdir "$unpacked"
if [ "$windows" = yes ]; then
    [ "$made" = "$(printf '%s\n' "$package-debug.zip" "$package.zip")" ] ||
        fail "made: $made"
    unzip -q -d "$unpacked" "$work/made/$package.zip"
    unzip -q -d "$unpacked" "$work/made/$package-debug.zip"
    program="$unpacked/$package/$binary"
    signing_test "$@"
else
    # The source packages and theirs, where they are made; $srpm and $rpm one word each or
    # none, on purpose; in the order of ls's.
    debs=""
    if [ "$distributions" = yes ]; then
        dsc="${name}_$deb_version.dsc"
        deb="${name}_${deb_version}_$deb_architecture.deb"
        dbgsym="$name-dbgsym_${deb_version}_$deb_architecture.deb"
        debs="$dsc ${name}_$deb_version.debian.tar.xz ${name}_$version.orig.tar.gz $deb $dbgsym"
    fi
    # shellcheck disable=SC2086
    [ "$made" = "$(printf '%s\n' $srpm $rpm $debs "$package-debug.tar.gz" "$package.tar.gz" |
        sort)" ] || fail "made: $made"
    tar -xzf "$work/made/$package.tar.gz" -C "$unpacked"
    tar -xzf "$work/made/$package-debug.tar.gz" -C "$unpacked"
    program="$unpacked/$package/bin/$binary"
fi
if [ "$distributions" = yes ]; then
    dsc="$work/made/$dsc" deb="$work/made/$deb" dbgsym="$work/made/$dbgsym"
    # lintian says "N:" for the overrides' comments, "O:" for what they override, and with
    # its information shown, "unused-override" for one that overrides nothing: each
    # override is for the kind of image that needs it.
    lintian --fail-on error,warning --display-info "$dsc" "$deb" "$dbgsym" > "$work/lintian" 2>&1 ||
        { cat "$work/lintian" >&2; fail "lintian: the source package or its Debian packages"; }
    if grep -q ' unused-override ' "$work/lintian"; then
        cat "$work/lintian" >&2
        fail "lintian: an override that overrides nothing"
    fi
    # The build dependencies as dpkg reads them for each pair of build profiles, against a
    # database that has no package, so that it names every one the build asks for:
    # GoogleTest, the checks' driver's, only with neither the cross nor the nocheck profile.
    tar -xJf "$work/made/${name}_$deb_version.debian.tar.xz" -C "$work" debian/control \
        debian/copyright
    mkdir "$work/no-packages"
    : > "$work/no-packages/status"
    for profiles in - nocheck cross cross,nocheck; do
        unmet=$(dpkg-checkbuilddeps --admindir="$work/no-packages" -P "${profiles#-}" \
            "$work/debian/control" 2>&1 || true)
        case $profiles in -) expected=yes ;; *) expected=no ;; esac
        case $unmet in *' libgtest-dev'*) asked=yes ;; *) asked=no ;; esac
        [ "$asked" = "$expected" ] ||
            fail "build profiles $profiles: GoogleTest asked for: $asked ($unmet)"
    done
    # Each file of the source archive under another licence than the project's has a
    # stanza of its own in the copyright file: the published schemas, whose licence files
    # lie beside them.
    patterns=$(sed -n 's/^Files: //p' "$work/debian/copyright" | tr ' ' '\n' | grep -vx '\*')
    for schema in $(tar -tzf "$work/source/$name-$version.tar.gz" | grep '/packaging/schemas/.*\.json$'); do
        schema=${schema#*/}
        covered=no
        set -f
        for pattern in $patterns; do
            # shellcheck disable=SC2254
            case $schema in $pattern) covered=yes ;; esac
        done
        set +f
        [ "$covered" = yes ] || fail "debian/copyright has no stanza of its own for $schema"
    done
    # contents DEB: its files and links with their modes, in $work/contents; root must own
    # every entry.
    contents() {
        dpkg-deb -c "$1" | awk '
            $2 != "root/root" { print "not owned by root: " $0; wrong = 1 }
            $1 ~ /^[-l]/ { $2 = $3 = $4 = $5 = ""; gsub(/  +/, " "); print }
            END { exit wrong }' > "$work/contents" || { cat "$work/contents" >&2; fail "owners"; }
    }
    contents "$deb"
    cat > "$work/expected" <<EOF
-rwxr-xr-x ./usr/bin/$name
-rw-r--r-- ./usr/share/doc/$name/README.md.gz
-rw-r--r-- ./usr/share/doc/$name/changelog.Debian.gz
-rw-r--r-- ./usr/share/doc/$name/copyright
-rw-r--r-- ./usr/share/lintian/overrides/$name
-rw-r--r-- ./usr/share/man/man1/$name.1.gz
EOF
    diff -u "$work/expected" "$work/contents" >&2 || fail "the Debian package's files differ (+)"
    dpkg-deb -x "$deb" "$work/deb"
    prints_line "$@" "$work/deb/usr/bin/$name" ||
        fail "the Debian package's binary did not print the line"
    cmp "$work/deb/usr/bin/$name" "$program" || fail "the Debian package's binary is not the tarball's"
    # The -dbgsym package: the debug archive's file, named by the binary's build ID.
    build_id=$(LC_ALL=C readelf --notes "$program" | sed -n 's/^ *Build ID: //p')
    debug_path=./usr/lib/debug/.build-id/$(echo "$build_id" | cut -c1-2)/$(echo "$build_id" | cut -c3-).debug
    contents "$dbgsym"
    printf '%s\n' "-rw-r--r-- $debug_path" "lrwxrwxrwx ./usr/share/doc/$name-dbgsym -> $name" \
        > "$work/expected"
    diff -u "$work/expected" "$work/contents" >&2 || fail "the -dbgsym package's files differ (+)"
    dpkg-deb -x "$dbgsym" "$work/dbgsym"
    cmp "$work/dbgsym/$debug_path" "$unpacked/$package-debug/$debug_file" ||
        fail "the -dbgsym package's debug file is not the debug archive's"

    if [ -n "$rpm" ]; then
        rpm -K --nosignature "$work/made/$rpm" > "$work/rpm-k" 2>&1 ||
            { cat "$work/rpm-k" >&2; fail "rpm -K: $rpm"; }
        rpmlint -c "$source_dir/packaging/rpm/rpmlint.toml" "$work/made/$rpm" "$work/made/$srpm" \
            > "$work/rpmlint" 2>&1 && grep -q ' 0 errors, 0 warnings,' "$work/rpmlint" ||
            { cat "$work/rpmlint" >&2; fail "rpmlint: $rpm, $srpm"; }
        requires=$(rpm -qp --requires "$work/made/$rpm" 2>/dev/null | grep -v '^rpmlib(' || true)
        [ -z "$requires" ] || fail "the RPM package requires $requires"
        root="$work/rpm-root"
        # Debian's rpm warns on standard error that Debian installs packages otherwise.
        { rpm --root "$root" --initdb &&
            rpm --root "$root" -i --nodeps --ignorearch --nosignature "$work/made/$rpm"; } \
            > "$work/rpm-i" 2>&1 || { cat "$work/rpm-i" >&2; fail "rpm -i: $rpm"; }
        rpm --root "$root" -V "$name" || fail "rpm -V: the installed files differ from the package's"
        prints_line "$@" "$root/usr/bin/$name" || fail "the RPM package's binary did not print the line"
        cmp "$root/usr/bin/$name" "$program" || fail "the RPM package's binary is not the tarball's"
    fi
fi

# The backtrace, from the packaged binary as a user would get it in a report.
prints_line "$@" "$program" || fail "$program did not print the line"
PRINT_TOKEN_BACKTRACE=1 "$@" "$program" > /dev/full 2> "$work/report" < /dev/null || true
if [ "$frame_chain" = no ]; then
    grep -q "^no stack backtrace of thread 'main': " "$work/report" ||
        { cat "$work/report" >&2; fail "the packaged backtrace is not the line that says it has no frames"; }
    echo "$made" | tr '\n' ' '
    echo ": the same when made again; the packaged backtrace says it has no frames"
    exit 0
fi
debug_file="$unpacked/$package-debug/$debug_file"
if [ "$windows" = yes ]; then
    # The PDB beside the exe, where the tools look for the one its debug directory names.
    cp "$debug_file" "$(dirname "$program")/"
    sh "$source_dir/tests/hardening.sh" pe "$objdump" "$pdbutil" "$program" "$version" ||
        fail "the exe in the zip, with the debug archive's PDB, lacks some of its hardening"
fi
# Each frame's offset from its module, less one, since a return address follows its call:
# for addr2line an address of the debug file, whose image starts at 0; for llvm-symbolizer
# an offset from the exe's image base (--relative-address).
sed -n "s/^ *[0-9]*: $binary+\(0x[0-9a-f]*\).*/\1/p" "$work/report" > "$work/offsets"
[ -s "$work/offsets" ] || { cat "$work/report" >&2; fail "no frame of $binary in the report"; }
while read -r offset; do
    address=$(printf '%#x' $((offset - 1)))
    if [ "$windows" = yes ]; then
        "$symbolizer" --obj="$program" --relative-address "$address"
    else
        "$symbolizer" -Cfi -e "$debug_file" "$address"
    fi
done < "$work/offsets" > "$work/symbolised"
# main, at the line whose failure the report names: the line, then llvm-symbolizer's column,
# or nothing, or from binutils 2.44 on, addr2line's discriminator where the line has more
# than one block.
line=$(sed -n 's/^print-token: thread .main. failed at src\/main\.cpp:\([0-9]*\):$/\1/p' "$work/report")
[ -n "$line" ] || { cat "$work/report" >&2; fail "no failure in src/main.cpp in the report"; }
awk -v line="$line" 'previous == "main" &&
    $0 ~ "(^|/)src/main\\.cpp:" line "(:|$| \\(discriminator [0-9]+\\)$)" { found = 1 }
    { previous = $0 } END { exit !found }' "$work/symbolised" ||
    { cat "$work/report" "$work/symbolised" >&2; fail "main at src/main.cpp:$line not found"; }
echo "$made" | tr '\n' ' '
echo ": the same when made again; main at src/main.cpp:$line found from the packaged backtrace"
