#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed inputs of the png_chunks fuzz target into png_chunks/
beside this script: the PNG files of tests/data/make_format_fixtures.py and
a few more chunk forms (compressed XMP, the legacy Exif chunk as tEXt and
iTXt, bytes after IEND), each behind a first byte that chooses what the
rewrite writes (bit 0 Exif, bit 1 XMP) and whether the target puts the
CRCs right first (bit 2). Standard library only; the output
is deterministic."""

import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "png_chunks")

sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "data"))
import make_format_fixtures as fixtures  # noqa: E402
from image_bytes import PNG_SIGNATURE, png_chunk  # noqa: E402


def main():
    os.makedirs(OUT, exist_ok=True)
    pngs = fixtures.png_files()
    ihdr, idat, iend = fixtures.png_image_chunks()
    sig = PNG_SIGNATURE
    tiff = fixtures.exif_tiff("Seed")
    packet = fixtures.xmp("Seed rights")
    profile = fixtures.raw_profile("exif", tiff)
    pngs["xmp_compressed.png"] = sig + ihdr + png_chunk(
        b"iTXt", b"XML:com.adobe.xmp\x00\x01\x00en\x00\x00" + zlib.compress(packet, 9)) + idat + iend
    pngs["legacy_text.png"] = sig + ihdr + png_chunk(
        b"tEXt", b"Raw profile type exif\x00" + profile) + idat + iend
    pngs["legacy_itxt.png"] = sig + ihdr + png_chunk(
        b"iTXt", b"Raw profile type exif\x00\x01\x00\x00\x00" + zlib.compress(profile, 9)) + idat + iend
    pngs["trailing.png"] = pngs["full.png"] + b"bytes after IEND"
    for name, data in sorted(pngs.items()):
        for mode in (0, 7):
            with open(os.path.join(OUT, "%s_%d" % (name.replace(".png", ""), mode)), "wb") as f:
                f.write(bytes([mode]) + data)


if __name__ == "__main__":
    main()
