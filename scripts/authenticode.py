#!/usr/bin/python3
"""Prints the SHA-256 Authenticode digest of a Windows executable, signed or
not: the hash over every byte of the file but the checksum, the certificate
table's entry and the certificate table itself, the file padded with zeros
to a multiple of 8 bytes as a signer pads it. A signature covers exactly this
digest, so a signed executable and the unsigned build it was made from have
the same one.

    authenticode.py FILE.exe
"""
import hashlib
import struct
import sys


def layout(data):
    """Offsets of the checksum and of the certificate table's entry, and
    where the table lies and how long it is (0 when unsigned)."""
    if data[:2] != b"MZ":
        raise ValueError("not a Windows executable (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    security = optional + {0x10B: 96, 0x20B: 112}[magic] + 4 * 8
    table, size = struct.unpack_from("<II", data, security)
    return optional + 64, security, table, size


def signed(data):
    return layout(data)[3] != 0


def digest(data):
    checksum, security, table, size = layout(data)
    body = data[:table] if size else data + b"\0" * (-len(data) % 8)
    h = hashlib.sha256()
    h.update(body[:checksum])
    h.update(body[checksum + 4:security])
    h.update(body[security + 8:])
    return h.hexdigest()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: authenticode.py FILE.exe")
    with open(sys.argv[1], "rb") as f:
        print(digest(f.read()))


if __name__ == "__main__":
    main()
