#!/usr/bin/python3
"""The build targets' table (cmake/targets.tsv) for the release scripts and the tests: one
dict a row, keyed by the columns' names, with - read as empty, and a package named after a
toolchain's release ({gcc}, {llvm}) named as the running Debian release has it
(cmake/debian-releases.tsv). What ships is the release rows that this system builds:
packaging/targets.sh, which leaves out a row whose packages its Debian release does not
have, says which.

    python3 packaging/targets.py presets     CMakePresets.json as the table makes it

CMakePresets.json is static JSON, which cannot read the table: it is made from it by this
script, and tests/lint.sh fails when the committed file is not what the table makes.
"""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CMAKE = os.path.join(HERE, "..", "cmake")
TABLE = os.path.join(CMAKE, "targets.tsv")
RELEASES = os.path.join(CMAKE, "debian-releases.tsv")


def read_table(path):
    """A tab-separated table's rows, each a dict keyed by the columns' names."""
    with open(path, encoding="utf-8") as table:
        lines = [line.rstrip("\n").split("\t") for line in table if not line.startswith("#")]
    return [dict(zip(lines[0], row)) for row in lines[1:]]


def os_release():
    """The running system's /etc/os-release, its values unquoted."""
    with open("/etc/os-release", encoding="utf-8") as os_release_file:
        fields = (line.rstrip("\n").split("=", 1) for line in os_release_file if "=" in line)
        return {name: value.strip('"') for name, value in fields}


def debian_release():
    """The running Debian release's row of cmake/debian-releases.tsv, or None."""
    codename = os_release().get("VERSION_CODENAME", "")
    return next((row for row in read_table(RELEASES) if row["codename"] == codename), None)


def rows():
    release = debian_release()

    def named(field):
        def value(match):
            if release is None or match.group(1) not in release:
                sys.exit(f"targets.py: this system has no {match.group(1)} in {RELEASES}")
            return release[match.group(1)]
        return re.sub(r"\{([a-z]+)\}", value, field)
    return [{column: "" if field == "-" else named(field) for column, field in row.items()}
            for row in read_table(TABLE)]


# The environment's compiler and linker flags, which CMake would add to every tree's.
IGNORED_FLAGS = ("CFLAGS", "CXXFLAGS", "LDFLAGS")


def released():
    built = subprocess.run(["sh", os.path.join(HERE, "targets.sh"), "preset", "role=release"],
                           check=True, capture_output=True, text=True).stdout.split()
    return [row for row in rows() if row["preset"] in built]


def presets():
    """What CMake's presets are: one configure, build and test preset a row."""
    configure = []
    for row in rows():
        cache = {"CMAKE_BUILD_TYPE": "Release", "CMAKE_COMPILE_WARNING_AS_ERROR": "ON"}
        cache.update(setting.split("=", 1) for setting in row["cache"].split())
        cache["PRINT_TOKEN_TARGET"] = row["preset"]
        preset = {
            "name": row["preset"],
            "displayName": row["description"],
            "binaryDir": "${sourceDir}/build/" + row["preset"],
        }
        if row["toolchain"]:
            preset["toolchainFile"] = "${sourceDir}/cmake/" + row["toolchain"]
        preset["cacheVariables"] = cache
        # The project's own flags alone, whatever flags a packager's build has exported
        # (dpkg-buildpackage and rpmbuild export theirs): the release is the same bytes
        # wherever it is made.
        preset["environment"] = {variable: "" for variable in IGNORED_FLAGS}
        configure.append(preset)
    names = [row["preset"] for row in rows()]
    document = {
        "version": 6,
        "cmakeMinimumRequired": {"major": 3, "minor": 25, "patch": 0},
        "configurePresets": configure,
        "buildPresets": [{"name": name, "configurePreset": name} for name in names],
        "testPresets": [{"name": name, "configurePreset": name,
                         "output": {"outputOnFailure": True}} for name in names],
    }
    return json.dumps(document, indent=2) + "\n"


if __name__ == "__main__":
    if sys.argv[1:] != ["presets"]:
        sys.exit("usage: targets.py presets")
    sys.stdout.write(presets())
