#!/usr/bin/env python3
"""Writes a zip of the folder DIR as its entry NAME/…, the same bytes for the same files.

Usage: zip.py ZIP DIR NAME EPOCH

Every entry is dated EPOCH (the last commit's time, UTC) and listed in byte order of its
path, with mode 644 (755 for folders) and no extra fields, so that nothing of the machine or
the moment of the build (owners, access or change times, the order of the file system) gets
into the package.
"""
import os
import sys
import time
import zipfile


def main() -> None:
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    target, folder, name, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    # A zip's dates are the DOS ones, from 1980 on.
    date = time.gmtime(max(epoch, 315532800))[:6]
    paths = []
    for directory, _, files in os.walk(folder):
        for file in files:
            full = os.path.join(directory, file)
            paths.append(os.path.relpath(full, folder).replace(os.sep, "/"))
    paths.sort(key=lambda p: p.encode("utf-8"))
    with zipfile.ZipFile(target, "w") as archive:
        for path in paths:
            entry = zipfile.ZipInfo(f"{name}/{path}", date_time=date)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the mode below is read
            entry.external_attr = 0o100644 << 16
            with open(os.path.join(folder, path), "rb") as f:
                archive.writestr(entry, f.read(), compresslevel=9)


if __name__ == "__main__":
    main()
