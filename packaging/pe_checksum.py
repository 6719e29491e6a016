#!/usr/bin/env python3
"""Writes the CheckSum of a PE file into its header, as Windows computes it: the exes are
stripped by llvm-objcopy, which reads every Windows machine's PE (GNU objcopy 2.40 reads no
arm64 one, and makes .rsrc writable in what it writes) but leaves the CheckSum at 0.

    python3 packaging/pe_checksum.py EXE
"""
import struct
import sys


def checksum_offset(data):
    """Where the CheckSum field is: 64 bytes into the optional header, in PE32 and PE32+."""
    (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
    if data[pe_offset : pe_offset + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    return pe_offset + 4 + 20 + 64


def checksum(data):
    """The file's 16-bit words summed with their carries folded back in, the CheckSum field
    itself left out, plus the file's size."""
    field = checksum_offset(data)
    words = bytearray(data)
    words[field : field + 4] = bytes(4)
    if len(words) % 2:
        words.append(0)
    total = sum(struct.unpack(f"<{len(words) // 2}H", words))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pe_checksum.py EXE")
    with open(sys.argv[1], "r+b") as file:
        data = file.read()
        file.seek(checksum_offset(data))
        file.write(struct.pack("<I", checksum(data)))


if __name__ == "__main__":
    main()
