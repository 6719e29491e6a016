#!/usr/bin/env python3
"""Prints what a PE file's headers say about its hardening, one fact a line, for
tests/hardening.sh to check: what objdump 2.40 does not show, or shows as unknown.

    python3 tests/pe_facts.py EXE [PDBUTIL]

    machine i386|amd64|arm64
    subsystem NUMBER                   3 for the console
    os-version MAJOR.MINOR, subsystem-version MAJOR.MINOR
    relocations kept|stripped          whether the file keeps what ASLR needs
    imports DLL...                     the DLLs it imports from, as the file names them
    checksum STORED COMPUTED           the header's CheckSum and the file's own (hexadecimal)
    time-stamp VALUE                   the COFF header's time stamp (hexadecimal)
    symbols COUNT                      the COFF symbol table's entries
    string-table absent|SIZE           the COFF string table after the symbols, in bytes
    debug-sections COUNT               the sections of debug information
    section NAME PERMISSIONS           one a section that is loaded and stays loaded: r, w, x
    dll-characteristics NAME...        the flags set, by their names in winnt.h
    tls-directory absent|present
    load-config absent | load-config SIZE
    security-cookie absent | security-cookie VA INITIAL-VALUE   (both hexadecimal)
    guard-flags [NAME...]              Control Flow Guard's flags in the load configuration,
                                       by their names in winnt.h (absent: no such field)
    guard-check-pointer, guard-dispatch-pointer  set|absent
                                       the pointers that the loader points at its check
    guard-functions COUNT IN-CODE ENTRY  the table of the functions that an indirect call
                                       may reach: its entries, how many of them lie in code
                                       sections, and whether the entry point is one of them
                                       (entry-point|no-entry-point)
    debug-entry TYPE [FLAGS]           one a debug directory entry; FLAGS (hexadecimal) for
                                       type 20, the extended DLL characteristics
    debug-time-stamp VALUE             one a debug directory entry: its time stamp
    codeview GUID AGE NAME             the CodeView record: the PDB that the exe names
    manifest TEXT                      the application manifest (resource 1 of type 24),
                                       on one line
    version-info FILE PRODUCT TEXT     the version resource's file and product versions
                                       and its FileVersion string

With PDBUTIL (llvm-pdbutil), also from the PDB that the CodeView record names, beside the
exe:

    pdb GUID AGE                       the PDB's own GUID and age
    procedure START END NAME           one a function: where its code starts and ends
                                       (addresses, hexadecimal, as objdump writes them)
    constructors COUNT                 the static constructors that the list of them at
                                       __CTOR_LIST__ holds, which nothing would run

Everything is read from the file itself, as Windows reads it: neither GNU binutils 2.40 nor
windres can read an arm64 PE.
"""
import os
import re
import struct
import subprocess
import sys

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path[:0] = [os.path.join(top, "packaging"), os.path.join(top, "cmake")]
from pe_checksum import checksum  # noqa: E402  (the release's own, from packaging/)
import pdb_symbols  # noqa: E402  (the build's own reader of the PDB, from cmake/)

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
DEBUG_TYPE_CODEVIEW = 2
DEBUG_TYPE_EX_DLLCHARACTERISTICS = 20
IMAGE_SCN_MEM_EXECUTE = 0x20000000
GUARD_FLAGS = {
    0x00000100: "CF_INSTRUMENTED",
    0x00000200: "CFW_INSTRUMENTED",
    0x00000400: "CF_FUNCTION_TABLE_PRESENT",
    0x00000800: "SECURITY_COOKIE_UNUSED",
    0x00001000: "PROTECT_DELAYLOAD_IAT",
    0x00002000: "DELAYLOAD_IAT_IN_ITS_OWN_SECTION",
    0x00004000: "CF_EXPORT_SUPPRESSION_INFO_PRESENT",
    0x00008000: "CF_ENABLE_EXPORT_SUPPRESSION",
    0x00010000: "CF_LONGJUMP_TABLE_PRESENT",
    0x00400000: "EH_CONTINUATION_TABLE_PRESENT",
}
# The top four bits of the guard flags: the bytes of flags after each function's RVA in
# the table.
GUARD_FUNCTION_TABLE_STRIDE_SHIFT = 28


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
            self.symbol_table,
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
        (self.entry_point,) = struct.unpack_from("<I", data, optional + 16)
        table = optional + optional_size
        self.sections = []
        self.section_flags = []
        for i in range(sections):
            name = data[table + 40 * i : table + 40 * i + 8].rstrip(b"\0").decode("latin-1")
            if name.startswith("/"):
                # A long name, "/OFFSET" into the string table after the symbol table.
                at = self.string_table() + int(name[1:])
                name = data[at : data.index(b"\0", at)].decode("latin-1")
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
                "<IIII", data, table + 40 * i + 8
            )
            (flags,) = struct.unpack_from("<I", data, table + 40 * i + 36)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset, raw_size))
            self.section_flags.append((name, flags))

    def string_table(self):
        """Where the string table starts: right after the symbol table, if there is one."""
        return self.symbol_table + 18 * self.symbols if self.symbol_table else None

    def in_code(self, rva):
        return any(
            start <= rva < start + length and flags & IMAGE_SCN_MEM_EXECUTE
            for (start, length, _, _), (_, flags) in zip(self.sections, self.section_flags)
        )

    def pointer(self, rva):
        """The pointer-sized value at `rva`."""
        width = 8 if self.pe32_plus else 4
        return int.from_bytes(self.read(rva, width), "little")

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


def guid(data):
    """A GUID's 16 bytes as Windows writes it, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: its
    first three fields are little-endian numbers."""
    first, second, third = struct.unpack_from("<IHH", data)
    rest = data[8:].hex().upper()
    return f"{{{first:08X}-{second:04X}-{third:04X}-{rest[:4]}-{rest[4:]}}}"


def load_config_facts(image):
    """The load configuration: its size, the stack protector's cookie, and Control Flow
    Guard's fields. After the 60 bytes of fields that both layouts share (with
    pointer-sized ones) come SecurityCookie, at 0x3C in PE32 and 0x58 in PE32+, and then
    pointer-sized fields to Control Flow Guard's, which start at 0x48 and 0x70."""
    width = 8 if image.pe32_plus else 4
    config_rva, _ = image.directory(10)
    size = struct.unpack("<I", image.read(config_rva, 4))[0] if config_rva else 0
    yield f"load-config {size}" if config_rva else "load-config absent"

    def field(offset, length=width):
        """The field at `offset`, or None where the configuration ends before it."""
        if size < offset + length:
            return None
        return int.from_bytes(image.read(config_rva + offset, length), "little")

    cookie_va = field(0x58 if image.pe32_plus else 0x3C)
    if not cookie_va:
        yield "security-cookie absent"
    else:
        yield f"security-cookie {cookie_va:#x} {image.pointer(cookie_va - image.image_base):#x}"

    guard = 0x70 if image.pe32_plus else 0x48
    check, dispatch, table, count = (field(guard + i * width) for i in range(4))
    flags = field(guard + 4 * width, 4)
    if flags is None:
        yield "guard-flags absent"
    else:
        yield " ".join(["guard-flags"] + [name for bit, name in GUARD_FLAGS.items() if flags & bit])
    yield f"guard-check-pointer {'set' if check else 'absent'}"
    yield f"guard-dispatch-pointer {'set' if dispatch else 'absent'}"
    if table and count and flags is not None:
        # Each entry an RVA, then the bytes of its flags.
        stride = 4 + (flags >> GUARD_FUNCTION_TABLE_STRIDE_SHIFT)
        entries = [
            struct.unpack("<I", image.read(table - image.image_base + i * stride, 4))[0]
            for i in range(count)
        ]
        in_code = sum(1 for rva in entries if image.in_code(rva))
        entry = "entry-point" if image.entry_point in entries else "no-entry-point"
        yield f"guard-functions {count} {in_code} {entry}"
    else:
        yield "guard-functions 0 0 no-entry-point"


def pdb_facts(image, pdbutil, folder):
    """What the PDB that the exe's CodeView record names says, read from `folder`."""
    debug_rva, debug_size = image.directory(6)
    names = []
    for entry in range(debug_size // 28 if debug_rva else 0):
        fields = struct.unpack("<IIHHIIII", image.read(debug_rva + 28 * entry, 28))
        if fields[4] == DEBUG_TYPE_CODEVIEW:
            record = image.read(fields[6], fields[5])
            names.append(record[24:].split(b"\0")[0].decode("latin-1"))
    if len(names) != 1:
        raise ValueError("no CodeView record naming a PDB")
    pdb = os.path.join(folder, names[0])
    summary = subprocess.run([pdbutil, "dump", "--summary", pdb], check=True,
                             capture_output=True, text=True).stdout
    yield "pdb {} {}".format(
        re.search(r"GUID: (\{[0-9A-F-]+\})", summary)[1], re.search(r"Age: (\d+)", summary)[1]
    )
    text = pdb_symbols.dump(pdbutil, pdb)
    for start, length, name in pdb_symbols.procedures(text):
        yield f"procedure {image.image_base + start:x} {image.image_base + start + length:x} {name}"
    # lld writes the list of static constructors that a C run-time would run: -1, each
    # constructor, 0.
    publics = pdb_symbols.publics(text)
    at = next(rva for name, rva in publics.items() if name.lstrip("_") == "CTOR_LIST__")
    width = 8 if image.pe32_plus else 4
    count = 0
    while image.pointer(at + width * (count + 1)) != 0:
        count += 1
    yield f"constructors {count}"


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
    strings = image.string_table()
    if strings is None:
        yield "string-table absent"
    else:
        yield f"string-table {struct.unpack_from('<I', image.data, strings)[0]}"
    debug = [name for name, _ in image.section_flags if name.startswith(".debug")]
    yield f"debug-sections {len(debug)}"
    for name, flags in image.section_flags:
        if not flags & IMAGE_SCN_MEM_DISCARDABLE:
            permissions = "".join(
                letter if flags & bit else "-" for bit, letter in SECTION_PERMISSIONS
            )
            yield f"section {name} {permissions}"
    names = [name for bit, name in DLL_CHARACTERISTICS.items() if image.dll_characteristics & bit]
    yield "dll-characteristics " + " ".join(names)

    tls_rva, _ = image.directory(9)
    yield f"tls-directory {'present' if tls_rva else 'absent'}"

    yield from load_config_facts(image)

    debug_rva, debug_size = image.directory(6)
    for entry in range(debug_size // 28 if debug_rva else 0):
        fields = struct.unpack("<IIHHIIII", image.read(debug_rva + 28 * entry, 28))
        stamp, kind, size, data_rva = fields[1], fields[4], fields[5], fields[6]
        if kind == DEBUG_TYPE_EX_DLLCHARACTERISTICS and size >= 4 and data_rva:
            (flags,) = struct.unpack("<I", image.read(data_rva, 4))
            yield f"debug-entry {kind} {flags:#x}"
        else:
            yield f"debug-entry {kind}"
        yield f"debug-time-stamp {stamp:#x}"
        if kind == DEBUG_TYPE_CODEVIEW and data_rva:
            record = image.read(data_rva, size)
            if record[:4] == b"RSDS":
                (age,) = struct.unpack_from("<I", record, 20)
                name = record[24:].split(b"\0")[0].decode("latin-1")
                yield f"codeview {guid(record[4:20])} {age} {name}"

    manifest = image.resource(RT_MANIFEST, 1)
    if manifest is not None:
        yield "manifest " + " ".join(manifest.decode("utf-8").split())
    version = image.resource(RT_VERSION, 1)
    if version is not None:
        yield "version-info " + version_info(version)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: pe_facts.py EXE [PDBUTIL]")
    with open(sys.argv[1], "rb") as file:
        image = Image(file.read())
    for fact in facts(image):
        print(fact)
    if len(sys.argv) == 3:
        for fact in pdb_facts(image, sys.argv[2], os.path.dirname(sys.argv[1])):
            print(fact)


if __name__ == "__main__":
    main()
