#!/usr/bin/env python3
"""Writes the release's source archive, print-token-VERSION.tar.gz: the commit's files, as
git ls-files lists them, under one folder print-token-VERSION/, packaging/release-commit
filled in with the commit as git archive fills it (export-subst). It is the same bytes
whichever tree makes it, a clone or a tree exported or unpacked from this very archive:
one file list in one order, every entry owned by root with the release's date and a mode
of 0644 or 0755, and gzip without a name or a time.

    python3 packaging/source_archive.py SOURCE_DIR VERSION EPOCH OUT_DIR

In a tree without git, the commit's files are the tree's files, but for the build and
release folders, which only a build adds.
"""
import gzip
import io
import os
import subprocess
import sys
import tarfile

LEFT_OUT = ("build", "dist", ".git")
COMMIT_FILE = "packaging/release-commit"


def git(source, *arguments):
    return subprocess.run(["git", "-C", source, *arguments], check=True,
                          capture_output=True).stdout


def is_clone(source):
    try:
        return git(source, "rev-parse", "--show-toplevel").decode().strip() == os.path.realpath(source)
    except (OSError, subprocess.CalledProcessError):
        return False


def files_and_commit(source):
    """The commit's files, sorted, and what packaging/release-commit holds in the archive."""
    if is_clone(source):
        names = git(source, "ls-files", "-z").decode().split("\0")[:-1]
        commit = git(source, "log", "-1", "--format=%H %ct").decode()
        return sorted(names), commit.encode()
    names = []
    for folder, subfolders, files in os.walk(source):
        relative = os.path.relpath(folder, source)
        if relative == ".":
            subfolders[:] = [s for s in subfolders if s not in LEFT_OUT]
        names += [os.path.normpath(os.path.join(relative, f)) for f in files]
    with open(os.path.join(source, COMMIT_FILE), "rb") as file:
        commit = file.read()
    if commit.startswith(b"$Format"):
        sys.exit(f"source_archive.py: {source} is neither a clone nor an exported tree")
    return sorted(names), commit


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: source_archive.py SOURCE_DIR VERSION EPOCH OUT_DIR")
    source, version, epoch, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    folder = f"print-token-{version}"
    names, commit = files_and_commit(source)
    archive = io.BytesIO()
    with tarfile.open(fileobj=archive, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name in names:
            path = os.path.join(source, name)
            with open(path, "rb") as file:
                data = commit if name == COMMIT_FILE else file.read()
            entry = tarfile.TarInfo(f"{folder}/{name}")
            entry.size = len(data)
            entry.mtime = epoch
            entry.mode = 0o755 if os.stat(path).st_mode & 0o100 else 0o644
            entry.uid = entry.gid = 0
            entry.uname = entry.gname = "root"
            tar.addfile(entry, io.BytesIO(data))
    with open(os.path.join(out, f"{folder}.tar.gz"), "wb") as file:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=file, mtime=0) as zipped:
            zipped.write(archive.getvalue())


if __name__ == "__main__":
    main()
