#!/usr/bin/python3
"""Checks the release files that span build trees, in DIST_DIR, against the published
schemas vendored in packaging/schemas (with Debian's python3-jsonschema and python3-yaml,
hence Debian's own python3) and against the files they describe:

  - the winget manifests and the scoop manifest validate, each sum they give is its zip's,
    each exe they name is in its zip (the exes named are printed, one a line, as
    ZIP<tab>PATH, for the caller to run), and the licence that winget's names is a file of
    the release;
  - the SPDX document validates and lists every file of the release but the sums, their
    signature and itself, each with its SHA-256;
  - SHA256SUMS lists every file but itself and its signature, each with its sum;
  - every machine of the table of targets (cmake/targets.tsv) that this system builds has
    its package, and its Debian package and RPM where the table names them; a machine
    that it leaves out has none.

    check_release.py SCHEMA_DIR DIST_DIR [--broken]

With --broken it checks a few broken copies of the manifests instead (a wrong sum, a
missing field, a path not in the zip) and succeeds only when each of them is refused.

And the container image, as skopeo reads it out of the archive (tests/release.sh):

    check_release.py --oci-index INDEX.json
        an index of every platform that the table of targets (cmake/targets.tsv) ships
    check_release.py --oci-config CONFIG.json ARCH VERSION
        the image of ARCH starts /print-token as 65534 and is labelled with VERSION, its
        commit and its licence
    check_release.py --oci-layer MANIFEST.json         one layer, whose digest it prints
"""
import copy
import hashlib
import json
import os
import re
import sys
import zipfile

import jsonschema
import yaml

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging"))
import targets  # noqa: E402  (the table's reader, beside the release scripts)

# The line that winget-pkgs' validation asks for at the top of each manifest.
WINGET_SCHEMA_LINE = (
    "# yaml-language-server: $schema=https://aka.ms/winget-manifest.{}.1.12.0.schema.json"
)


class Refused(Exception):
    pass


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def validate(value, schema_dir, schema):
    with open(os.path.join(schema_dir, schema), encoding="utf-8") as file:
        try:
            jsonschema.validate(value, json.load(file))
        except jsonschema.ValidationError as error:
            raise Refused(f"{schema}: {error.message}") from error


def release_file(dist, url):
    """The release file that a download address names."""
    path = os.path.join(dist, url.rsplit("/", 1)[1])
    if not os.path.exists(path):
        raise Refused(f"{url}: no such file in the release")
    return path


def check_in_zip(zip_path, member):
    with zipfile.ZipFile(zip_path) as archive:
        if member not in archive.namelist():
            raise Refused(f"{os.path.basename(zip_path)} holds no {member}")


def check_winget(dist, schema_dir, manifests):
    """manifests: the three documents by type. Yields (zip, path in zip) of each exe."""
    for kind, schema in (("installer", "manifest.installer.1.12.0.json"),
                         ("defaultLocale", "manifest.defaultLocale.1.12.0.json"),
                         ("version", "manifest.version.1.12.0.json")):
        validate(manifests[kind], schema_dir, schema)
        if manifests[kind]["ManifestType"] != kind:
            raise Refused(f"the {kind} manifest says it is {manifests[kind]['ManifestType']}")
    release_file(dist, manifests["defaultLocale"]["LicenseUrl"])
    installer = manifests["installer"]
    for entry in installer["Installers"]:
        zip_path = release_file(dist, entry["InstallerUrl"])
        if entry["InstallerSha256"].lower() != sha256(zip_path):
            raise Refused(f"winget: the sum of {os.path.basename(zip_path)} is not its own")
        files = entry.get("NestedInstallerFiles", installer.get("NestedInstallerFiles"))
        for nested in files:
            member = nested["RelativeFilePath"].replace("\\", "/")
            check_in_zip(zip_path, member)
            yield zip_path, member


def check_scoop(dist, schema_dir, manifest):
    validate(manifest, schema_dir, "scoop.schema.json")
    for machine, entry in manifest["architecture"].items():
        zip_path = release_file(dist, entry["url"])
        if entry["hash"].lower() != sha256(zip_path):
            raise Refused(f"scoop: the {machine} sum of {os.path.basename(zip_path)} is not its own")
        member = f"{entry['extract_dir']}/{manifest['bin']}"
        check_in_zip(zip_path, member)
        yield zip_path, member


def release_files(dist, *left_out):
    return sorted(f for f in os.listdir(dist) if f not in left_out)


def check_sbom_and_sums(dist, schema_dir):
    documents = [f for f in os.listdir(dist) if f.endswith(".spdx.json")]
    if len(documents) != 1:
        raise Refused(f"expected one SPDX document, found {documents}")
    with open(os.path.join(dist, documents[0]), encoding="utf-8") as file:
        sbom = json.load(file)
    validate(sbom, schema_dir, "spdx-2.3-schema.json")
    listed = {
        entry["fileName"].removeprefix("./"): next(
            c["checksumValue"] for c in entry["checksums"] if c["algorithm"] == "SHA256")
        for entry in sbom["files"]
    }
    expected = release_files(dist, "SHA256SUMS", "SHA256SUMS.minisig", documents[0])
    if sorted(listed) != expected:
        raise Refused(f"the SBOM lists {sorted(listed)}, the release has {expected}")
    for name, digest in listed.items():
        if digest != sha256(os.path.join(dist, name)):
            raise Refused(f"the SBOM's sum of {name} is not its own")

    with open(os.path.join(dist, "SHA256SUMS"), encoding="utf-8") as file:
        sums = dict(reversed(line.rstrip("\n").split("  ", 1)) for line in file)
    expected = release_files(dist, "SHA256SUMS", "SHA256SUMS.minisig")
    if sorted(sums) != expected:
        raise Refused(f"SHA256SUMS lists {sorted(sums)}, the release has {expected}")
    for name, digest in sums.items():
        if digest != sha256(os.path.join(dist, name)):
            raise Refused(f"SHA256SUMS: the sum of {name} is not its own")


def machine_files(row):
    """The release files of a machine's row, what each is and the pattern of its name."""
    package, deb, rpm = (re.escape(row[column]) for column in ("package", "deb", "rpm"))
    yield "package", rf"-{package}\.(tar\.gz|zip)$"
    yield "debug archive", rf"-{package}-debug\.(tar\.gz|zip)$"
    if deb:
        yield "Debian package", rf"^[^_]*(?<!-dbgsym)_[^_]*_{deb}\.deb$"
        yield "-dbgsym package", rf"-dbgsym_[^_]*_{deb}\.deb$"
    if rpm:
        yield "RPM", rf"\.{rpm}\.rpm$"


def check_machines(dist):
    """The release holds the machines that this system builds (packaging/targets.sh leaves
    out a row whose packages its Debian release lacks), each whole, and no other."""
    files = os.listdir(dist)
    built = [row["preset"] for row in targets.released()]
    for row in targets.rows():
        if row["role"] != "release":
            continue
        held = {what: any(re.search(pattern, file) for file in files)
                for what, pattern in machine_files(row)}
        if row["preset"] in built and not all(held.values()):
            missing = [what for what, there in held.items() if not there]
            raise Refused(f"{row['preset']}: no {', '.join(missing)} in the release")
        if row["preset"] not in built and any(held.values()):
            there = [what for what, there in held.items() if there]
            raise Refused(f"{row['preset']}, which this system does not build: its {', '.join(there)}")


def load_manifests(dist):
    winget = {}
    for file in sorted(f for f in os.listdir(dist) if f.endswith(".yaml")):
        with open(os.path.join(dist, file), encoding="utf-8") as stream:
            text = stream.read()
        document = yaml.safe_load(text)
        if text.splitlines()[0] != WINGET_SCHEMA_LINE.format(document["ManifestType"]):
            sys.exit(f"check_release: {file} does not start with its schema line")
        winget[document["ManifestType"]] = document
    if sorted(winget) != ["defaultLocale", "installer", "version"]:
        sys.exit(f"check_release: winget manifests of {sorted(winget)}")
    scoop_files = [f for f in os.listdir(dist) if f.endswith(".json") and not f.endswith(".spdx.json")]
    with open(os.path.join(dist, scoop_files[0]), encoding="utf-8") as stream:
        scoop = json.load(stream)
    return winget, scoop


def broken_copies(winget, scoop):
    """(what is wrong, winget manifests, scoop manifest), one fault each."""
    wrong_sum = copy.deepcopy(winget)
    wrong_sum["installer"]["Installers"][0]["InstallerSha256"] = "0" * 64
    yield "a wrong winget sum", wrong_sum, scoop
    no_licence = copy.deepcopy(winget)
    del no_licence["defaultLocale"]["License"]
    yield "a winget locale without its licence", no_licence, scoop
    wrong_path = copy.deepcopy(winget)
    wrong_path["installer"]["Installers"][1]["NestedInstallerFiles"][0]["RelativeFilePath"] = "x.exe"
    yield "a winget path not in its zip", wrong_path, scoop
    no_licence_file = copy.deepcopy(winget)
    no_licence_file["defaultLocale"]["LicenseUrl"] += ".txt"
    yield "a winget licence address that names no release file", no_licence_file, scoop
    scoop_sum = copy.deepcopy(scoop)
    scoop_sum["architecture"]["64bit"]["hash"] = "f" * 64
    yield "a wrong scoop sum", winget, scoop_sum
    scoop_version = copy.deepcopy(scoop)
    del scoop_version["version"]
    yield "a scoop manifest without its version", winget, scoop_version


def load_json(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def check_oci(arguments):
    """The image's checks, one a call: fails with what is wrong."""
    kind, path = arguments[0], arguments[1]
    document = load_json(path)
    if kind == "--oci-index":
        platforms = sorted("/".join(m["platform"][key] for key in ("os", "architecture", "variant")
                                    if key in m["platform"]) for m in document["manifests"])
        shipped = sorted(row["oci"] for row in targets.released() if row["oci"])
        if platforms != shipped:
            sys.exit(f"check_release: the index holds {platforms}, not {shipped}")
    elif kind == "--oci-config":
        architecture, version = arguments[2], arguments[3]
        config, labels = document["config"], document["config"].get("Labels", {})
        wanted = {
            "architecture": document["architecture"] == architecture and document["os"] == "linux",
            "entry point": config["Entrypoint"] == ["/print-token"],
            "user": config["User"] == "65534:65534",
            "version label": labels.get("org.opencontainers.image.version") == version,
            "commit label": re.fullmatch(r"[0-9a-f]{40}(-dirty)?",
                                         labels.get("org.opencontainers.image.revision", "")),
            "licence label": labels.get("org.opencontainers.image.licenses") == "MIT",
        }
        wrong = [what for what, held in wanted.items() if not held]
        if wrong:
            sys.exit(f"check_release: the {architecture} image's {', '.join(wrong)}: {document}")
    elif kind == "--oci-layer":
        layers = document["layers"]
        if len(layers) != 1:
            sys.exit(f"check_release: the image has {len(layers)} layers")
        print(layers[0]["digest"].split(":")[1])
    else:
        sys.exit(f"check_release: no check {kind}")


def main():
    arguments = sys.argv[1:]
    if arguments and arguments[0].startswith("--oci-"):
        check_oci(arguments)
        return
    broken = "--broken" in arguments
    arguments = [a for a in arguments if a != "--broken"]
    if len(arguments) != 2:
        sys.exit("usage: check_release.py SCHEMA_DIR DIST_DIR [--broken]")
    schema_dir, dist = arguments
    winget, scoop = load_manifests(dist)
    if broken:
        for fault, winget_copy, scoop_copy in broken_copies(winget, scoop):
            try:
                list(check_winget(dist, schema_dir, winget_copy))
                list(check_scoop(dist, schema_dir, scoop_copy))
            except Refused as refusal:
                print(f"refused, as it must be: {fault} ({refusal})", file=sys.stderr)
                continue
            sys.exit(f"check_release: {fault} was not refused")
        return
    try:
        exes = set(check_winget(dist, schema_dir, winget)) | set(check_scoop(dist, schema_dir, scoop))
        check_sbom_and_sums(dist, schema_dir)
        check_machines(dist)
    except Refused as refusal:
        sys.exit(f"check_release: {refusal}")
    for zip_path, member in sorted(exes):
        print(f"{zip_path}\t{member}")


if __name__ == "__main__":
    main()
