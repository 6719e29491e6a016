#!/usr/bin/env python3
"""Writes the release's source archive, print-token-VERSION.tar.gz: the commit's files, as
git ls-files lists them, under one folder print-token-VERSION/, packaging/release-commit
filled in with the commit as git archive fills it (export-subst). It is the same bytes
whichever tree makes it, a clone or a tree exported or unpacked from this very archive:
one file list in one order, every entry owned by root with the release's date and a mode
of 0644 or 0755, and gzip without a name or a time.

    python3 packaging/source_archive.py SOURCE_DIR VERSION EPOCH OUT_DIR

In a tree without git, the commit's files are the tree's files, but for what only a build
adds: the build and release folders, and Python's caches of the release scripts' modules
(a __pycache__ folder beside them, unless PYTHONDONTWRITEBYTECODE is set). A clone whose tracked files have changes that are
not committed is refused, since the archive would hold what no commit does, unless
ALLOW_DIRTY is set: then the archive holds the files as they are, and names the commit
COMMIT-dirty, as the release's SBOM, buildinfo and image do.
"""
import gzip
import io
import os
import subprocess
import sys
import tarfile

LEFT_OUT = ("build", "dist", ".git")
PYTHON_CACHE = "__pycache__"
COMMIT_FILE = "packaging/release-commit"


def git(source, *arguments):
    return subprocess.run(["git", "-C", source, *arguments], check=True,
                          capture_output=True).stdout


def is_clone(source):
    try:
        return git(source, "rev-parse", "--show-toplevel").decode().strip() == os.path.realpath(source)
    except (OSError, subprocess.CalledProcessError):
        return False


def changed_files(source):
    """The tracked files of a clone whose changes are not committed, staged or not."""
    status = git(source, "status", "--porcelain", "--untracked-files=no").decode()
    return [line[3:] for line in status.splitlines()]


def clone_commit(source):
    """The commit of a clone, as packaging/release-commit holds it in the archive: its hash
    and time, the hash marked -dirty where tracked files have changed and ALLOW_DIRTY lets
    them."""
    commit, time = git(source, "log", "-1", "--format=%H %ct").decode().split()
    changed = changed_files(source)
    if changed:
        if not os.environ.get("ALLOW_DIRTY"):
            sys.exit(f"source_archive.py: {source} has changes that are not committed "
                     f"({', '.join(changed[:5])}{', ...' if len(changed) > 5 else ''}): commit "
                     "them, or set ALLOW_DIRTY to make the release of the tree as it is, "
                     "named COMMIT-dirty")
        commit += "-dirty"
    return f"{commit} {time}\n".encode()


def recorded_commit(source):
    """What packaging/release-commit holds in the archive made from SOURCE, a clone or a
    tree exported from one (where git archive has filled it in)."""
    if is_clone(source):
        return clone_commit(source)
    with open(os.path.join(source, COMMIT_FILE), "rb") as file:
        commit = file.read()
    if commit.startswith(b"$Format"):
        sys.exit(f"source_archive.py: {source} is neither a clone nor an exported tree")
    return commit


def release_commit(source):
    """The commit that the release made from SOURCE names, in its SBOM, its buildinfo and
    its image's labels."""
    return recorded_commit(source).split()[0].decode()


def files(source):
    """The commit's files, sorted: those that git tracks and the tree has."""
    if is_clone(source):
        names = git(source, "ls-files", "-z").decode().split("\0")[:-1]
        return sorted(name for name in names if os.path.lexists(os.path.join(source, name)))
    names = []
    for folder, subfolders, files_here in os.walk(source):
        relative = os.path.relpath(folder, source)
        subfolders[:] = [s for s in subfolders
                         if s != PYTHON_CACHE and not (relative == "." and s in LEFT_OUT)]
        names += [os.path.normpath(os.path.join(relative, f)) for f in files_here]
    return sorted(names)


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: source_archive.py SOURCE_DIR VERSION EPOCH OUT_DIR")
    source, version, epoch, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    folder = f"print-token-{version}"
    commit = recorded_commit(source)
    names = files(source)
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
