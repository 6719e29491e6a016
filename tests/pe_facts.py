#!/usr/bin/env python3
"""Prints what a PE file's headers say about its hardening, one fact a line, for
tests/hardening.sh to check: what objdump 2.40 does not show, or shows as unknown.

    python3 tests/pe_facts.py EXE

    machine i386|amd64|arm64
    subsystem NUMBER                   3 for the console
    os-version MAJOR.MINOR, subsystem-version MAJOR.MINOR
    relocations kept|stripped          whether the file keeps what ASLR needs
    imports DLL...                     the DLLs it imports from, as the file names them
    checksum STORED COMPUTED           the header's CheckSum and the file's own (hexadecimal)
    time-stamp VALUE                   the COFF header's link time (hexadecimal)
    symbols COUNT                      the COFF symbol table's entries
    debug-sections COUNT               the sections of debug information
    section NAME PERMISSIONS           one a section that is loaded and stays loaded: r, w, x
    dll-characteristics NAME...        the flags set, by their names in winnt.h
    tls-directory absent|present
    load-config absent | load-config SIZE
    security-cookie absent | security-cookie VA INITIAL-VALUE   (both hexadecimal)
    debug-entry TYPE [FLAGS]           one a debug directory entry; FLAGS (hexadecimal) for
                                       type 20, the extended DLL characteristics
    manifest TEXT                      the application manifest (resource 1 of type 24),
                                       on one line
    version-info FILE PRODUCT TEXT     the version resource's file and product versions
                                       and its FileVersion string

Everything is read from the file itself, as Windows reads it: neither GNU binutils 2.40 nor
windres can read an arm64 PE.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging"))
from pe_checksum import checksum  # noqa: E402  (the release's own, from packaging/)

DLL_CHARACTERISTICS = {
    0x0020: "HIGH_ENTROPY_VA",
    0x0040: "DYNAMIC_BASE",
    0x0080: "FORCE_INTEGRITY",
    0x0100: "NX_COMPAT",
    0x0200: "NO_ISOLATION",
    0x0400: "NO_SEH",
    0x0800: "NO_BIND",
    0x1000: "APPCONTAINER",
    0x2000: "WDM_DRIVER",
    0x4000: "GUARD_CF",
    0x8000: "TERMINAL_SERVER_AWARE",
}
MACHINES = {0x014C: "i386", 0x8664: "amd64", 0xAA64: "arm64"}
IMAGE_SCN_MEM_DISCARDABLE = 0x02000000
SECTION_PERMISSIONS = ((0x40000000, "r"), (0x80000000, "w"), (0x20000000, "x"))
RT_MANIFEST = 24
RT_VERSION = 16
DEBUG_TYPE_EX_DLLCHARACTERISTICS = 20


class Image:
    def __init__(self, data):
        self.data = data
        (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe_offset : pe_offset + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        coff = pe_offset + 4
        (
            self.machine,
            sections,
            self.time_stamp,
            symbol_table,
            self.symbols,
            optional_size,
            self.characteristics,
        ) = struct.unpack_from("<HHIIIHH", data, coff)
        optional = coff + 20
        (magic,) = struct.unpack_from("<H", data, optional)
        self.pe32_plus = magic == 0x20B
        (self.checksum, self.subsystem, self.dll_characteristics) = struct.unpack_from(
            "<IHH", data, optional + 64
        )
        self.os_version = struct.unpack_from("<HH", data, optional + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, optional + 48)
        directories = optional + (112 if self.pe32_plus else 96)
        (count,) = struct.unpack_from("<I", data, directories - 4)
        self.directories = [
            struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)
        ]
        # PE32 has BaseOfData where PE32+ has the upper half of its 8-byte ImageBase.
        (self.image_base,) = struct.unpack_from(
            "<Q" if self.pe32_plus else "<I", data, optional + (24 if self.pe32_plus else 28)
        )
        table = optional + optional_size
        self.sections = []
        self.section_flags = []
        for i in range(sections):
            name = data[table + 40 * i : table + 40 * i + 8].rstrip(b"\0").decode("latin-1")
            if name.startswith("/"):
                # A long name, "/OFFSET" into the string table after the symbol table.
                at = symbol_table + 18 * self.symbols + int(name[1:])
                name = data[at : data.index(b"\0", at)].decode("latin-1")
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
                "<IIII", data, table + 40 * i + 8
            )
            (flags,) = struct.unpack_from("<I", data, table + 40 * i + 36)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset, raw_size))
            self.section_flags.append((name, flags))

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def read(self, rva, size):
        """The bytes at `rva`, zeros where the section holds no file data."""
        for start, length, raw_offset, raw_size in self.sections:
            if start <= rva and rva + size <= start + length:
                offset = rva - start
                present = self.data[raw_offset + offset : raw_offset + min(raw_size, offset + size)]
                return present + bytes(size - len(present))
        raise ValueError(f"RVA {rva:#x} is in no section")


    def string(self, rva):
        """The NUL-terminated string at `rva`."""
        text = b""
        while not text.endswith(b"\0"):
            text += self.read(rva + len(text), 1)
        return text[:-1].decode("latin-1")

    def imports(self):
        rva, _ = self.directory(1)
        names = []
        while rva:
            fields = struct.unpack("<IIIII", self.read(rva, 20))
            if not any(fields):
                break
            names.append(self.string(fields[3]))
            rva += 20
        return names

    def resource(self, kind, identifier):
        """The data of the first language of resource `identifier` of type `kind`."""
        base, _ = self.directory(2)
        if not base:
            return None

        def entry(table, wanted):
            named, numbered = struct.unpack("<HH", self.read(base + table + 12, 4))
            for i in range(named + numbered):
                name, target = struct.unpack("<II", self.read(base + table + 16 + 8 * i, 8))
                if wanted is None or name == wanted:
                    return target
            return None

        level = entry(0, kind)
        level = entry(level & 0x7FFFFFFF, identifier) if level is not None else None
        level = entry(level & 0x7FFFFFFF, None) if level is not None else None
        if level is None:
            return None
        data_rva, size = struct.unpack("<II", self.read(base + level, 8))
        return self.read(data_rva, size)


def version_info(data):
    """VS_VERSIONINFO's fixed part (after its signature) and its FileVersion string."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", data, at + 8)

    def dotted(ms, ls):
        return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"

    key = "FileVersion\0".encode("utf-16-le")
    text_at = data.find(key) + len(key)
    text_at += text_at % 4  # the value starts on a 32-bit boundary
    end = text_at
    while data[end : end + 2] != b"\0\0":
        end += 2
    return f"{dotted(file_ms, file_ls)} {dotted(product_ms, product_ls)} " + data[
        text_at:end
    ].decode("utf-16-le")


def facts(image):
    yield f"machine {MACHINES.get(image.machine, hex(image.machine))}"
    yield f"subsystem {image.subsystem}"
    yield "os-version {}.{}".format(*image.os_version)
    yield "subsystem-version {}.{}".format(*image.subsystem_version)
    yield f"relocations {'stripped' if image.characteristics & 1 else 'kept'}"
    yield "imports " + " ".join(image.imports())
    yield f"checksum {image.checksum:#x} {checksum(image.data):#x}"
    yield f"time-stamp {image.time_stamp:#x}"
    yield f"symbols {image.symbols}"
    debug = [name for name, _ in image.section_flags if name.startswith(".debug")]
    yield f"debug-sections {len(debug)}"
    for name, flags in image.section_flags:
        if not flags & IMAGE_SCN_MEM_DISCARDABLE and name != ".gnu_debuglink":
            permissions = "".join(
                letter if flags & bit else "-" for bit, letter in SECTION_PERMISSIONS
            )
            yield f"section {name} {permissions}"
    names = [name for bit, name in DLL_CHARACTERISTICS.items() if image.dll_characteristics & bit]
    yield "dll-characteristics " + " ".join(names)

    tls_rva, _ = image.directory(9)
    yield f"tls-directory {'present' if tls_rva else 'absent'}"

    pointer = "<Q" if image.pe32_plus else "<I"
    width = 8 if image.pe32_plus else 4
    config_rva, _ = image.directory(10)
    if not config_rva:
        yield "load-config absent"
        yield "security-cookie absent"
    else:
        (size,) = struct.unpack("<I", image.read(config_rva, 4))
        yield f"load-config {size}"
        # SecurityCookie: after the 60 bytes of fields that both layouts share (with
        # pointer-sized ones), at 0x3C in PE32 and 0x58 in PE32+.
        offset = 0x58 if image.pe32_plus else 0x3C
        if size < offset + width:
            yield "security-cookie absent"
        else:
            (cookie_va,) = struct.unpack(pointer, image.read(config_rva + offset, width))
            if cookie_va == 0:
                yield "security-cookie absent"
            else:
                (initial,) = struct.unpack(pointer, image.read(cookie_va - image.image_base, width))
                yield f"security-cookie {cookie_va:#x} {initial:#x}"

    debug_rva, debug_size = image.directory(6)
    for entry in range(debug_size // 28 if debug_rva else 0):
        fields = struct.unpack("<IIHHIIII", image.read(debug_rva + 28 * entry, 28))
        kind, size, data_rva = fields[4], fields[5], fields[6]
        if kind == DEBUG_TYPE_EX_DLLCHARACTERISTICS and size >= 4 and data_rva:
            (flags,) = struct.unpack("<I", image.read(data_rva, 4))
            yield f"debug-entry {kind} {flags:#x}"
        else:
            yield f"debug-entry {kind}"

    manifest = image.resource(RT_MANIFEST, 1)
    if manifest is not None:
        yield "manifest " + " ".join(manifest.decode("utf-8").split())
    version = image.resource(RT_VERSION, 1)
    if version is not None:
        yield "version-info " + version_info(version)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pe_facts.py EXE")
    with open(sys.argv[1], "rb") as file:
        image = Image(file.read())
    for fact in facts(image):
        print(fact)


if __name__ == "__main__":
    main()
