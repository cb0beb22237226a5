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

import hashlib
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "formats")

sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from image_bytes import iim, jpeg_image_segments, resource, segment  # noqa: E402
from image_bytes import xmp_packet as wrap_xmp  # noqa: E402

# ---------------------------------------------------------------------------
# TIFF: directories with sub-directories and any number of strips.

TYPE_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1, 8: 2, 9: 4, 10: 8}


def ascii_value(text):
    return (2, text.encode("utf-8") + b"\x00")


def short_value(*values):
    return (3, b"".join(struct.pack("<H", v) for v in values))


def long_value(*values):
    return (4, b"".join(struct.pack("<I", v) for v in values))


def rational_value(*pairs):
    return (5, b"".join(struct.pack("<II", n, d) for n, d in pairs))


def srational_value(*pairs):
    return (10, b"".join(struct.pack("<ii", n, d) for n, d in pairs))


def byte_value(data):
    return (1, bytes(data))


def undefined_value(data):
    return (7, bytes(data))


def sub_ifd(entries):
    """A pointer to one directory (Exif, GPS) or, as a list, to several."""
    return ("ifd", entries)


def strip(data):
    """StripOffsets of one strip; StripByteCounts is filled in with it."""
    return ("strip", data)


def tiff_bytes(ifd0, header=None, first_ifd_at=8):
    """Lays out IFD0 (a dict tag -> value), little-endian, at first_ifd_at.

    Values of more than four bytes, sub-directories and strips follow the
    directory that points at them, in tag order; offsets count from the
    start of the returned bytes. header replaces the standard 8-byte one
    (raw formats put their own marks there)."""
    out = bytearray(header if header is not None else b"II*\x00" + struct.pack("<I", 8))
    out = out.ljust(first_ifd_at, b"\x00")

    def place(entries):
        at = len(out)
        tags = sorted(entries)
        count_of = {}
        for tag in tags:
            kind, value = entries[tag]
            if kind == "strip":
                count_of[tag] = len(value)
        out.extend(b"\x00" * (2 + 12 * len(tags) + 4))
        struct.pack_into("<H", out, at, len(tags))
        pending = []
        for i, tag in enumerate(tags):
            kind, value = entries[tag]
            entry = at + 2 + 12 * i
            if kind == "ifd":
                dirs = value if isinstance(value, list) else [value]
                struct.pack_into("<HHI", out, entry, tag, 4, len(dirs))
                pending.append((entry, dirs))
            elif kind == "strip":
                struct.pack_into("<HHI", out, entry, tag, 4, 1)
                pending.append((entry, value))
            else:
                count = len(value) // TYPE_SIZES[kind]
                struct.pack_into("<HHI", out, entry, tag, kind, count)
                if len(value) <= 4:
                    out[entry + 8:entry + 12] = value.ljust(4, b"\x00")
                else:
                    if len(out) % 2:
                        out.append(0)
                    struct.pack_into("<I", out, entry + 8, len(out))
                    out.extend(value)
        for entry, target in pending:
            if len(out) % 2:
                out.append(0)
            if isinstance(target, list):
                offsets = [place(d) for d in target]
                if len(offsets) == 1:
                    struct.pack_into("<I", out, entry + 8, offsets[0])
                else:
                    if len(out) % 2:
                        out.append(0)
                    struct.pack_into("<I", out, entry + 8, len(out))
                    out.extend(b"".join(struct.pack("<I", o) for o in offsets))
            else:
                struct.pack_into("<I", out, entry + 8, len(out))
                out.extend(target)
        return at

    # StripByteCounts follow their strips.
    def fill_counts(entries):
        for tag, (kind, value) in list(entries.items()):
            if kind == "strip":
                entries[0x0117] = long_value(len(value))
            elif kind == "ifd":
                for d in (value if isinstance(value, list) else [value]):
                    fill_counts(d)

    fill_counts(ifd0)
    place(ifd0)
    return bytes(out)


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


def exif_entries(prefix):
    """IFD0 tags with an Exif sub-directory: copyright, artist, caption and
    the three dates."""
    exif = {
        0x829A: rational_value((1, 125)),
        0x9000: undefined_value(b"0230"),
        0x9003: ascii_value("2010:01:31 09:15:30"),
        0x9004: ascii_value("2010:01:31 09:15:30"),
    }
    return {
        0x010E: ascii_value(prefix + " caption"),
        0x010F: ascii_value("Maker"),
        0x0110: ascii_value("Model"),
        0x0112: short_value(1),
        0x011A: rational_value((72, 1)),
        0x011B: rational_value((72, 1)),
        0x0128: short_value(2),
        0x0132: ascii_value("2011:02:03 03:05:06"),
        0x013B: ascii_value("Ann"),
        0x8298: ascii_value(prefix + " rights"),
        0x8769: sub_ifd(exif),
    }


def exif_tiff(prefix):
    """Exif as it is embedded elsewhere: a TIFF header and IFD0 with the
    Exif sub-directory, no image."""
    return tiff_bytes(exif_entries(prefix))


# ---------------------------------------------------------------------------
# DNG


def dng_file():
    preview = bytes((x * 16 + y) & 0xFF for y in range(16) for x in range(16) for _ in range(3))
    raw = bytes(((x ^ y) * 13) & 0xFF for y in range(16) for x in range(16))
    raw_ifd = {
        0x00FE: long_value(0),
        0x0100: long_value(16),
        0x0101: long_value(16),
        0x0102: short_value(8),
        0x0103: short_value(1),
        0x0106: short_value(32803),
        0x0111: strip(raw),
        0x0115: short_value(1),
        0x0116: long_value(16),
        0x011C: short_value(1),
        0x828D: short_value(2, 2),
        0x828E: byte_value([0, 1, 1, 2]),
        0xC61D: short_value(255),
    }
    entries = exif_entries("DNG")
    entries.update({
        0x00FE: long_value(1),
        0x0100: long_value(16),
        0x0101: long_value(16),
        0x0102: short_value(8, 8, 8),
        0x0103: short_value(1),
        0x0106: short_value(2),
        0x0111: strip(preview),
        0x0115: short_value(3),
        0x0116: long_value(16),
        0x011C: short_value(1),
        0x0131: ascii_value("make_format_fixtures"),
        0x014A: sub_ifd([raw_ifd]),
        0x02BC: byte_value(xmp("XMP rights")),
        0xC612: byte_value([1, 4, 0, 0]),
        0xC613: byte_value([1, 1, 0, 0]),
        0xC614: ascii_value("Maker Model"),
        0xC621: srational_value((1, 1), (0, 1), (0, 1), (0, 1), (1, 1), (0, 1), (0, 1), (0, 1),
                                (1, 1)),
        0xC628: rational_value((1, 1), (1, 1), (1, 1)),
        0xC65A: short_value(21),
    })
    return tiff_bytes(entries)


# ---------------------------------------------------------------------------
# PNG


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_image_chunks():
    ihdr = png_chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 0, 0, 0, 0))
    rows = b"".join(b"\x00" + bytes((x * 16 + y) & 0xFF for x in range(16)) for y in range(16))
    idat = png_chunk(b"IDAT", zlib.compress(rows, 9))
    return ihdr, idat, png_chunk(b"IEND", b"")


def xmp_itxt(packet):
    # keyword, NUL, compression flag 0, method 0, empty language, empty
    # translated keyword, then the text.
    return png_chunk(b"iTXt", b"XML:com.adobe.xmp\x00\x00\x00\x00\x00" + packet)


def raw_profile(kind, data):
    """The hex text of ImageMagick's "Raw profile type" chunks."""
    hexed = data.hex()
    lines = "\n".join(hexed[i:i + 72] for i in range(0, len(hexed), 72))
    return ("\n%s\n%8d\n%s\n" % (kind, len(data), lines)).encode("ascii")


def png_files():
    ihdr, idat, iend = png_image_chunks()
    sig = b"\x89PNG\r\n\x1a\n"
    comment = png_chunk(b"tEXt", b"Comment\x00made for the format tests")
    full = (sig + ihdr + png_chunk(b"eXIf", exif_tiff("PNG")) + xmp_itxt(xmp("XMP rights")) +
            comment + idat + iend)
    legacy_text = raw_profile("exif", b"Exif\x00\x00" + exif_tiff("Legacy"))
    legacy = (sig + ihdr + png_chunk(
        b"zTXt", b"Raw profile type exif\x00\x00" + zlib.compress(legacy_text, 9)) + idat + iend)
    bare = sig + ihdr + idat + iend
    return {"full.png": full, "legacy.png": legacy, "bare.png": bare}


# ---------------------------------------------------------------------------
# WebP


class Bits:
    """Bits written least significant first, as VP8L reads them."""

    def __init__(self):
        self.value = 0
        self.count = 0

    def put(self, value, width):
        self.value |= value << self.count
        self.count += width

    def bytes(self):
        return self.value.to_bytes((self.count + 7) // 8, "little")


def vp8l_image():
    """A 16x16 lossless image of one grey: five single-symbol prefix codes,
    so every pixel takes no bits."""
    bits = Bits()
    bits.put(15, 14)  # width - 1
    bits.put(15, 14)  # height - 1
    bits.put(0, 1)  # no alpha
    bits.put(0, 3)  # version
    bits.put(0, 1)  # no transform
    bits.put(0, 1)  # no colour cache
    bits.put(0, 1)  # no meta prefix codes
    for symbol in (128, 128, 128, 255):  # green, red, blue, alpha
        bits.put(1, 1)  # simple code
        bits.put(0, 1)  # one symbol
        bits.put(1, 1)  # eight-bit symbol
        bits.put(symbol, 8)
    bits.put(1, 1)  # distance: simple, one one-bit symbol 0
    bits.put(0, 1)
    bits.put(0, 1)
    bits.put(0, 1)
    return b"\x2f" + bits.bytes()


def riff_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")


def webp_files():
    image = riff_chunk(b"VP8L", vp8l_image())
    vp8x = riff_chunk(b"VP8X", bytes([0x08 | 0x04, 0, 0, 0]) + (15).to_bytes(3, "little") +
                      (15).to_bytes(3, "little"))
    body = vp8x + image + riff_chunk(b"EXIF", exif_tiff("WebP")) + riff_chunk(
        b"XMP ", xmp("XMP rights"))

    def riff(chunks):
        return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WEBP" + chunks

    def frame(x, delay):
        # Offset (in pairs of pixels), size less one, duration, then the
        # frame's image; no blending, no disposal.
        header = b"".join(v.to_bytes(3, "little") for v in (x, 0, 15, 15, delay)) + b"\x00"
        return riff_chunk(b"ANMF", header + image)

    animated = (riff_chunk(b"VP8X", bytes([0x08 | 0x04 | 0x02, 0, 0, 0]) +
                           (31).to_bytes(3, "little") + (15).to_bytes(3, "little")) +
                riff_chunk(b"ANIM", bytes([255, 255, 255, 255, 0, 0])) + frame(0, 100) +
                frame(8, 100) + riff_chunk(b"EXIF", exif_tiff("Anim")) +
                riff_chunk(b"XMP ", xmp("XMP rights")))
    return {"full.webp": riff(body), "bare.webp": riff(image), "animated.webp": riff(animated)}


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
    ifd0 = {k: v for k, v in exif_entries("CR3").items() if k != 0x8769}
    exif = {
        0x829A: rational_value((1, 125)),
        0x9000: undefined_value(b"0231"),
        0x9003: ascii_value("2010:01:31 09:15:30"),
        0x9004: ascii_value("2010:01:31 09:15:30"),
    }
    canon = (box(b"CNCV", b"CanonCR3_001/00.09.00/00.00.00") + box(b"CMT1", tiff_bytes(ifd0)) +
             box(b"CMT2", tiff_bytes(exif)))
    ftyp = box(b"ftyp", b"crx " + struct.pack(">I", 1) + b"crx isom")
    moov = box(b"moov", box(b"uuid", CANON_UUID + canon))
    xmp_box = box(b"uuid", XMP_UUID + xmp("XMP rights"))
    mdat = box(b"mdat", bytes(range(64)))
    return ftyp + moov + xmp_box + mdat


# ---------------------------------------------------------------------------
# TIFF-based and other raw formats


def nef_entries():
    iim_bytes = iim([(2, 0, struct.pack(">H", 4)), (2, 90, b"Paris"), (2, 116, b"IPTC rights")])
    padded = iim_bytes + b"\x00" * (-len(iim_bytes) % 4)
    entries = exif_entries("Raw")
    raw = bytes(((x + y) * 7) & 0xFF for y in range(16) for x in range(16))
    entries.update({
        0x00FE: long_value(0),
        0x0100: long_value(16),
        0x0101: long_value(16),
        0x0102: short_value(8),
        0x0103: short_value(1),
        0x0106: short_value(32803),
        0x0111: strip(raw),
        0x0115: short_value(1),
        0x0116: long_value(16),
        0x011C: short_value(1),
        0x02BC: byte_value(xmp("XMP rights", '\n    photoshop:Country="Raw country"')),
        0x83BB: long_value(*struct.unpack("<%dI" % (len(padded) // 4), padded)),
        0x8649: byte_value(resource(0x0425, hashlib.md5(padded).digest())),
    })
    entries[0x010F] = ascii_value("NIKON CORPORATION")
    return entries


def raf_file():
    tiff = exif_tiff("RAF")
    jpeg = b"\xFF\xD8" + segment(0xE1, b"Exif\x00\x00" + tiff) + jpeg_image_segments()
    header = b"FUJIFILMCCD-RAW 0201FF383501" + b"Model".ljust(32, b"\x00") + b"0100" + b"\x00" * 20
    offset = len(header) + 24
    return header + struct.pack(">IIIIII", offset, len(jpeg), 0, 0, 0, 0) + jpeg


def raw_files():
    nef = tiff_bytes(nef_entries())
    cr2_header = b"II*\x00" + struct.pack("<I", 16) + b"CR\x02\x00" + struct.pack("<I", 0)
    cr2 = tiff_bytes(nef_entries(), header=cr2_header, first_ifd_at=16)
    orf = tiff_bytes(nef_entries(), header=b"IIRO" + struct.pack("<I", 8))
    rw2 = tiff_bytes(nef_entries(), header=b"IIU\x00" + struct.pack("<I", 0x18), first_ifd_at=0x18)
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
