#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Files for the tests of XPKeywords, the flat keywords Windows keeps in the
Exif tag 0x9C9E of the first image directory (UTF-16 little-endian text,
the keywords separated by ";", ended by a NUL), beside a keyword tree, laid
out byte by byte with scripts/image_bytes.py and the XMP and IPTC builders
of tree_files.py: lr:hierarchicalSubject and mwg-kw:Keywords hold
Places|France|Paris and People|Ann, dc:subject and IPTC 2:25 the leaves
Paris and Ann, so that XPKeywords alone may be out of step. The Exif
sub-directory holds a maker note of 64 bytes that starts with "CONCORD-MN"
(no known maker's layout), to find where it lies in the block.

Cases, by what XPKeywords holds:
  xp             "Paris;Ann;Holiday": each leaf, and a keyword of no path
  xp_missing     "Ann; Holiday " (blanks around items): Paris is missing
  xp_odd         "Paris;Ann" and one byte more, an odd number of bytes
  xp_surrogate   "Paris;Ann", then the first half of a surrogate pair alone
  no_xp          no XPKeywords tag at all
  xp_iptc_edited "Paris;Ann", and another program took Paris out of the IPTC
                 keywords (.jpg and .tif, which hold IPTC), so the digest
                 differs

The container follows OUT's extension: .jpg (JFIF, Exif, XMP, IPTC with a
matching digest), .tif (a 16x16 grey strip, the forms in IFD0 tags), .png
(eXIf and iTXt chunks; no IPTC), .webp (VP8X with EXIF and XMP chunks; no
IPTC), .nef (a camera raw, whose changes go to a sidecar).

  xp_keyword_files.py CASE OUT
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, HERE)
from image_bytes import (PNG_SIGNATURE, Ifd, byte, exif_segment, iptc_resources,  # noqa: E402
                         jfif, jpeg_image_segments, photoshop_segment, png_chunk,
                         png_xmp_chunk, riff_chunk, short, tiff_bytes,
                         tiff_iptc_tags, undefined, vp8l_image, vp8x_chunk, webp_file,
                         xmp_segment)
from make_format_fixtures import nef_entries  # noqa: E402
from make_host_fixtures import tiff_file as host_tiff_file  # noqa: E402
from tree_files import array, iim_block, mwg_keywords, mwg_node, xmp  # noqa: E402

XP_KEYWORDS = 0x9C9E
MAKER_NOTE = b"CONCORD-MN" + bytes(range(54))

TREE = [array("lr:hierarchicalSubject", ["Places|France|Paris", "People|Ann"]),
        mwg_keywords(mwg_node("Places", [mwg_node("France", [mwg_node("Paris")])]),
                     mwg_node("People", [mwg_node("Ann")]))]
FLAT = ["Paris", "Ann"]


def utf16(text):
    return text.encode("utf-16-le")


CASES = {
    "xp": utf16("Paris;Ann;Holiday") + b"\x00\x00",
    "xp_missing": utf16("Ann; Holiday ") + b"\x00\x00",
    "xp_odd": utf16("Paris;Ann") + b"\x00",
    "xp_surrogate": utf16("Paris;Ann") + b"\x3d\xd8" + b"\x00\x00",
    "no_xp": None,
    "xp_iptc_edited": utf16("Paris;Ann") + b"\x00\x00",
}
# The IPTC keywords another program left, beside the digest of FLAT's.
IPTC_EDITED = {"xp_iptc_edited": ["Ann"]}


def ifd0_entries(xp_bytes):
    entries = {
        0x0112: short(1),
        0x8769: Ifd({0x9000: undefined(b"0231"), 0x927C: undefined(MAKER_NOTE)}),
    }
    if xp_bytes is not None:
        entries[XP_KEYWORDS] = byte(xp_bytes)
    return entries


def exif_block(xp_bytes):
    return tiff_bytes(Ifd(ifd0_entries(xp_bytes)))


def jpeg_file(xp_bytes, iptc_flat):
    return (b"\xFF\xD8" + jfif() + exif_segment(exif_block(xp_bytes)) +
            xmp_segment(xmp(TREE, FLAT)) +
            photoshop_segment(iptc_resources(iim_block(iptc_flat), digest_of=iim_block(FLAT))) +
            jpeg_image_segments())


def tiff_file(xp_bytes, iptc_flat):
    metadata = {0x02BC: byte(xmp(TREE, FLAT))}
    metadata.update(ifd0_entries(xp_bytes))
    metadata.update(tiff_iptc_tags(iim_block(iptc_flat), digest_of=iim_block(FLAT)))
    return host_tiff_file(metadata)


def png_file(xp_bytes, _):
    ihdr = png_chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 0, 0, 0, 0))
    rows = b"".join(b"\x00" + bytes((x * 16 + y) & 0xFF for x in range(16)) for y in range(16))
    return (PNG_SIGNATURE + ihdr + png_chunk(b"eXIf", exif_block(xp_bytes)) +
            png_xmp_chunk(xmp(TREE, FLAT)) + png_chunk(b"IDAT", zlib.compress(rows, 9)) +
            png_chunk(b"IEND", b""))


def webp_file_of(xp_bytes, _):
    return webp_file([vp8x_chunk(0x08 | 0x04, 16, 16), riff_chunk(b"VP8L", vp8l_image(16, 16)),
                      riff_chunk(b"EXIF", exif_block(xp_bytes)),
                      riff_chunk(b"XMP ", xmp(TREE, FLAT))])


def nef_file(xp_bytes, iptc_flat):
    entries = nef_entries()
    entries.update(ifd0_entries(xp_bytes))
    entries[0x02BC] = byte(xmp(TREE, FLAT))
    entries.update(tiff_iptc_tags(iim_block(iptc_flat), digest_of=iim_block(FLAT)))
    return tiff_bytes(Ifd(entries))


CONTAINERS = {".jpg": jpeg_file, ".tif": tiff_file, ".png": png_file, ".webp": webp_file_of,
              ".nef": nef_file}


def main():
    ext = os.path.splitext(sys.argv[2])[1].lower() if len(sys.argv) == 3 else ""
    if len(sys.argv) != 3 or sys.argv[1] not in CASES or ext not in CONTAINERS:
        sys.exit("usage: xp_keyword_files.py CASE OUT.{jpg,tif,png,webp,nef}; cases: " +
                 ", ".join(CASES))
    with open(sys.argv[2], "wb") as out:
        out.write(CONTAINERS[ext](CASES[sys.argv[1]], IPTC_EDITED.get(sys.argv[1], FLAT)))


if __name__ == "__main__":
    main()
