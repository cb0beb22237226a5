#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Small JPEGs for the tests of dates, one per case, laid out byte by byte
with scripts/image_bytes.py: a 16x16 grey picture with Exif, an XMP packet
and an IPTC block whose digest matches, so that a date written reaches all
three forms.

  plain            no dates at all
  zones            every date in every form two hours east, the Exif clocks
                   with their offset tags, the XMP dates under the names other
                   programs read (photoshop:DateCreated, xmp:CreateDate)
  earlier_concord  as an earlier concord left a file: Exif clocks in UTC
                   without offset tags, the XMP date taken in
                   photoshop:CreateDate and the date digitised in
                   photoshop:DateCreated, and another program's xmp:CreateDate
                   that the earlier layout never read

  date_files.py CASE OUT
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from image_bytes import (Ifd, ascii, exif_segment, iim, iptc_resources, jfif,  # noqa: E402
                         jpeg_image_segments, photoshop_segment, short, tiff_bytes, undefined,
                         xmp_packet, xmp_segment)

# Each case: Exif tags of the Exif sub-directory and the first directory,
# XMP properties (as attributes of the description), IIM datasets.
CASES = {
    "plain": {"exif": {}, "ifd0": {}, "xmp": {}, "iim": []},
    "zones": {
        "exif": {0x9003: "2024:06:12 09:30:15", 0x9004: "2024:06:12 09:30:16",
                 0x9010: "+02:00", 0x9011: "+02:00", 0x9012: "+02:00",
                 0x9291: "420", 0x9292: "420"},
        "ifd0": {0x0132: "2024:06:12 18:00:00"},
        "xmp": {"photoshop:DateCreated": "2024-06-12T09:30:15.420+02:00",
                "xmp:CreateDate": "2024-06-12T09:30:16.420+02:00",
                "xmp:ModifyDate": "2024-06-12T18:00:00+02:00"},
        "iim": [(55, "20240612"), (60, "093015+0200"), (62, "20240612"), (63, "093016+0200")],
    },
    "earlier_concord": {
        "exif": {0x9003: "2024:06:12 07:30:15", 0x9004: "2024:06:12 07:30:16"},
        "ifd0": {0x0132: "2024:06:12 16:00:00"},
        "xmp": {"photoshop:CreateDate": "2024-06-12T09:30:15+02:00",
                "photoshop:DateCreated": "2024-06-12T09:30:16+02:00",
                "xmp:CreateDate": "2019-01-01T00:00:00Z",
                "xmp:ModifyDate": "2024-06-12T18:00:00+02:00"},
        "iim": [(55, "20240612"), (60, "093015+0200"), (62, "20240612"), (63, "093016+0200")],
    },
}


def exif(case):
    exif_ifd = {0x9000: undefined(b"0231")}
    exif_ifd.update({tag: ascii(text) for tag, text in case["exif"].items()})
    ifd0 = {0x0112: short(1), 0x8769: Ifd(exif_ifd)}
    ifd0.update({tag: ascii(text) for tag, text in case["ifd0"].items()})
    return tiff_bytes(Ifd(ifd0))


def xmp(case):
    attributes = "".join(f'\n    {name}="{value}"' for name, value in case["xmp"].items())
    body = f"""<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
    xmp:Rating="3"{attributes}/>
 </rdf:RDF>
</x:xmpmeta>"""
    return xmp_packet(body, 200)


def iim_block(case):
    return iim([(1, 90, b"\x1b%G"), (2, 0, struct.pack(">H", 4))] +
               [(2, number, value) for number, value in case["iim"]])


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in CASES:
        sys.exit("usage: date_files.py CASE OUT; cases: " + ", ".join(CASES))
    case = CASES[sys.argv[1]]
    data = (b"\xFF\xD8" + jfif() + exif_segment(exif(case)) + xmp_segment(xmp(case)) +
            photoshop_segment(iptc_resources(iim_block(case))) + jpeg_image_segments())
    with open(sys.argv[2], "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
