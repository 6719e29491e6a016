#!/usr/bin/env python3
"""What the PDB that lld writes beside an exe says of the exe's code, as llvm-pdbutil dumps
it: the procedures (the functions compiled with debug information: every function of the
program) and the public symbols, each by its offset from the image's base. The table of
function names is made from the procedures (cmake/function-names.cmake), and the tests
read the exe's code and data with them (tests/pe_facts.py).

    python3 cmake/pdb_symbols.py PDBUTIL PDB

prints one procedure a line, in the order of their offsets: "OFFSET SIZE NAME", the offset
as eight hexadecimal digits and the size in bytes.
"""
import re
import subprocess
import sys


def dump(pdbutil, pdb):
    """The section headers, the modules' symbols and the public symbols of `pdb`."""
    return subprocess.run(
        [pdbutil, "dump", "--section-headers", "--symbols", "--publics", pdb],
        check=True, capture_output=True, text=True, errors="replace",
    ).stdout


def section_starts(text):
    """Where each section starts, by its number (from 1), which is how the records name it."""
    headers = re.findall(r"SECTION HEADER #(\d+)\n.*\n.*\n *([0-9A-F]+) virtual address", text)
    return {int(number): int(start, 16) for number, start in headers}


def offset(starts, section, within):
    return starts[int(section)] + int(within)


def cxx_name(name):
    """A name as C++ spells it, and the GNU tools show it, rather than as CodeView does."""
    return name.replace("`anonymous namespace'", "(anonymous namespace)")


def procedures(text):
    """(offset, size, name) of every procedure, in the order of their offsets. A record's
    name is on its first line, its place (section:offset, decimal) and size on the next."""
    starts = section_starts(text)
    found = re.findall(
        r"S_[GL]PROC32 \[size = \d+\] `(.*)`\n.* addr = (\d+):(\d+), code size = (\d+)", text
    )
    return sorted(
        (offset(starts, section, within), int(size), cxx_name(name))
        for name, section, within, size in found
    )


def publics(text):
    """{name: offset} of the public symbols, functions and data, by their linkage names."""
    starts = section_starts(text)
    found = re.findall(
        r"S_PUB32 \[size = \d+\] `(.*)`\n *flags = [^\n]*addr = (\d+):(\d+)", text
    )
    # Section 0 holds the absolute symbols, which are values rather than places.
    return {name: offset(starts, section, within)
            for name, section, within in found if int(section) != 0}


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pdb_symbols.py PDBUTIL PDB")
    for start, size, name in procedures(dump(sys.argv[1], sys.argv[2])):
        print(f"{start:08x} {size} {name}")


if __name__ == "__main__":
    main()
