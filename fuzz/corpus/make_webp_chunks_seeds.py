#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed inputs of the webp_chunks fuzz target into webp_chunks/
beside this script: the WebP files of tests/data/make_format_fixtures.py
and the other layouts writers make (a simple lossy file, alpha beside a
lossy image, a colour profile, a chunk after the metadata, metadata before
the image, Exif with its "Exif\\0\\0" header, bytes after the container, a
last chunk without its pad byte), each behind a first byte that chooses
what the rewrite writes (bit 0 Exif, bit 1 XMP) and whether the target
sets the RIFF size to the input's length first (bit 2). Standard library
only; the output is deterministic."""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "webp_chunks")

sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "data"))
import make_format_fixtures as fixtures  # noqa: E402
from image_bytes import riff_chunk as chunk  # noqa: E402
from image_bytes import vp8x_chunk as vp8x  # noqa: E402
from image_bytes import webp_file as riff  # noqa: E402


def main():
    os.makedirs(OUT, exist_ok=True)
    webps = fixtures.webp_files()
    lossless = chunk(b"VP8L", fixtures.vp8l_image())
    lossy = chunk(b"VP8 ", bytes([0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A]) + struct.pack("<HH", 16, 16) +
                  bytes(8))
    exif = chunk(b"EXIF", fixtures.exif_tiff("Seed"))
    xmp = chunk(b"XMP ", fixtures.xmp("Seed rights"))
    webps["lossy.webp"] = riff([lossy])
    webps["alpha.webp"] = riff([vp8x(0x10 | 0x08, 16, 16), chunk(b"ALPH", bytes(5)), lossy, exif])
    webps["icc.webp"] = riff([vp8x(0x20 | 0x04, 16, 16), chunk(b"ICCP", bytes(40)), lossless, xmp])
    webps["other_after.webp"] = riff([vp8x(0x0C, 16, 16), lossless, exif, xmp,
                                      chunk(b"ABCD", b"kept")])
    webps["metadata_first.webp"] = riff([vp8x(0x0C, 16, 16), xmp, exif, lossless])
    webps["exif_header.webp"] = riff([vp8x(0x08, 16, 16), lossless,
                                      chunk(b"EXIF", b"Exif\x00\x00" + fixtures.exif_tiff("Seed"))])
    webps["trailing.webp"] = riff([lossless], b"bytes after the container")
    # An odd-length image whose pad byte the container's end cuts off.
    webps["unpadded.webp"] = riff([chunk(b"VP8L", fixtures.vp8l_image() + b"\x00")[:-1]])
    for name, data in sorted(webps.items()):
        for mode in (0, 3, 7):
            with open(os.path.join(OUT, "%s_%d" % (name.replace(".webp", ""), mode)), "wb") as f:
                f.write(bytes([mode]) + data)


if __name__ == "__main__":
    main()
