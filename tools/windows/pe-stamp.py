#!/usr/bin/env python3
"""Sets the PE time stamp of each file named to EPOCH and writes its checksum again.

Usage: pe-stamp.py EPOCH FILE...

strip writes the time of stripping into every PE file it rewrites (binutils has no option to
keep it), so two builds of the same source would differ there; the package's files carry the
time of the last commit instead. The checksum, over the whole file, is computed as Windows'
CheckSumMappedFile does.
"""
import struct
import sys


def checksum(data: bytes, checksum_offset: int) -> int:
    total = 0
    padded = data + b"\0" * (len(data) % 2)
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    # The checksum field's own two words count as zero.
    for (word,) in struct.iter_unpack("<H", data[checksum_offset:checksum_offset + 4]):
        total -= word
        if total < 0:
            total += 0xFFFF
    total = (total & 0xFFFF) + (total >> 16)
    total = (total + (total >> 16)) & 0xFFFF
    return total + len(data)


def stamp(path: str, epoch: int) -> None:
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if data[:2] != b"MZ":
        raise SystemExit(f"pe-stamp.py: {path} is no PE file")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit(f"pe-stamp.py: {path} has no PE header")
    struct.pack_into("<I", data, pe + 8, epoch)
    checksum_offset = pe + 24 + 64
    struct.pack_into("<I", data, checksum_offset, 0)
    struct.pack_into("<I", data, checksum_offset, checksum(bytes(data), checksum_offset))
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    for name in sys.argv[2:]:
        stamp(name, int(sys.argv[1]))
