#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the small files of the other formats a photo library holds, for
the store's and the tool's tests: DNG, PNG, WebP, HEIC/HEIF/AVIF, CR3 and
the TIFF-based and other raw formats.

Every byte is laid out here (standard library only), so the files come
neither from the code under test nor from the metadata library the store
wraps. Run from anywhere; the files land in tests/data/formats/ beside this
script. The output is deterministic.

  full.dng        a DNG: a 16x16 RGB preview in IFD0, the 16x16 CFA raw
                  image in a sub-directory, the DNG tags, Exif, XMP.
  full.png        16x16 grey PNG with Exif in eXIf and XMP in an iTXt chunk
                  "XML:com.adobe.xmp", both before IDAT, and a tEXt comment.
  legacy.png      the same image with Exif only, in the zTXt chunk "Raw
                  profile type exif" older writers use (hex text, zlib).
  bare.png        the image with no metadata.
  full.webp       16x16 lossless WebP (VP8X, VP8L, EXIF, XMP chunks).
  bare.webp       the bare VP8L image: a writer must add the VP8X chunk.
  animated.webp   an animation of two 16x16 lossless frames (VP8X, ANIM, two
                  ANMF, EXIF, XMP chunks): the frames stay before the
                  metadata, and the animation flag stays set.
  full.heic       an ISO base-media file (ftyp heic, meta with an image
                  item, an Exif item and an XMP item, mdat).
  full.heif, full.avif   the same boxes under the brands mif1 and avif.
  full.cr3        Canon's base-media raw: CMT1 (IFD0) and CMT2 (Exif) in
                  Canon's uuid box, XMP in the XMP uuid box.
  full.nef        a TIFF-based raw with IFD0, Exif, XMP (700), an IIM block
                  (33723) and image resources holding a matching digest;
                  full.arw is the same file under another name.
  full.cr2        TIFF with Canon's "CR" marker after the header.
  full.orf        TIFF with Olympus's "IIRO" header.
  full.rw2        TIFF with Panasonic's "IIU" header.
  full.raf        Fujifilm's header with an embedded JPEG holding the Exif.
"""

import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "formats")

sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from image_bytes import (PNG_SIGNATURE, Ifd, ascii, byte, exif_segment, iim,  # noqa: E402
                         jpeg_image_segments, long, png_chunk, png_xmp_chunk, rational,
                         riff_chunk, short, srational, tiff_bytes, tiff_iptc_tags, undefined,
                         vp8x_chunk, webp_file)
from image_bytes import vp8l_image as vp8l_bitstream  # noqa: E402
from image_bytes import xmp_packet as wrap_xmp  # noqa: E402

# ---------------------------------------------------------------------------
# TIFF directories: Ifd and the value builders of image_bytes.


def strip(data):
    """StripOffsets of one strip that follows its directory; StripByteCounts
    is filled in with it."""
    return ("data", data, 0x0117)


def cfa_image_entries(raw):
    """The entries of a 16x16 8-bit colour filter array image in one strip."""
    return {
        0x00FE: long(0),
        0x0100: long(16),
        0x0101: long(16),
        0x0102: short(8),
        0x0103: short(1),
        0x0106: short(32803),
        0x0111: strip(raw),
        0x0115: short(1),
        0x0116: long(16),
        0x011C: short(1),
    }


# ---------------------------------------------------------------------------
# The metadata every file carries, each format with its own values so a test
# sees where a value came from.


def xmp_body(rights, extra=""):
    return """<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"
    xmp:Rating="2"
    photoshop:City="Lyon"%s>
   <dc:rights>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">%s</rdf:li>
    </rdf:Alt>
   </dc:rights>
   <dc:subject>
    <rdf:Bag>
     <rdf:li>alpha</rdf:li>
     <rdf:li>beta</rdf:li>
    </rdf:Bag>
   </dc:subject>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>""" % (extra, rights)


def xmp(rights, extra=""):
    return wrap_xmp(xmp_body(rights, extra), 100)


def exif_ifd(version=b"0230"):
    """The Exif sub-directory: exposure time, version and two dates."""
    return Ifd({
        0x829A: rational((1, 125)),
        0x9000: undefined(version),
        0x9003: ascii("2010:01:31 09:15:30"),
        0x9004: ascii("2010:01:31 09:15:30"),
    })


def exif_entries(prefix):
    """IFD0 tags with an Exif sub-directory: copyright, artist, caption and
    the three dates."""
    return {
        0x010E: ascii(prefix + " caption"),
        0x010F: ascii("Maker"),
        0x0110: ascii("Model"),
        0x0112: short(1),
        0x011A: rational((72, 1)),
        0x011B: rational((72, 1)),
        0x0128: short(2),
        0x0132: ascii("2011:02:03 03:05:06"),
        0x013B: ascii("Ann"),
        0x8298: ascii(prefix + " rights"),
        0x8769: exif_ifd(),
    }


def exif_tiff(prefix):
    """Exif as it is embedded elsewhere: a TIFF header and IFD0 with the
    Exif sub-directory, no image."""
    return tiff_bytes(Ifd(exif_entries(prefix)))


# ---------------------------------------------------------------------------
# DNG


def dng_file():
    preview = bytes((x * 16 + y) & 0xFF for y in range(16) for x in range(16) for _ in range(3))
    raw = bytes(((x ^ y) * 13) & 0xFF for y in range(16) for x in range(16))
    raw_ifd = Ifd({
        **cfa_image_entries(raw),
        0x828D: short(2, 2),
        0x828E: byte([0, 1, 1, 2]),
        0xC61D: short(255),
    })
    entries = exif_entries("DNG")
    entries.update({
        0x00FE: long(1),
        0x0100: long(16),
        0x0101: long(16),
        0x0102: short(8, 8, 8),
        0x0103: short(1),
        0x0106: short(2),
        0x0111: strip(preview),
        0x0115: short(3),
        0x0116: long(16),
        0x011C: short(1),
        0x0131: ascii("make_format_fixtures"),
        0x014A: [raw_ifd],
        0x02BC: byte(xmp("XMP rights")),
        0xC612: byte([1, 4, 0, 0]),
        0xC613: byte([1, 1, 0, 0]),
        0xC614: ascii("Maker Model"),
        0xC621: srational((1, 1), (0, 1), (0, 1), (0, 1), (1, 1), (0, 1), (0, 1), (0, 1),
                                (1, 1)),
        0xC628: rational((1, 1), (1, 1), (1, 1)),
        0xC65A: short(21),
    })
    return tiff_bytes(Ifd(entries))


# ---------------------------------------------------------------------------
# PNG


def png_image_chunks():
    ihdr = png_chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 0, 0, 0, 0))
    rows = b"".join(b"\x00" + bytes((x * 16 + y) & 0xFF for x in range(16)) for y in range(16))
    idat = png_chunk(b"IDAT", zlib.compress(rows, 9))
    return ihdr, idat, png_chunk(b"IEND", b"")


def raw_profile(kind, data):
    """The hex text of ImageMagick's "Raw profile type" chunks."""
    hexed = data.hex()
    lines = "\n".join(hexed[i:i + 72] for i in range(0, len(hexed), 72))
    return ("\n%s\n%8d\n%s\n" % (kind, len(data), lines)).encode("ascii")


def png_files():
    ihdr, idat, iend = png_image_chunks()
    sig = PNG_SIGNATURE
    comment = png_chunk(b"tEXt", b"Comment\x00made for the format tests")
    full = (sig + ihdr + png_chunk(b"eXIf", exif_tiff("PNG")) + png_xmp_chunk(xmp("XMP rights")) +
            comment + idat + iend)
    legacy_text = raw_profile("exif", b"Exif\x00\x00" + exif_tiff("Legacy"))
    legacy = (sig + ihdr + png_chunk(
        b"zTXt", b"Raw profile type exif\x00\x00" + zlib.compress(legacy_text, 9)) + idat + iend)
    bare = sig + ihdr + idat + iend
    return {"full.png": full, "legacy.png": legacy, "bare.png": bare}


# ---------------------------------------------------------------------------
# WebP


def vp8l_image():
    """A 16x16 lossless image of one grey."""
    return vp8l_bitstream(16, 16)


def webp_files():
    image = riff_chunk(b"VP8L", vp8l_image())
    full = [vp8x_chunk(0x08 | 0x04, 16, 16), image, riff_chunk(b"EXIF", exif_tiff("WebP")),
            riff_chunk(b"XMP ", xmp("XMP rights"))]

    def frame(x, delay):
        # Offset (in pairs of pixels), size less one, duration, then the
        # frame's image; no blending, no disposal.
        header = b"".join(v.to_bytes(3, "little") for v in (x, 0, 15, 15, delay)) + b"\x00"
        return riff_chunk(b"ANMF", header + image)

    animated = [vp8x_chunk(0x08 | 0x04 | 0x02, 32, 16),
                riff_chunk(b"ANIM", bytes([255, 255, 255, 255, 0, 0])), frame(0, 100),
                frame(8, 100), riff_chunk(b"EXIF", exif_tiff("Anim")),
                riff_chunk(b"XMP ", xmp("XMP rights"))]
    return {"full.webp": webp_file(full), "bare.webp": webp_file([image]),
            "animated.webp": webp_file(animated)}


# ---------------------------------------------------------------------------
# ISO base media: HEIC, HEIF, AVIF, CR3


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", (version << 24) | flags) + payload)


def infe(item_id, item_type, content_type=None):
    payload = struct.pack(">HH", item_id, 0) + item_type + b"\x00"
    if content_type is not None:
        payload += content_type + b"\x00"
    return full_box(b"infe", 2, 0, payload)


def heif_file(major, compatible):
    image = bytes(range(32))
    exif = struct.pack(">I", 6) + b"Exif\x00\x00" + exif_tiff("HEIF")
    packet = xmp("XMP rights")
    items = [(1, image), (2, exif), (3, packet)]

    def meta(base):
        hdlr = full_box(b"hdlr", 0, 0, b"\x00" * 4 + b"pict" + b"\x00" * 12 + b"\x00")
        pitm = full_box(b"pitm", 0, 0, struct.pack(">H", 1))
        iinf = full_box(b"iinf", 0, 0, struct.pack(">H", 3) + infe(1, b"hvc1") +
                        infe(2, b"Exif") + infe(3, b"mime", b"application/rdf+xml"))
        iref = full_box(b"iref", 0, 0, box(b"cdsc", struct.pack(">HHH", 2, 1, 1)) +
                        box(b"cdsc", struct.pack(">HHH", 3, 1, 1)))
        ispe = full_box(b"ispe", 0, 0, struct.pack(">II", 16, 16))
        iprp = box(b"iprp", box(b"ipco", ispe) +
                   full_box(b"ipma", 0, 0, struct.pack(">IHBB", 1, 1, 1, 0x81)))
        locations = b""
        at = base
        for item_id, data in items:
            locations += struct.pack(">HHHII", item_id, 0, 1, at, len(data))
            at += len(data)
        iloc = full_box(b"iloc", 0, 0, bytes([0x44, 0x00]) + struct.pack(">H", len(items)) +
                        locations)
        return full_box(b"meta", 0, 0, hdlr + pitm + iloc + iinf + iref + iprp)

    ftyp = box(b"ftyp", major + struct.pack(">I", 0) + b"".join(compatible))
    # The item offsets point into mdat, which follows meta: its size is
    # known once meta is laid out with any base, as offsets have fixed width.
    probe = meta(0)
    base = len(ftyp) + len(probe) + 8
    mdat = box(b"mdat", b"".join(data for _, data in items))
    return ftyp + meta(base) + mdat


CANON_UUID = bytes.fromhex("85c0b687820f11e08111f4ce462b6a48")
XMP_UUID = bytes.fromhex("be7acfcb97a942e89c71999491e3afac")


def cr3_file():
    ifd0 = Ifd({k: v for k, v in exif_entries("CR3").items() if k != 0x8769})
    canon = (box(b"CNCV", b"CanonCR3_001/00.09.00/00.00.00") + box(b"CMT1", tiff_bytes(ifd0)) +
             box(b"CMT2", tiff_bytes(exif_ifd(b"0231"))))
    ftyp = box(b"ftyp", b"crx " + struct.pack(">I", 1) + b"crx isom")
    moov = box(b"moov", box(b"uuid", CANON_UUID + canon))
    xmp_box = box(b"uuid", XMP_UUID + xmp("XMP rights"))
    mdat = box(b"mdat", bytes(range(64)))
    return ftyp + moov + xmp_box + mdat


# ---------------------------------------------------------------------------
# TIFF-based and other raw formats


def nef_entries():
    iim_bytes = iim([(2, 0, struct.pack(">H", 4)), (2, 90, b"Paris"), (2, 116, b"IPTC rights")])
    entries = exif_entries("Raw")
    raw = bytes(((x + y) * 7) & 0xFF for y in range(16) for x in range(16))
    entries.update(cfa_image_entries(raw))
    entries[0x02BC] = byte(xmp("XMP rights", '\n    photoshop:Country="Raw country"'))
    entries.update(tiff_iptc_tags(iim_bytes))
    entries[0x010F] = ascii("NIKON CORPORATION")
    return entries


def raf_file():
    tiff = exif_tiff("RAF")
    jpeg = b"\xFF\xD8" + exif_segment(tiff) + jpeg_image_segments()
    header = b"FUJIFILMCCD-RAW 0201FF383501" + b"Model".ljust(32, b"\x00") + b"0100" + b"\x00" * 20
    offset = len(header) + 24
    return header + struct.pack(">IIIIII", offset, len(jpeg), 0, 0, 0, 0) + jpeg


def raw_files():
    nef = tiff_bytes(Ifd(nef_entries()))
    cr2_header = b"II*\x00" + struct.pack("<I", 16) + b"CR\x02\x00" + struct.pack("<I", 0)
    cr2 = tiff_bytes(Ifd(nef_entries()), header=cr2_header, first_ifd_at=16)
    orf = tiff_bytes(Ifd(nef_entries()), header=b"IIRO" + struct.pack("<I", 8))
    rw2 = tiff_bytes(Ifd(nef_entries()), header=b"IIU\x00" + struct.pack("<I", 0x18),
                     first_ifd_at=0x18)
    return {
        "full.nef": nef,
        "full.arw": nef,
        "full.cr2": cr2,
        "full.orf": orf,
        "full.rw2": rw2,
        "full.raf": raf_file(),
        "full.cr3": cr3_file(),
        "full.heic": heif_file(b"heic", [b"mif1", b"heic"]),
        "full.heif": heif_file(b"mif1", [b"mif1"]),
        "full.avif": heif_file(b"avif", [b"mif1", b"avif"]),
    }


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {"full.dng": dng_file()}
    files.update(png_files())
    files.update(webp_files())
    files.update(raw_files())
    for name, data in sorted(files.items()):
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
