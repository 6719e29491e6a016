#!/usr/bin/env python3
"""Prints what a PE file's headers say about its hardening, one fact a line, for
tests/hardening.sh to check: what objdump 2.40 does not show, or shows as unknown.

    python3 tests/pe_facts.py EXE

    machine i386|amd64
    dll-characteristics NAME...        the flags set, by their names in winnt.h
    tls-directory absent|present
    load-config absent | load-config SIZE
    security-cookie absent | security-cookie VA INITIAL-VALUE   (both hexadecimal)
    debug-entry TYPE [FLAGS]           one a debug directory entry; FLAGS (hexadecimal) for
                                       type 20, the extended DLL characteristics
"""
import struct
import sys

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
MACHINES = {0x014C: "i386", 0x8664: "amd64"}
DEBUG_TYPE_EX_DLLCHARACTERISTICS = 20


class Image:
    def __init__(self, data):
        self.data = data
        (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe_offset : pe_offset + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        coff = pe_offset + 4
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from(
            "<HHIIIHH", data, coff
        )
        optional = coff + 20
        (magic,) = struct.unpack_from("<H", data, optional)
        self.pe32_plus = magic == 0x20B
        (self.dll_characteristics,) = struct.unpack_from("<H", data, optional + 70)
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
        for i in range(sections):
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
                "<IIII", data, table + 40 * i + 8
            )
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset, raw_size))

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


def facts(image):
    yield f"machine {MACHINES.get(image.machine, hex(image.machine))}"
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


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pe_facts.py EXE")
    with open(sys.argv[1], "rb") as file:
        image = Image(file.read())
    for fact in facts(image):
        print(fact)


if __name__ == "__main__":
    main()
