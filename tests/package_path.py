#!/usr/bin/python3
"""Makes DIR a folder of links to the programs that the named Debian packages bring onto
PATH, with every package that they depend on and those that every Debian system has (its
required packages and apt): the programs that a clean Debian 12 with those packages
installed would find, read from this machine's dpkg database. A PATH of DIR alone shows
that a build runs nothing else, whatever more this machine has installed.

    python3 tests/package_path.py DIR PACKAGE...

A dependency on one of several packages is taken as the first of them that is installed,
or that provides it; an alternative's link (/usr/bin/cc, through /etc/alternatives) counts
as its package's program when the file it leads to is one.
"""
import os
import re
import subprocess
import sys

# Where programs are, in the order of root's PATH on Debian.
PROGRAM_FOLDERS = ("/usr/sbin", "/usr/bin", "/sbin", "/bin")
FIELDS = ("Package", "Architecture", "Status", "Priority", "Essential", "Provides",
          "Depends", "Pre-Depends")


def installed():
    """Each installed package's name: its architectures, what it provides and depends on,
    and whether every system has it."""
    output = subprocess.run(
        ["dpkg-query", "-W", "-f", "\t".join("${" + field + "}" for field in FIELDS) + "\n"],
        check=True, capture_output=True, text=True).stdout
    packages = {}
    for line in output.splitlines():
        row = dict(zip(FIELDS, line.split("\t")))
        if not row["Status"].endswith(" installed"):
            continue
        package = packages.setdefault(row["Package"], {"architectures": set(), "depends": [],
                                                       "provides": set(), "base": False})
        package["architectures"].add(row["Architecture"])
        package["depends"] += [clause for field in ("Depends", "Pre-Depends")
                               for clause in row[field].split(",") if clause.strip()]
        package["provides"] |= {name for name, _ in alternatives(row["Provides"])}
        package["base"] |= row["Priority"] == "required" or row["Essential"] == "yes"
    return packages


def alternatives(clause):
    """The names in a clause of a dependency field, each with its architecture qualifier
    and version constraint taken off."""
    return [(re.split(r"[\s(:]", choice.strip(), maxsplit=1)[0], choice)
            for choice in clause.split("|") if choice.strip()]


def closure(packages, wanted):
    """The names of the wanted packages and of everything they depend on."""
    providers = {}
    for name, package in packages.items():
        for provided in package["provides"]:
            providers.setdefault(provided, []).append(name)
    found, pending = set(), list(wanted)
    while pending:
        name = pending.pop()
        if name in found:
            continue
        if name not in packages:
            sys.exit(f"package_path.py: {name} is not installed")
        found.add(name)
        for clause in packages[name]["depends"]:
            for choice, _ in alternatives(clause):
                chosen = choice if choice in packages else next(iter(providers.get(choice, [])), None)
                if chosen:
                    pending.append(chosen)
                    break
    return found


def files(packages, names):
    """The files that the packages own, as dpkg lists them."""
    owned = set()
    for name in names:
        for architecture in packages[name]["architectures"]:
            for list_name in (f"{name}:{architecture}.list", f"{name}.list"):
                path = os.path.join("/var/lib/dpkg/info", list_name)
                if os.path.exists(path):
                    with open(path, encoding="utf-8", errors="surrogateescape") as listing:
                        owned |= {line.rstrip("\n") for line in listing}
    return owned


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: package_path.py DIR PACKAGE...")
    folder, wanted = sys.argv[1], [name.split(":")[0] for name in sys.argv[2:]]
    packages = installed()
    wanted += [name for name, package in packages.items() if package["base"]] + ["apt"]
    owned = files(packages, closure(packages, wanted))
    # A program as PATH finds it (its folder's own path: /bin is /usr/bin on a merged
    # system), and the file that a link to it leads to.
    programs = {os.path.join(os.path.realpath(os.path.dirname(path)), os.path.basename(path))
                for path in owned}
    targets = {os.path.realpath(path) for path in programs}
    os.makedirs(folder, exist_ok=True)
    linked = set()
    for program_folder in dict.fromkeys(os.path.realpath(f) for f in PROGRAM_FOLDERS):
        for name in sorted(os.listdir(program_folder)):
            path = os.path.join(program_folder, name)
            if name in linked or not os.access(path, os.X_OK) or os.path.isdir(path):
                continue
            if path in programs or os.path.realpath(path) in targets:
                os.symlink(path, os.path.join(folder, name))
                linked.add(name)
    print(f"{len(linked)} programs of {len(owned)} files' packages in {folder}")


if __name__ == "__main__":
    main()
