#!/usr/bin/env python3
"""Makes the release files that span build trees, in DIST_DIR beside the packages that
packaging/dist.sh made there for each tree:

  - PACKAGE-VERSION-oci.tar: an OCI image archive, the static Linux binary alone with the
    licence, as a multi-arch index of every Linux machine the table of targets
    (cmake/targets.tsv) gives a platform;
  - the winget manifests (installer, defaultLocale, version) and the scoop manifest of the
    Windows zips;
  - LICENSE, the licence, which the winget manifest names by its download address;
  - PACKAGE-VERSION.spdx.json: an SPDX 2.3 SBOM of every release file and of what went
    into the binaries;
  - SHA256SUMS of every file, and with MINISIGN_KEY set, SHA256SUMS.minisig.

    python3 packaging/release.py BUILD_DIR DIST_DIR

BUILD_DIR is any release tree (its packaging.env gives the project's facts). Everything
is the same to the byte when made again from the same packages: times are
SOURCE_DATE_EPOCH's, names are sorted, nothing random goes in.
"""
import gzip
import hashlib
import io
import json
import os
import re
import shlex
import subprocess
import sys
import tarfile
import time

import source_archive
import targets

# The machines that ship, from the table of targets: the Linux ones' packages and the
# platform of each in the container image's index, and the Windows zips' machine as winget
# and as scoop name it.
RELEASED = targets.released()
OCI_PLATFORMS = {row["package"]: row["oci"] for row in RELEASED if row["oci"]}
WINDOWS_ARCHITECTURES = {row["package"]: (row["winget"], row["scoop"])
                         for row in RELEASED if row["system"] == "Windows"}
# winget itself runs on Windows 10 1809 and later; the exes on Windows 7 and later.
WINGET_MINIMUM_OS = "10.0.17763.0"
WINGET_TAGS = ["cli", "console", "command-line", "token"]
# The user that the container runs as: nobody, as images without a user database do.
CONTAINER_USER = "65534:65534"


def facts(build_dir):
    """The project's facts from a tree's packaging.env (shell assignments of quoted words)."""
    values = {}
    with open(os.path.join(build_dir, "packaging.env"), encoding="utf-8") as env:
        for line in env:
            if "=" in line and not line.startswith("#"):
                name, _, value = line.strip().partition("=")
                values[name] = shlex.split(value)[0] if value else ""
    return values


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def file_sha256(path):
    with open(path, "rb") as file:
        return sha256(file.read())


def iso_time(epoch):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))


def write(path, data):
    with open(path, "wb") as file:
        file.write(data)


def tar_bytes(entries, epoch):
    """A tar archive of (name, bytes, mode) entries, in the order given, owned by root."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.GNU_FORMAT) as archive:
        for name, data, mode in entries:
            info = tarfile.TarInfo(name)
            info.size, info.mode, info.mtime = len(data), mode, epoch
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            archive.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def canonical_json(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":")).encode()


def tarball_member(path, suffix):
    """The bytes of the one member of the tarball at `path` whose name ends in `suffix`."""
    with tarfile.open(path) as archive:
        for member in archive.getmembers():
            if member.isfile() and member.name.endswith(suffix):
                return archive.extractfile(member).read()
    raise LookupError(f"{path} holds no {suffix}")


def release_commit(project):
    """The commit that the release is made from, as its source archive names it
    (packaging/source_archive.py): COMMIT, or COMMIT-dirty for a clone with changes that
    are not committed, which only ALLOW_DIRTY lets through."""
    return source_archive.release_commit(project["source_dir"])


def oci_annotations(project, epoch):
    """What a registry shows of the image, by the OCI image format's annotation keys."""
    return {
        "org.opencontainers.image.title": project["name"],
        "org.opencontainers.image.description": project["description"],
        "org.opencontainers.image.version": project["version"],
        "org.opencontainers.image.revision": release_commit(project),
        "org.opencontainers.image.licenses": "MIT",
        "org.opencontainers.image.source": project["homepage"],
        "org.opencontainers.image.created": iso_time(epoch),
    }


def oci_image(dist, project, epoch):
    """The OCI image archive, written as an image layout and archived. Each architecture's
    image is one layer, the binary and the licence at the root and nothing else, labelled
    and annotated with what a registry shows; the archive names it NAME:VERSION."""
    name, version = project["name"], project["version"]
    annotations = oci_annotations(project, epoch)
    blobs = {}

    def blob(data, media_type, **extra):
        digest = "sha256:" + sha256(data)
        blobs[digest] = data
        return dict(mediaType=media_type, digest=digest, size=len(data), **extra)

    manifests = []
    for system, oci_platform in OCI_PLATFORMS.items():
        # OS/ARCHITECTURE[/VARIANT], as the OCI image index names a platform.
        platform = dict(zip(("os", "architecture", "variant"), oci_platform.split("/")))
        tarball = os.path.join(dist, f"{name}-{version}-{system}.tar.gz")
        binary = tarball_member(tarball, f"/bin/{name}")
        licence = tarball_member(tarball, "/share/licenses/print-token/LICENSE")
        layer = tar_bytes([(name, binary, 0o755), ("LICENSE", licence, 0o644)], epoch)
        compressed = gzip.compress(layer, compresslevel=9, mtime=0)
        config = {
            **platform,
            "created": iso_time(epoch),
            "config": {"Entrypoint": [f"/{name}"], "User": CONTAINER_USER, "Labels": annotations},
            "rootfs": {"type": "layers", "diff_ids": ["sha256:" + sha256(layer)]},
            "history": [{"created": iso_time(epoch), "created_by": "packaging/release.py"}],
        }
        manifest = {
            "schemaVersion": 2,
            "mediaType": "application/vnd.oci.image.manifest.v1+json",
            "config": blob(canonical_json(config), "application/vnd.oci.image.config.v1+json"),
            "layers": [blob(compressed, "application/vnd.oci.image.layer.v1.tar+gzip")],
            "annotations": annotations,
        }
        manifests.append(
            blob(
                canonical_json(manifest),
                "application/vnd.oci.image.manifest.v1+json",
                platform=platform,
            )
        )
    index = {
        "schemaVersion": 2,
        "mediaType": "application/vnd.oci.image.index.v1+json",
        "manifests": manifests,
        "annotations": annotations,
    }
    top = {
        "schemaVersion": 2,
        "mediaType": "application/vnd.oci.image.index.v1+json",
        "manifests": [
            blob(
                canonical_json(index),
                "application/vnd.oci.image.index.v1+json",
                # podman loads it as localhost/NAME:VERSION, Docker as NAME:VERSION.
                annotations={"org.opencontainers.image.ref.name": f"{name}:{version}"},
            )
        ],
    }
    entries = [
        ("oci-layout", canonical_json({"imageLayoutVersion": "1.0.0"}), 0o644),
        ("index.json", canonical_json(top), 0o644),
    ]
    entries += [
        (f"blobs/sha256/{digest.split(':')[1]}", data, 0o644)
        for digest, data in sorted(blobs.items())
    ]
    write(os.path.join(dist, f"{name}-{version}-oci.tar"), tar_bytes(entries, epoch))


def yaml_text(value, indent=0):
    """YAML for the nested mappings, lists and strings of a winget manifest: strings are
    written JSON-quoted, which YAML reads the same."""
    space = " " * indent
    lines = []
    for key, item in value.items():
        if isinstance(item, list):
            lines.append(f"{space}{key}:")
            for element in item:
                if isinstance(element, dict):
                    inner = yaml_text(element, indent + 2).splitlines()
                    lines.append(f"{space}- {inner[0][indent + 2:]}")
                    lines.extend(inner[1:])
                else:
                    lines.append(f"{space}- {json.dumps(element)}")
        else:
            lines.append(f"{space}{key}: {json.dumps(item)}")
    return "\n".join(lines) + "\n"


def download_folder(project):
    """Where the release's files are downloaded from: under the base that make dist was
    given (DOWNLOAD_BASE), or the project's, a folder a version."""
    base = os.environ.get("DOWNLOAD_BASE") or project["download_base"]
    return base.rstrip("/"), f"{base.rstrip('/')}/{project['version']}"


# The licence as a release file of its own, for the winget manifest to name.
LICENCE_FILE = "LICENSE"


def licence(dist, project):
    with open(os.path.join(project["source_dir"], LICENCE_FILE), "rb") as file:
        write(os.path.join(dist, LICENCE_FILE), file.read())


def winget_identifier(project):
    """Publisher.Package, each part the name's words run together, capitalised, as
    winget-pkgs names them: the publisher part the manifests' Publisher's own."""
    def pascal(text):
        return "".join(word[:1].upper() + word[1:] for word in re.split(r"[^A-Za-z0-9]+", text))
    return f"{pascal(project['publisher'])}.{pascal(project['name'])}"


def windows_manifests(dist, project, epoch):
    """winget's multi-file manifest 1.12.0 and a scoop manifest, every Windows machine: the
    zips' sums, the download address of each, and the exe inside each zip."""
    name, version = project["name"], project["version"]
    base, download = download_folder(project)
    identifier = winget_identifier(project)
    installers, scoop_architectures, scoop_updates = [], {}, {}
    for system, (winget_machine, scoop_machine) in WINDOWS_ARCHITECTURES.items():
        folder = f"{name}-{version}-{system}"
        zip_sum = file_sha256(os.path.join(dist, f"{folder}.zip"))
        url = f"{download}/{folder}.zip"
        installers.append(
            {
                "Architecture": winget_machine,
                "InstallerUrl": url,
                "InstallerSha256": zip_sum.upper(),
                "NestedInstallerFiles": [
                    {"RelativeFilePath": f"{folder}\\{name}.exe", "PortableCommandAlias": name}
                ],
            }
        )
        scoop_architectures[scoop_machine] = {
            "url": url,
            "hash": zip_sum,
            "extract_dir": folder,
        }
        # What a bucket's update bot fills in for a new version: the same names with it.
        scoop_updates[scoop_machine] = {
            "url": f"{base}/$version/{name}-$version-{system}.zip",
            "hash": {"url": f"{base}/$version/SHA256SUMS"},
            "extract_dir": f"{name}-$version-{system}",
        }
    common = {"PackageIdentifier": identifier, "PackageVersion": version}
    manifests = {
        f"{identifier}.installer.yaml": {
            **common,
            "MinimumOSVersion": WINGET_MINIMUM_OS,
            "InstallerType": "zip",
            "NestedInstallerType": "portable",
            "Commands": [name],
            "ReleaseDate": time.strftime("%Y-%m-%d", time.gmtime(epoch)),
            "Installers": installers,
            "ManifestType": "installer",
            "ManifestVersion": "1.12.0",
        },
        f"{identifier}.locale.en-US.yaml": {
            **common,
            "PackageLocale": "en-US",
            "Publisher": project["publisher"],
            "PublisherUrl": project["homepage"],
            "PackageName": name,
            "PackageUrl": project["homepage"],
            "License": "MIT",
            "LicenseUrl": f"{download}/{LICENCE_FILE}",
            "ShortDescription": project["description"],
            "Moniker": name,
            "Tags": WINGET_TAGS,
            "ManifestType": "defaultLocale",
            "ManifestVersion": "1.12.0",
        },
        f"{identifier}.yaml": {
            **common,
            "DefaultLocale": "en-US",
            "ManifestType": "version",
            "ManifestVersion": "1.12.0",
        },
    }
    for file, manifest in manifests.items():
        # The schema line first, as winget-pkgs' validation asks, then the project's.
        header = (
            f"# yaml-language-server: $schema=https://aka.ms/winget-manifest."
            f"{manifest['ManifestType']}.1.12.0.schema.json\n"
            f"# {identifier} {version}: made by packaging/release.py\n\n"
        )
        write(os.path.join(dist, file), (header + yaml_text(manifest)).encode())
    scoop = {
        "version": version,
        "description": project["description"],
        "homepage": project["homepage"],
        "license": "MIT",
        "architecture": scoop_architectures,
        "bin": f"{name}.exe",
        # The latest version, read from the sums that the hosting serves under latest/.
        "checkver": {
            "url": f"{base}/latest/SHA256SUMS",
            "regex": f"{name}-([\\d.]+)-{re.escape(next(iter(WINDOWS_ARCHITECTURES)))}\\.zip",
        },
        "autoupdate": {"architecture": scoop_updates},
    }
    write(os.path.join(dist, f"{name}.json"), (json.dumps(scoop, indent=4) + "\n").encode())


def debian_version(package):
    """The package's name, with its architecture where it is one machine's, and its
    version: one package, one version, however many architectures are installed."""
    fields = "${Package}:${Architecture} ${Version}" if ":" in package else "${Package} ${Version}"
    name, version = subprocess.run(
        ["dpkg-query", "-W", "-f", fields, package],
        check=True, capture_output=True, text=True,
    ).stdout.split(" ", 1)
    return name, version


# What went into the binaries beside the program's own code, each with the Debian package
# it came from (NAME:ARCH where the package is one machine's: one version each), that
# part's licence as Debian's copyright file gives it, and how each release file that holds
# a binary takes it: "static" (the file statically links it), "build" (header-only, a build
# dependency of the file) or "contains". libgcc is linked, but no binary takes any code
# from it, and so it is no ingredient.
PUBLIC_DOMAIN = "LicenseRef-public-domain"
# The licences of the packages that go into binaries, as Debian's copyright files give them.
LICENCES = {
    "libstdc++": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "g++-mingw-w64": "GPL-3.0-or-later WITH GCC-exception-3.1",
    "mingw-w64": f"ZPL-2.1 AND {PUBLIC_DOMAIN}",
}


def ingredients():
    """What went into the shipped binaries, by the table of targets: each machine's C++
    headers and system headers, build dependencies, and what its binary links statically
    (mingw-w64's import stubs, in the x86 exes, which link its import library of
    KERNEL32; the arm64 exe's import library is made from the project's own list). One
    entry a package, with every machine that takes it and how."""
    parts = (("headers", "build", "the C++ standard library's headers, header-only"),
             ("sdk", "build", "the system's headers"),
             ("links", "static", "KERNEL32's import library, whose import stubs the exe links"))
    entries = {}
    for row in RELEASED:
        for column, relation, comment in parts:
            package = row[column]
            if not package:
                continue
            licence = next(licence for prefix, licence in LICENCES.items()
                           if package.startswith(prefix))
            name = package.split(":")[0]
            entry = entries.setdefault(package, (name, package, licence, [], {}))
            if comment not in entry[3]:
                entry[3].append(comment)
            entry[4].setdefault(relation, []).append(row["package"])
    return [(name, package, licence, "; ".join(comments), list(relations.items()))
            for name, package, licence, comments, relations in entries.values()]


INGREDIENTS = ingredients()
EXTRACTED_LICENCES = [
    {
        "licenseId": PUBLIC_DOMAIN,
        "name": "public domain",
        "extractedText": "Parts of mingw-w64 are in the public domain, as Debian's copyright "
                         "file of the mingw-w64 packages says: \"This file has no copyright "
                         "assigned and is placed in the Public Domain.\"",
    }
]
RELATIONSHIPS = {"static": "STATIC_LINK", "build": "BUILD_DEPENDENCY_OF", "contains": "CONTAINS"}


def binary_systems(file):
    """The machines whose binary the release file holds, by its name: a package's name for
    the machine, Debian's or RPM's, and the container image, which holds every Linux one;
    none for the debug archives and the -dbgsym packages, which hold debug information."""
    if "-debug" in file or "-dbgsym_" in file:
        return []
    systems = []
    for row in RELEASED:
        marks = [f"-{row['package']}."]
        if row["deb"]:
            marks.append(f"_{row['deb']}.deb")
        if row["rpm"]:
            marks.append(f".{row['rpm']}.rpm")
        if row["oci"]:
            marks.append("-oci.tar")
        if any(mark in file for mark in marks):
            systems.append(row["package"])
    return systems


# The Linux binaries' error texts are musl's wording, kept in the tree
# (src/linux/error_texts.hpp), not taken from a package at build time.
ERROR_TEXTS = {
    "name": "musl's error texts",
    "version": "1.2.3",
    "licence": "MIT",
    "comment": "the wording of the Linux binaries' error texts (src/linux/error_texts.hpp), "
               "that of musl's strerror; musl's copyright and licence are in LICENSE",
    "relations": [("contains", [row["package"] for row in RELEASED if row["system"] == "Linux"])],
}


def spdx_id(text):
    return "SPDXRef-" + "".join(c if c.isalnum() or c in ".-" else "-" for c in text)


def sbom(dist, project, epoch, files):
    name, version = project["name"], project["version"]
    document = f"{name}-{version}.spdx.json"
    listed = [file for file in files if file != document]
    # Each file read once, for both of the sums that SPDX names.
    digests = {}
    for file in listed:
        with open(os.path.join(dist, file), "rb") as stream:
            data = stream.read()
        digests[file] = {"SHA256": sha256(data), "SHA1": hashlib.sha1(data).hexdigest()}
    release_digest = sha256("".join(f"{digests[f]['SHA256']}  {f}\n" for f in listed).encode())
    packages = [
        {
            "SPDXID": "SPDXRef-Package-print-token",
            "name": name,
            "versionInfo": version,
            "supplier": "Organization: " + project["publisher"],
            "downloadLocation": download_folder(project)[1],
            "homepage": project["homepage"],
            "licenseConcluded": "MIT",
            "licenseDeclared": "MIT",
            "copyrightText": "NOASSERTION",
            "sourceInfo": f"built from commit {release_commit(project)}",
            "filesAnalyzed": True,
            "packageVerificationCode": {
                "packageVerificationCodeValue": hashlib.sha1(
                    "".join(sorted(digests[f]["SHA1"] for f in listed)).encode()
                ).hexdigest()
            },
            "hasFiles": [spdx_id("File-" + f) for f in listed],
        }
    ]
    relationships = [
        {"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
         "relatedSpdxElement": "SPDXRef-Package-print-token"}
    ]
    def relate(identifier, relations):
        for relation, systems in relations:
            for file in listed:
                if set(binary_systems(file)) & set(systems):
                    file_id = spdx_id("File-" + file)
                    pair = (identifier, file_id) if relation == "build" else (file_id, identifier)
                    relationships.append({"spdxElementId": pair[0],
                                          "relationshipType": RELATIONSHIPS[relation],
                                          "relatedSpdxElement": pair[1]})

    for label, package, licence, comment, relations in INGREDIENTS:
        identifier = spdx_id("Package-" + package)
        package_name, package_version = debian_version(package)
        packages.append(
            {
                "SPDXID": identifier,
                "name": label,
                "versionInfo": package_version,
                "supplier": "Organization: Debian",
                "downloadLocation": "NOASSERTION",
                "licenseConcluded": licence,
                "licenseDeclared": licence,
                "copyrightText": "NOASSERTION",
                "filesAnalyzed": False,
                "comment": f"Debian package {package_name}: {comment}",
                "externalRefs": [
                    {
                        "referenceCategory": "PACKAGE-MANAGER",
                        "referenceType": "purl",
                        "referenceLocator": f"pkg:deb/debian/{package_name}@{package_version}",
                    }
                ],
            }
        )
        relate(identifier, relations)
    packages.append(
        {
            "SPDXID": "SPDXRef-Package-musl-error-texts",
            "name": ERROR_TEXTS["name"],
            "versionInfo": ERROR_TEXTS["version"],
            "supplier": "NOASSERTION",
            "downloadLocation": "NOASSERTION",
            "licenseConcluded": ERROR_TEXTS["licence"],
            "licenseDeclared": ERROR_TEXTS["licence"],
            "copyrightText": "Copyright 2005-2020 Rich Felker, et al.",
            "filesAnalyzed": False,
            "comment": ERROR_TEXTS["comment"],
            "externalRefs": [
                {
                    "referenceCategory": "PACKAGE-MANAGER",
                    "referenceType": "purl",
                    "referenceLocator": f"pkg:generic/musl@{ERROR_TEXTS['version']}",
                }
            ],
        }
    )
    relate("SPDXRef-Package-musl-error-texts", ERROR_TEXTS["relations"])
    spdx_files = [
        {
            "SPDXID": spdx_id("File-" + file),
            "fileName": "./" + file,
            "checksums": [
                {"algorithm": algorithm, "checksumValue": value}
                for algorithm, value in digests[file].items()
            ],
            "licenseConcluded": "NOASSERTION",
            "copyrightText": "NOASSERTION",
        }
        for file in listed
    ]
    document_value = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"{name}-{version}",
        # Derived from the release's files, so that the same release has the same name and
        # another release another.
        "documentNamespace": f"{project['homepage']}spdx/{name}-{version}-{release_digest}",
        "creationInfo": {
            "created": iso_time(epoch),
            "creators": ["Tool: packaging/release.py", "Organization: " + project["publisher"]],
        },
        "packages": packages,
        "hasExtractedLicensingInfos": EXTRACTED_LICENCES,
        "files": spdx_files,
        "relationships": relationships,
    }
    write(os.path.join(dist, document), (json.dumps(document_value, indent=2) + "\n").encode())


def sums_and_signature(dist, project):
    """SHA256SUMS of every file but itself and its signature, and the signature when a key
    is given. minisign's default trusted comment holds the time of signing; the release's
    names the file, the project and the version instead, so that signing again gives the
    same file (Ed25519 signatures are deterministic)."""
    files = sorted(f for f in os.listdir(dist) if f not in ("SHA256SUMS", "SHA256SUMS.minisig"))
    sums = "".join(f"{file_sha256(os.path.join(dist, f))}  {f}\n" for f in files)
    write(os.path.join(dist, "SHA256SUMS"), sums.encode())
    signature = os.path.join(dist, "SHA256SUMS.minisig")
    if os.path.exists(signature):
        os.remove(signature)
    key = os.environ.get("MINISIGN_KEY")
    if key:
        comment = f"SHA256SUMS of {project['name']} {project['version']}"
        subprocess.run(
            ["minisign", "-S", "-s", key, "-m", os.path.join(dist, "SHA256SUMS"),
             "-x", signature, "-t", comment, "-c", comment],
            check=True,
        )


def release_epoch(project):
    """The release's date, as every step takes it (packaging/release_epoch.sh)."""
    script = os.path.join(project["source_dir"], "packaging", "release_epoch.sh")
    return int(subprocess.run(["sh", script, project["source_dir"]], check=True,
                              capture_output=True, text=True).stdout)


def buildinfo(dist, project, epoch):
    """print-token-VERSION.buildinfo, in the manner of Debian's .buildinfo: the commit, the
    date, the Debian release that made it (its name as /etc/os-release gives it, without
    the point release, which a package's version already tells), and the Debian version of
    each package whose work is in the release's bytes, as
    the install step lists them for the release (tests/install-deps.sh list dist): the
    compilers, linkers and headers, and the writers of the archives, the packages and the
    image. Nothing that only tests or signs: a signed release is made again from its
    published signatures alone."""
    name, version = project["name"], project["version"]
    script = os.path.join(project["source_dir"], "tests", "install-deps.sh")
    packages = subprocess.run(["sh", script, "list", "dist"], check=True, capture_output=True,
                              text=True).stdout.split()
    machine = subprocess.run(["dpkg", "--print-architecture"], check=True,
                             capture_output=True, text=True).stdout.strip()
    installed = []
    for package in sorted(set(packages)):
        # A package named without an architecture is the build machine's, unless it is
        # architecture-independent and answers to its name alone.
        try:
            package_name, package_version = debian_version(
                package if ":" in package else f"{package}:{machine}")
        except subprocess.CalledProcessError:
            package_name, package_version = debian_version(package)
        installed.append(f" {package_name} (= {package_version})")
    text = (
        f"Format: 1.0\n"
        f"Source: {name}\n"
        f"Version: {version}\n"
        f"Commit: {release_commit(project)}\n"
        f"Build-Date: {email_date(epoch)}\n"
        f"Build-System: {targets.os_release()['PRETTY_NAME']}\n"
        f"Build-Architecture: {machine}\n"
        f"Build-Tools:\n" + ",\n".join(installed) + "\n"
    )
    write(os.path.join(dist, f"{name}-{version}.buildinfo"), text.encode())


def email_date(epoch):
    return time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(epoch))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: release.py BUILD_DIR DIST_DIR")
    project = facts(sys.argv[1])
    dist = sys.argv[2]
    epoch = release_epoch(project)
    oci_image(dist, project, epoch)
    licence(dist, project)
    windows_manifests(dist, project, epoch)
    buildinfo(dist, project, epoch)
    files = sorted(f for f in os.listdir(dist) if f not in ("SHA256SUMS", "SHA256SUMS.minisig"))
    sbom(dist, project, epoch, files)
    sums_and_signature(dist, project)


if __name__ == "__main__":
    main()
