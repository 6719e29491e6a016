#!/usr/bin/python3
"""The build targets' table (cmake/targets.tsv) for the release scripts and the tests: one
dict a row, keyed by the columns' names, with - read as empty. What ships is the release
rows that this system builds: packaging/targets.sh, which leaves out a row whose packages
its Debian release does not have, says which.

    python3 packaging/targets.py presets     CMakePresets.json as the table makes it

CMakePresets.json is static JSON, which cannot read the table: it is made from it by this
script, and tests/lint.sh fails when the committed file is not what the table makes.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "cmake", "targets.tsv")


def rows():
    with open(TABLE, encoding="utf-8") as table:
        lines = [line.rstrip("\n").split("\t") for line in table if not line.startswith("#")]
    header, body = lines[0], lines[1:]
    return [{column: "" if field == "-" else field for column, field in zip(header, row)}
            for row in body]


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
