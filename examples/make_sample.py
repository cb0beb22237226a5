#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes examples/sample.jpg, the photo the README's demo runs concord on.

Every byte is laid out here, with the byte builders of scripts/image_bytes.py
and the standard library alone: a 16x16 grey baseline JPEG (four 8x8 blocks,
DC only) carrying Exif, XMP and a "Photoshop 3.0" segment with the IPTC-IIM
block and its digest.

The story the file tells: a photographer's program wrote all three forms in
step and stored the IPTC digest. Later another program edited the IPTC
caption and copyright and left XMP, Exif and the digest alone, so the digest
no longer matches. Independently, the Exif Artist tag carries an older
spelling of the creator's name. `concord check` reports all of it;
`concord write` carries the IPTC edits into XMP and Exif before it writes.

Run it from anywhere; the output is the same bytes every time.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from image_bytes import (Ifd, ascii, byte, exif_segment, iim, iptc_resources, jfif,  # noqa: E402
                         jpeg_image_segments, photoshop_segment, rational, short, tiff_bytes,
                         undefined, xmp_packet, xmp_segment)

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample.jpg")


# --- Exif: a little-endian TIFF structure with IFD0, the Exif IFD and GPS.

def exif():
    exif_ifd = Ifd({
        0x9000: undefined(b"0231"),
        # The camera's clock, two hours east of UTC, with its offset tags.
        0x9003: ascii("2021:06:12 09:30:15"),
        0x9004: ascii("2021:06:12 09:30:15"),
        0x9010: ascii("+02:00"),
        0x9011: ascii("+02:00"),
        0x9012: ascii("+02:00"),
        0x8298: ascii("\u00a9 2021 Ann Example"),
    })
    gps = Ifd({
        0x0000: byte([2, 3, 0, 0]),
        0x0001: ascii("N"),
        0x0002: rational((45, 1), (45, 1), (5040, 100)),
        0x0003: ascii("E"),
        0x0004: rational((4, 1), (50, 1), (860, 100)),
    })
    ifd0 = Ifd({
        0x010E: ascii("Morning market on the quays of the Sa\u00f4ne"),
        0x0112: short(1),
        0x0132: ascii("2021:06:12 18:00:00"),
        0x013B: ascii("A. Example"),
        0x8769: exif_ifd,
        0x8825: gps,
    })
    return tiff_bytes(ifd0)


# --- XMP, as the photographer's program wrote it.

def xmp():
    body = """<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
    xmlns:Iptc4xmpCore="http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"
    xmp:Rating="3"
    xmp:ModifyDate="2021-06-12T18:00:00+02:00"
    xmp:CreateDate="2021-06-12T09:30:15+02:00"
    photoshop:DateCreated="2021-06-12T09:30:15+02:00"
    photoshop:City="Lyon"
    photoshop:State="Auvergne-Rh\u00f4ne-Alpes"
    photoshop:Country="France"
    Iptc4xmpCore:Location="Quai Saint-Antoine">
   <dc:rights>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">\u00a9 2021 Ann Example</rdf:li>
    </rdf:Alt>
   </dc:rights>
   <dc:description>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">Morning market on the quays of the Sa\u00f4ne</rdf:li>
    </rdf:Alt>
   </dc:description>
   <dc:creator>
    <rdf:Seq>
     <rdf:li>Ann Example</rdf:li>
    </rdf:Seq>
   </dc:creator>
   <dc:subject>
    <rdf:Bag>
     <rdf:li>market</rdf:li>
     <rdf:li>Lyon</rdf:li>
     <rdf:li>morning</rdf:li>
    </rdf:Bag>
   </dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>"""
    return xmp_packet(body, 100)


# --- IPTC-IIM and the image resources around it.

def datasets(caption, copyright_notice):
    return [
        (1, 90, b"\x1b%G"),  # UTF-8
        (2, 0, struct.pack(">H", 4)),
        (2, 25, "market"),
        (2, 25, "Lyon"),
        (2, 25, "morning"),
        (2, 55, "20210612"),
        (2, 60, "093015+0200"),
        (2, 62, "20210612"),
        (2, 63, "093015+0200"),
        (2, 80, "Ann Example"),
        (2, 90, "Lyon"),
        (2, 92, "Quai Saint-Antoine"),
        (2, 95, "Auvergne-Rh\u00f4ne-Alpes"),
        (2, 101, "France"),
        (2, 116, copyright_notice),
        (2, 120, caption),
    ]


def main():
    written = iim(datasets("Morning market on the quays of the Sa\u00f4ne",
                           "\u00a9 2021 Ann Example"))
    # The other program's edit: the digest below still describes `written`.
    edited = iim(datasets("Saturday market on the Quai Saint-Antoine, Lyon",
                          "\u00a9 2021 Ann Example / Agence Exemple"))
    data = (b"\xFF\xD8" + jfif() + exif_segment(exif()) + xmp_segment(xmp()) +
            photoshop_segment(iptc_resources(edited, written)) + jpeg_image_segments())
    with open(OUT, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
