#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the JPEG files of the head rewrite's tests: files whose segments a
metadata write must keep byte for byte and in order, and whose data after
the first image is found through offsets that a longer or shorter head
would break.

Every byte is laid out here (standard library only), so the files come
neither from the code under test nor from the metadata library the store
wraps. Run from anywhere; the files land in tests/data/segments/ beside
this script. The output is deterministic.

  mpf.jpg    APP0 JFIF, Exif APP1, APP2 ICC profile, APP2 MPF, an APP1 of
             another kind, APP8, APP14 Adobe, COM, the XMP APP1 and the
             "Photoshop 3.0" APP13, in that order, then the 16x16 grey image;
             after its EOI a second image (a 16x16 large thumbnail with an
             MPF segment of its own), which the first image's MPF index
             finds through an offset counted from its own TIFF header.
  afcp.jpg   APP0 JFIF, Exif APP1 and XMP APP1, the image, then an AFCP
             trailer (big-endian, "AXS!") with IPTC and text entries whose
             offsets count from the start of the file.
"""

import hashlib
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "segments")

sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, HERE)
import camera_files  # noqa: E402
from image_bytes import (Ifd, exif_segment, jfif,  # noqa: E402
                         jpeg_image_segments, long, photoshop_segment, segment, short,
                         tiff_bytes, undefined, xmp_segment)
from image_bytes import xmp_packet as wrap_xmp  # noqa: E402

SOI = b"\xFF\xD8"


def icc_profile():
    """A monochrome display profile: the header, a white point and a grey
    curve of one gamma value."""
    tags = [(b"wtpt", b"XYZ \0\0\0\0" + struct.pack(">iii", 0xF6D6, 0x10000, 0xD32D)),
            (b"kTRC", b"curv\0\0\0\0" + struct.pack(">IH", 1, 0x0233) + b"\0\0")]
    table_size = 4 + 12 * len(tags)
    table = struct.pack(">I", len(tags))
    data = b""
    for signature, body in tags:
        table += signature + struct.pack(">II", 128 + table_size + len(data), len(body))
        data += body + b"\0" * (-len(body) % 4)
    size = 128 + table_size + len(data)
    header = (struct.pack(">I", size) + b"\0\0\0\0" + struct.pack(">I", 0x02100000) + b"mntr" +
              b"GRAY" + b"XYZ " + struct.pack(">6H", 2024, 5, 17, 10, 15, 30) + b"acsp" +
              b"\0" * 24 + struct.pack(">I", 0) + struct.pack(">iii", 0xF6D6, 0x10000, 0xD32D) +
              b"\0" * 4)
    header += b"\0" * (128 - len(header))
    return header + table + data


def icc_segment(profile):
    return segment(0xE2, b"ICC_PROFILE\0" + bytes([1, 1]) + profile)


def exif_tiff():
    ifd0 = camera_files.exif_directories(16, 16)
    ifd0[0x0213] = short(1)
    return tiff_bytes(Ifd(ifd0), order=">")


def spiff_segment():
    """An APP8 SPIFF header of the 16x16 grey image: version 1.2, profile
    1, one component, the height and width, grey, 8 bits, JPEG, dots per
    inch, 72 each way."""
    return segment(0xE8, b"SPIFF\0" + bytes([1, 2, 1, 1, 0, 0]) + struct.pack(">II", 16, 16) +
                   bytes([8, 8, 5, 1]) + struct.pack(">II", 72, 72))


EXTENDED_XMP = ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
                'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description '
                'rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:description>'
                '<rdf:Alt><rdf:li xml:lang="x-default">' + "a long description " * 8 +
                '</rdf:li></rdf:Alt></dc:description></rdf:Description></rdf:RDF>'
                '</x:xmpmeta>').encode("utf-8")
EXTENDED_GUID = hashlib.md5(EXTENDED_XMP).hexdigest().upper().encode("ascii")


def main_xmp():
    """The main packet: a rating, a keyword and the pointer to the extended
    packet."""
    return wrap_xmp(
        '<x:xmpmeta xmlns:x="adobe:ns:meta/">\n <rdf:RDF '
        'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n  <rdf:Description '
        'rdf:about=""\n    xmlns:xmp="http://ns.adobe.com/xap/1.0/"\n'
        '    xmlns:xmpNote="http://ns.adobe.com/xmp/note/"\n'
        '    xmlns:dc="http://purl.org/dc/elements/1.1/"\n    xmp:Rating="3"\n'
        '    xmpNote:HasExtendedXMP="' + EXTENDED_GUID.decode("ascii") + '">\n'
        '   <dc:subject><rdf:Bag><rdf:li>segments</rdf:li></rdf:Bag></dc:subject>\n'
        '  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>', 512)


def extended_xmp_segment():
    return segment(0xE1, b"http://ns.adobe.com/xmp/extension/\0" + EXTENDED_GUID +
                   struct.pack(">II", len(EXTENDED_XMP), 0) + EXTENDED_XMP)


def mpf_payload(entries):
    """The "MPF" APP2 payload: a big-endian TIFF header, then the MP index
    directory (version, image count and the MP entries, 16 bytes each) when
    entries is not None, else an attribute directory (version and the
    image's number) as a second image carries it."""
    if entries is None:
        tiff = tiff_bytes(Ifd({0xB000: undefined(b"0100"), 0xB101: long(2)}), order=">")
    else:
        tiff = tiff_bytes(Ifd({0xB000: undefined(b"0100"), 0xB001: long(len(entries)),
                               0xB002: undefined(b"".join(entries))}), order=">")
    return b"MPF\0" + tiff


def mp_entry(flags_and_type, size, offset):
    return struct.pack(">IIIHH", flags_and_type, size, offset, 0, 0)


def mpf_jpeg():
    second = SOI + segment(0xE2, mpf_payload(None)) + jpeg_image_segments()
    profile = icc_profile()
    packet = main_xmp()
    irb = camera_files.photoshop_irb(camera_files.iim_bytes())

    def first_image(mpf):
        return (SOI + jfif() + exif_segment(exif_tiff()) + icc_segment(profile) +
                segment(0xE2, mpf) + spiff_segment() +
                segment(0xEE, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, 0)) +
                segment(0xFE, b"made for the segment tests") + xmp_segment(packet) +
                extended_xmp_segment() + photoshop_segment(irb) + jpeg_image_segments())

    # The MPF payload's size does not depend on its offsets: lay the file
    # out once with zeros, then with the second image's place.
    probe = mpf_payload([mp_entry(0, 0, 0), mp_entry(0, 0, 0)])
    image = first_image(probe)
    tiff_at = image.index(b"MPF\0") + 4
    mpf = mpf_payload([mp_entry(0x20030000, len(image), 0),
                       mp_entry(0x00010001, len(second), len(image) - tiff_at)])
    assert len(mpf) == len(probe)
    image = first_image(mpf)
    assert image.index(b"MPF\0") + 4 == tiff_at
    return image + second


def afcp_trailer(start, entries):
    """An AFCP trailer that starts at `start` in the file: its header, the
    directory of (tag, data) entries with offsets from the start of the
    file, the data, and the closing record that points back at the
    header."""
    directory = b""
    data = b""
    data_at = start + 12 + 12 * len(entries)
    for tag, value in entries:
        directory += tag + struct.pack(">II", len(value), data_at + len(data))
        data += value
    header = b"AXS!" + struct.pack(">HHI", 1, len(entries), 0)
    return header + directory + data + b"AXS!" + struct.pack(">II", start, 0)


def afcp_jpeg():
    image = (SOI + jfif() + exif_segment(exif_tiff()) + xmp_segment(camera_files.xmp_packet()) +
             jpeg_image_segments())
    # A thumbnail entry: a 10-byte header (left zero here), then the image.
    nail = bytes(10) + SOI + jpeg_image_segments()
    return image + afcp_trailer(len(image), [(b"TEXT", b"AFCP text entry"), (b"Nail", nail)])


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {"mpf.jpg": mpf_jpeg(), "afcp.jpg": afcp_jpeg()}
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
