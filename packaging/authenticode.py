#!/usr/bin/env python3
"""An exe's Authenticode signature, taken out of a signed exe and attached to an unsigned
one, in one layout of the project's own: the signature is a PKCS #7 SignedData over the
exe's Authenticode hash, which leaves out the CheckSum, the certificate table's entry in the
data directory and the certificate table itself. So the signature of the exe that the
release signed, attached to the same exe rebuilt from the source archive, gives the signed
exe byte for byte, with no tool and no key of the signer's; osslsigncode signs, and its
releases lay out the table each their own way.

    python3 packaging/authenticode.py extract SIGNED_EXE SIGNATURE
        writes the signature, DER, as it is published beside the zips (EXE.sig)
    python3 packaging/authenticode.py attach SIGNATURE EXE
        attaches it to the unsigned EXE, in place

Attaching pads the file with zeros to a multiple of 8 bytes, where the certificate table
must start (the signer hashed the file padded so), appends the table, one
WIN_CERTIFICATE of revision 2.0 holding the signature, padded to a multiple of 8 too,
points the data directory's entry at it, and writes the CheckSum anew.
"""
import struct
import sys

from pe_checksum import checksum, checksum_offset

# The data directory's entry of the certificate table, the fifth.
CERTIFICATE_ENTRY = 4
WIN_CERT_REVISION_2_0 = 0x0200
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002
HEADER = struct.Struct("<IHH")


def certificate_entry_offset(data):
    """Where the certificate table's entry of the data directory is: after the optional
    header's fixed fields, 96 bytes in PE32 and 112 in PE32+."""
    optional_header = checksum_offset(data) - 64
    (magic,) = struct.unpack_from("<H", data, optional_header)
    fixed = {0x10B: 96, 0x20B: 112}.get(magic)
    if fixed is None:
        raise ValueError(f"an optional header of magic {magic:#x}")
    return optional_header + fixed + 8 * CERTIFICATE_ENTRY


def padded(length):
    return (length + 7) // 8 * 8


def der_length(signature):
    """The length of the DER SEQUENCE that the bytes start with: the signature, without the
    padding that a certificate table may have after it."""
    if len(signature) < 2 or signature[0] != 0x30:
        raise ValueError("not a DER-encoded PKCS #7 signature")
    if signature[1] < 0x80:
        return 2 + signature[1]
    size = signature[1] & 0x7F
    return 2 + size + int.from_bytes(signature[2 : 2 + size], "big")


def extract(data):
    """The signature of a signed exe: the first certificate of its table."""
    address, size = struct.unpack_from("<II", data, certificate_entry_offset(data))
    if not size:
        raise ValueError("the exe is not signed")
    length, revision, kind = HEADER.unpack_from(data, address)
    if (revision, kind) != (WIN_CERT_REVISION_2_0, WIN_CERT_TYPE_PKCS_SIGNED_DATA):
        raise ValueError(f"a certificate of revision {revision:#x} and type {kind:#x}")
    certificate = data[address + HEADER.size : address + length]
    return certificate[: der_length(certificate)]


def attach(signature, data):
    """The exe with the signature attached."""
    entry = certificate_entry_offset(data)
    if any(data[entry : entry + 8]):
        raise ValueError("the exe is signed already")
    signature = signature[: der_length(signature)]
    table_length = padded(HEADER.size + len(signature))
    signed = bytearray(data) + bytes(padded(len(data)) - len(data))
    address = len(signed)
    signed += HEADER.pack(table_length, WIN_CERT_REVISION_2_0, WIN_CERT_TYPE_PKCS_SIGNED_DATA)
    signed += signature + bytes(table_length - HEADER.size - len(signature))
    struct.pack_into("<II", signed, entry, address, table_length)
    struct.pack_into("<I", signed, checksum_offset(signed), checksum(signed))
    return bytes(signed)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def write(path, data):
    with open(path, "wb") as file:
        file.write(data)


def main():
    arguments = sys.argv[1:]
    try:
        if len(arguments) == 3 and arguments[0] == "extract":
            write(arguments[2], extract(read(arguments[1])))
        elif len(arguments) == 3 and arguments[0] == "attach":
            write(arguments[2], attach(read(arguments[1]), read(arguments[2])))
        else:
            sys.exit("usage: authenticode.py extract SIGNED_EXE SIGNATURE | attach SIGNATURE EXE")
    except ValueError as error:
        sys.exit(f"authenticode.py: {arguments[-1]}: {error}")


if __name__ == "__main__":
    main()
