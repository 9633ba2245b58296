#!/usr/bin/python3
"""Prints the SHA-256 Authenticode digest of a Windows executable, signed or
not: the hash over every byte of the file but the checksum, the certificate
table's entry and the certificate table itself, the file padded with zeros
to a multiple of 8 bytes as a signer pads it. A signature covers exactly this
digest, so a signed executable and the unsigned build it was made from have
the same one. A file it cannot hash (not a PE file, no certificate table
entry, a table past the end of the file) is refused with one line, status 1.

    authenticode.py FILE.exe
"""
import hashlib
import struct
import sys

# IMAGE_DIRECTORY_ENTRY_SECURITY, the fifth data directory.
SECURITY_ENTRY = 4
# Where the data directories start in each kind of optional header.
DIRECTORIES = {0x10B: 96, 0x20B: 112}
# WIN_CERTIFICATE: revision 2, PKCS#7 signed data.
WIN_CERT_REVISION_2 = 0x0200
WIN_CERT_TYPE_PKCS_SIGNED_DATA = 0x0002


class NotHashable(ValueError):
    """What makes a file impossible to hash, said in one line."""


def read(fmt, data, offset, what):
    if offset < 0 or offset + struct.calcsize(fmt) > len(data):
        raise NotHashable(f"too short: the file ends before its {what} (byte {offset})")
    return struct.unpack_from(fmt, data, offset)


def layout(data):
    """Offsets of the checksum and of the certificate table's entry, and
    where the table lies and how long it is (0 when unsigned)."""
    if data[:2] != b"MZ":
        raise NotHashable("not a Windows executable (no MZ header)")
    pe = read("<I", data, 0x3C, "PE header's offset")[0]
    if read("4s", data, pe, "PE signature")[0] != b"PE\0\0":
        raise NotHashable("not a PE file (no PE signature)")
    optional = pe + 24
    magic = read("<H", data, optional, "optional header")[0]
    if magic not in DIRECTORIES:
        raise NotHashable(f"unknown optional header magic 0x{magic:04X} (neither PE32 nor PE32+)")
    count = read("<I", data, optional + DIRECTORIES[magic] - 4, "NumberOfRvaAndSizes")[0]
    if count <= SECURITY_ENTRY:
        raise NotHashable(f"no certificate table entry (NumberOfRvaAndSizes is {count})")
    security = optional + DIRECTORIES[magic] + 8 * SECURITY_ENTRY
    table, size = read("<II", data, security, "certificate table entry")
    if size and (table < security + 8 or table + size > len(data)):
        raise NotHashable(f"the certificate table ({size} bytes at {table}) lies outside the "
                          f"file's {len(data)} bytes: cut short or damaged")
    return optional + 64, security, table, size


def signed(data):
    """Whether data holds a whole Authenticode signature: a certificate table
    inside the file that starts with a PKCS#7 WIN_CERTIFICATE. Raises
    NotHashable as layout() does."""
    _, _, table, size = layout(data)
    if size < 8:
        return False
    length, revision, kind = read("<IHH", data, table, "certificate")
    return (8 < length <= size and revision == WIN_CERT_REVISION_2 and
            kind == WIN_CERT_TYPE_PKCS_SIGNED_DATA)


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
        data = f.read()
    try:
        print(digest(data))
    except NotHashable as e:
        sys.exit(f"authenticode.py: {sys.argv[1]}: {e}")


if __name__ == "__main__":
    main()
