#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the small JPEG and TIFF files the host store's tests read.

Every byte is laid out here by hand (standard library only), so the files do
not come from the library under test nor from the metadata library the store
wraps. Run from anywhere; the files land in tests/data/host/ beside this
script. The output is deterministic: running it again gives the same bytes.

  host_full.jpg      JFIF, Exif (IFD0, Exif IFD, GPS), XMP, a comment, and a
                     "Photoshop 3.0" APP13 segment holding the IIM block, a
                     resolution resource and a digest that matches the IIM
                     bytes. The creation time is stored without a zone
                     ("101530"), as some writers do.
  host_stale.jpg     as host_full.jpg, but the IIM keywords were changed
                     after the digest was written: the digest differs.
  host_latin1.jpg    IIM text in Latin-1 with no coded character set (1:90),
                     no digest, no XMP, no Exif.
  host_bare.jpg      an image with no metadata at all (only JFIF).
  host_full.tif      an uncompressed 16x16 grey TIFF strip with the same
                     metadata in IFD0 tags: Exif and GPS directories, XMP
                     (700), IIM (33723) and image resources (34377) with a
                     matching digest.
  host_resources.tif a TIFF whose only IIM-related tag is the image
                     resources tag (a digest and a resolution resource).
  host_bare.tif      the TIFF image with only its structure tags.
  host_plain.tif     the TIFF image with what a baseline TIFF requires (its
                     structure and resolution tags) and no metadata: a file
                     that validates without a warning.

Camera-shaped files, small (camera_files.py beside this script):
  host_camera.jpg    a camera JPEG: Exif with a thumbnail in IFD1 and zone
                     tags, XMP, IPTC with a matching digest.
  host_camera.tif    an RGB TIFF in sixteen strips, with Exif, GPS, XMP, IIM
                     and image resources.
  host_camera.dng    a DNG-shaped TIFF: a preview in strips in IFD0, the raw
                     image in tiles in a sub-directory.
  host_strips_first.tif  host_camera.tif's content with the strips between
                     the header and the directories, as a streaming writer
                     lays a file out.
  host_pages.tif     five pages of one strip each.
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "host")

sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, HERE)
import camera_files  # noqa: E402
from image_bytes import (Ifd, ascii, byte, exif_segment, iim, iptc_resources, jfif,  # noqa: E402
                         jpeg_image_segments, long, photoshop_segment, rational,
                         resolution_resource, resource, segment, short, tiff_bytes,
                         tiff_file_bytes, tiff_iptc_tags, undefined, xmp_segment)
from image_bytes import xmp_packet as wrap_xmp  # noqa: E402

# ---------------------------------------------------------------------------
# IIM, image resources, XMP.


RESOLUTION_INFO = resolution_resource(72)


def xmp_packet():
    body = """<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
    xmlns:Iptc4xmpCore="http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"
    xmp:Rating="3"
    xmp:ModifyDate="2011-02-03T04:05:06+01:00"
    photoshop:City="Lyon"
    photoshop:State="Rh\u00f4ne"
    photoshop:DateCreated="2010-01-31T10:15:30+01:00"
    Iptc4xmpCore:Location="Vieux Lyon">
   <dc:rights>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">XMP rights</rdf:li>
     <rdf:li xml:lang="fr-FR">Droits XMP</rdf:li>
    </rdf:Alt>
   </dc:rights>
   <dc:description>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">XMP caption</rdf:li>
    </rdf:Alt>
   </dc:description>
   <dc:creator>
    <rdf:Seq>
     <rdf:li>Ann</rdf:li>
     <rdf:li>Bo</rdf:li>
    </rdf:Seq>
   </dc:creator>
   <dc:subject>
    <rdf:Bag>
     <rdf:li>alpha</rdf:li>
     <rdf:li>beta</rdf:li>
     <rdf:li>gamma</rdf:li>
    </rdf:Bag>
   </dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>"""
    return wrap_xmp(body, 200)


def exif_ifd0():
    exif = Ifd({
        0x829A: rational((1, 125)),
        0x9000: undefined(b"0230"),
        0x9003: ascii("2010:01:31 09:15:30"),
        0x9004: ascii("2010:01:31 09:15:30"),
        0x9291: ascii("25"),
        0x8298: ascii("Exif rights"),
    })
    gps = Ifd({
        0x0000: byte(bytes([2, 3, 0, 0])),
        0x0001: ascii("N"),
        0x0002: rational((45, 1), (45, 1), (3000, 100)),
        0x0003: ascii("E"),
        0x0004: rational((4, 1), (50, 1), (1200, 100)),
        0x0005: byte(bytes([0])),
        0x0006: rational((1705, 10)),
    })
    entries = {
        0x010E: ascii("Exif caption"),
        0x010F: ascii("Maker"),
        0x0110: ascii("Model"),
        0x0112: short(6),
        0x011A: rational((72, 1)),
        0x011B: rational((72, 1)),
        0x0128: short(2),
        0x0132: ascii("2011:02:03 03:05:06"),
        0x013B: ascii("Ann;Bo"),
        0x8769: exif,
        0x8825: gps,
    }
    return entries


IIM_FULL = [
    (1, 90, b"\x1b%G"),
    (2, 0, struct.pack(">H", 4)),
    (2, 25, b"alpha"),
    (2, 25, b"beta"),
    (2, 55, b"20100131"),
    (2, 60, b"101530"),
    (2, 80, b"Ann"),
    (2, 90, b"Lyon"),
    (2, 92, b"Vieux Lyon"),
    (2, 95, "Rh\u00f4ne".encode("utf-8")),
    (2, 101, b"France"),
    (2, 116, b"IPTC rights"),
    (2, 120, b"IPTC caption"),
]


def jpeg_full(iim_bytes, digest_of):
    irb = RESOLUTION_INFO + iptc_resources(iim_bytes, digest_of)
    return (b"\xFF\xD8" + jfif() + exif_segment(tiff_bytes(Ifd(exif_ifd0()))) +
            xmp_segment(xmp_packet()) + photoshop_segment(irb) +
            segment(0xFE, b"made for the store tests") + jpeg_image_segments())


def tiff_strip():
    # 16 rows of a horizontal ramp, one byte per pixel.
    return bytes((x * 16 + y) & 0xFF for y in range(16) for x in range(16))


def tiff_file(metadata):
    strip = tiff_strip()
    entries = {
        0x0100: short(16),
        0x0101: short(16),
        0x0102: short(8),
        0x0103: short(1),
        0x0106: short(1),
        0x0111: ("image", [strip], 0x0117),
        0x0115: short(1),
        0x0116: short(16),
        0x011C: short(1),
    }
    entries.update(metadata)
    # The strip follows the directories.
    return tiff_file_bytes(Ifd(entries))


def main():
    os.makedirs(OUT, exist_ok=True)
    full_iim = iim(IIM_FULL)
    files = {}
    files["host_full.jpg"] = jpeg_full(full_iim, full_iim)
    stale = [row if row[1] != 25 or row[2] != b"beta" else (2, 25, b"delta") for row in IIM_FULL]
    files["host_stale.jpg"] = jpeg_full(iim(stale), full_iim)
    latin = iim([(2, 0, struct.pack(">H", 4)), (2, 90, "S\u00e8te".encode("latin-1")),
                 (2, 116, "\u00a9 Andr\u00e9".encode("latin-1"))])
    files["host_latin1.jpg"] = (b"\xFF\xD8" + jfif() + photoshop_segment(resource(0x0404, latin)) +
                                jpeg_image_segments())
    files["host_bare.jpg"] = b"\xFF\xD8" + jfif() + jpeg_image_segments()

    meta = exif_ifd0()
    meta[0x02BC] = byte(xmp_packet())
    meta.update(tiff_iptc_tags(full_iim, RESOLUTION_INFO))
    files["host_full.tif"] = tiff_file(meta)
    files["host_resources.tif"] = tiff_file({
        0x8649: byte(RESOLUTION_INFO + resource(0x0425, bytes(16))),
    })
    files["host_bare.tif"] = tiff_file({})
    files["host_plain.tif"] = tiff_file({
        0x011A: rational((72, 1)),
        0x011B: rational((72, 1)),
        0x0128: short(2),
    })
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)

    camera_files.camera_jpeg(os.path.join(OUT, "host_camera.jpg"), scan_bytes=30000)
    camera_files.camera_tiff(os.path.join(OUT, "host_camera.tif"), image_bytes=49152)
    camera_files.camera_dng(os.path.join(OUT, "host_camera.dng"), image_bytes=12288, tile=32,
                            preview=(48, 32))
    camera_files.camera_tiff(os.path.join(OUT, "host_strips_first.tif"), image_bytes=49152,
                             image_first=True)
    pages = None
    for page in reversed(range(5)):
        pages = Ifd({
            0x00FE: long(2 if page else 0),
            0x0100: long(8),
            0x0101: long(8),
            0x0102: short(8),
            0x0103: short(1),
            0x0106: short(1),
            0x0111: ("image", [bytes([page * 40 + i for i in range(64)])], 0x0117),
            0x0115: short(1),
            0x0116: long(8),
            0x011A: rational((72, 1)),
            0x011B: rational((72, 1)),
            0x0128: short(2),
        }, pages)
    camera_files.write_tiff(os.path.join(OUT, "host_pages.tif"), pages)


if __name__ == "__main__":
    main()
