#!/usr/bin/python3
"""Prints the SHA-256 Authenticode digest of a Windows executable, signed or
not. For an unsigned file it is the hash over every byte but the checksum
and the certificate table's entry, the file padded with zeros to a multiple
of 8 bytes as a signer pads it; for a signed one, the same over every byte
before the certificate table, which must be the file's last bytes. A
signature covers exactly this digest, so a signed executable and the
unsigned build it was made from have the same one.

A file that Windows and osslsigncode would not take as signed, or that
cannot be hashed, is refused with one line and status 1: not a PE file, no
certificate table entry, a table that is cut short, bytes after the table,
a table whose WIN_CERTIFICATE length disagrees with its entry's size, a
file that cannot be read.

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
    if size:
        if table < security + 8 or table + size > len(data):
            raise NotHashable(f"the certificate table ({size} bytes at {table}) lies outside the "
                              f"file's {len(data)} bytes: cut short or damaged")
        # A signer puts the table last; what follows it would not be hashed,
        # and osslsigncode and Windows then ignore the signature altogether.
        if table + size != len(data):
            raise NotHashable(f"{len(data) - table - size} bytes after the certificate table "
                              f"({size} bytes at {table}): not signed as it stands")
        length = read("<I", data, table, "certificate")[0]
        if size < 8 or (length + 7) // 8 * 8 != size:
            raise NotHashable(f"the certificate's length ({length}) disagrees with its table "
                              f"entry's size ({size}): damaged")
    return optional + 64, security, table, size


def signed(data):
    """Whether data holds a whole Authenticode signature: a certificate table
    at the end of the file, with a PKCS#7 WIN_CERTIFICATE whose DER fits in
    it. Raises NotHashable as layout() does."""
    _, _, table, size = layout(data)
    if size == 0:
        return False
    length, revision, kind = read("<IHH", data, table, "certificate")
    if revision != WIN_CERT_REVISION_2 or kind != WIN_CERT_TYPE_PKCS_SIGNED_DATA:
        return False
    # A DER SEQUENCE with a long-form length: its own size, header included.
    der = data[table + 8:table + length]
    if len(der) < 2 or der[0] != 0x30 or der[1] <= 0x80 or der[1] > 0x84:
        return False
    octets = der[1] - 0x80
    if len(der) < 2 + octets:
        return False
    return 2 + octets + int.from_bytes(der[2:2 + octets], "big") <= len(der)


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
    try:
        with open(sys.argv[1], "rb") as f:
            data = f.read()
        print(digest(data))
    except OSError as e:
        sys.exit(f"authenticode.py: {sys.argv[1]}: {e.strerror}")
    except NotHashable as e:
        sys.exit(f"authenticode.py: {sys.argv[1]}: {e}")


if __name__ == "__main__":
    main()
