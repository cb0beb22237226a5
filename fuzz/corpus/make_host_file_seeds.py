#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed inputs of the host_file fuzz target into host_file/ beside
this script. The first byte of each input chooses how the rest is read:
0 a whole JPEG file, 1 a bare image resource block, 2 bare IIM datasets;
0x04 removes the IIM and digest resources instead of patching the digest,
0x08 adds a resource of (top nibble + 1) * 9001 bytes. Standard library
only; the output is deterministic."""

import hashlib
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "host_file")

sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from image_bytes import (exif_segment, iim, iptc_resources, jfif, jpeg_image_segments,  # noqa: E402
                         photoshop_segment, resource, segment)

JPEG, IRB, IIM = 0, 1, 2
REMOVE_BOTH = 0x04
ADD_LARGE = 0x08
SOI = b"\xFF\xD8"

IIM_BLOCK = iim([(1, 90, b"\x1b%G"), (2, 0, b"\x00\x04"), (2, 5, "Title"),
                 (2, 25, "one"), (2, 25, "zwei \u00fc"), (2, 55, "20100131"),
                 (2, 60, "101530+0100"), (2, 120, "A caption")])


def named_resource(rid, name, data, signature=b"8BIM", pad=True):
    """A resource with a Pascal-string name; pad=False leaves out the data's
    last pad byte, as some writers do at the end of the block."""
    header = bytes([len(name)]) + name
    if len(header) % 2:
        header += b"\0"
    out = signature + struct.pack(">H", rid) + header + struct.pack(">I", len(data)) + data
    return out + (b"\0" if pad and len(data) % 2 else b"")


def write(name, mode, payload):
    data = bytes([mode]) + payload
    assert len(data) < 4096, name
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    block = resource(0x03ED, bytes(16)) + iptc_resources(IIM_BLOCK)
    image = jpeg_image_segments()
    exif = exif_segment(b"II*\x00\x08\x00\x00\x00\x00\x00")
    write("jpeg_app13_iim_digest", JPEG, SOI + jfif() + exif + photoshop_segment(block) + image)
    # The same block split over two segments in the middle of the IIM
    # resource, with a comment between them and fill bytes before the second.
    cut = len(block) // 2
    write("jpeg_app13_split", JPEG, SOI + jfif() + photoshop_segment(block[:cut]) +
          segment(0xFE, b"between") + b"\xFF" + photoshop_segment(block[cut:]) + image)
    write("jpeg_no_app13", JPEG | ADD_LARGE | 0x60, SOI + jfif() + segment(0xFE, b"c") + image)
    # A stale digest, an APP13 that is not Photoshop's and an RST marker
    # before the scan; the IPTC resources are removed.
    stale = (resource(0x0404, IIM_BLOCK) + resource(0x0425, bytes(16)) +
             named_resource(0x0FA1, b"", b""))
    write("jpeg_stale_remove", JPEG | REMOVE_BOTH, SOI + segment(0xED, b"Other\x00data") +
          photoshop_segment(stale) + b"\xFF\xD0" + image)
    write("irb_odd_names", IRB,
          named_resource(0x03ED, b"odd", b"\x01\x02\x03") +
          named_resource(0x0404, b"ev", IIM_BLOCK) +
          named_resource(0x0BB7, b"", b"", signature=b"MeSa") +
          named_resource(0x0425, b"x", hashlib.md5(IIM_BLOCK).digest()) +
          named_resource(0x2710, b"last", b"\x05", pad=False))
    # An extended length (two length bytes) on a short caption, Latin-1
    # declared, a repeated keyword and TIFF's zero padding.
    extended = b"Caf\xe9 au lait"
    latin1 = (iim([(1, 0, b"\x00\x04"), (1, 90, b"\x1b.A"), (2, 0, b"\x00\x04"),
                   (2, 25, b"Stra\xdfe"), (2, 25, b"plain")]) +
              struct.pack(">BBBHH", 0x1C, 2, 120, 0x8002, len(extended)) + extended +
              iim([(2, 30, "20240229"), (2, 35, "235960")]))
    write("iim_latin1_extended", IIM, latin1 + bytes((4 - len(latin1) % 4) % 4))
    # No character set: UTF-8 text beside Latin-1 bytes, and a date and a time
    # in the ISO forms.
    write("iim_undeclared", IIM, iim([(2, 5, "na\u00efve"), (2, 80, b"M\xfcller"),
                                      (2, 55, "2010-01-31"), (2, 60, "10:15:30+01:00")]))


if __name__ == "__main__":
    main()
