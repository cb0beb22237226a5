#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Camera-shaped JPEG, TIFF and DNG-shaped TIFF files, laid out byte by byte.

The benchmarks and tests need files shaped like a camera's: megabytes of
image data behind a few kilobytes of metadata. Every byte is made here
(standard library only, deterministic), so no file comes from a camera, the
library under test or the metadata library the store wraps.

  camera_jpeg   a grey baseline JPEG whose entropy-coded scan has about
                `scan_bytes` bytes (it decodes: every 8x8 block is a valid
                Huffman-coded block), after an Exif APP1 (IFD0 with the
                copyright 0x8298, an Exif directory with zone and sub-second
                tags, GPS, interoperability, IFD1 with a 160x120 JPEG
                thumbnail; fifty tags and more), an XMP APP1 whose dates
                carry zones, and a "Photoshop 3.0" APP13 whose IPTC digest
                (resource 1061) matches its IIM block (1028). The three
                forms agree.
  camera_tiff   an 8-bit RGB TIFF of about `image_bytes` bytes, one strip per
                band of rows, with the same metadata in IFD0 tags (Exif and
                GPS directories, XMP 700, IIM 33723 and resources 34377).
  camera_dng    a DNG-shaped TIFF: IFD0 a small RGB preview in strips with
                the DNG tags, its sub-directory the 16-bit CFA raw image in
                tiles, Exif, GPS and XMP as a raw converter writes them.
  camera_png    an 8-bit RGB PNG of about `image_bytes` bytes: its zlib
                stream of stored (uncompressed) blocks cut into IDAT chunks
                of `idat_bytes` (8 KiB, as the common encoder writes them),
                after an eXIf chunk with the camera's Exif directories and
                an iTXt chunk with the XMP packet.
  camera_webp   a lossless WebP whose VP8L chunk holds about `image_bytes`
                bytes (a bitstream in which every pixel takes no bits, then
                padding a decoder never reaches), in the extended form with
                VP8X, EXIF and XMP chunks, or with `simple` the bare VP8L
                chunk alone.

`sparse=True` leaves the image data (a JPEG's scan, a TIFF's strips and
tiles) as holes: zeros that take no disk space, for tests and benchmarks
that need large files quickly and never look at their pixels.

Command line:
  camera_files.py jpeg OUT [--scan-bytes N] [--sparse]
  camera_files.py tiff OUT [--image-bytes N] [--sparse]
  camera_files.py dng  OUT [--image-bytes N] [--sparse]
  camera_files.py png  OUT [--image-bytes N] [--sparse]
  camera_files.py webp OUT [--image-bytes N] [--sparse] [--simple]
"""

import argparse
import os
import random
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from image_bytes import (PNG_SIGNATURE, Ifd, ascii, byte, exif_segment, iim,  # noqa: E402
                         iptc_resources, layout_tiff, long, photoshop_segment, png_chunk,
                         png_xmp_chunk, rational, resolution_resource, riff_chunk, segment, short,
                         srational, tiff_bytes, tiff_iptc_tags, undefined, vp8l_image, vp8x_chunk,
                         xmp_segment)
from image_bytes import xmp_packet as wrap_xmp  # noqa: E402

# ---------------------------------------------------------------------------
# TIFF files


def write_tiff(path, ifd0, order="<", sparse=False, image_first=False):
    metadata, image = layout_tiff(ifd0, order, image_first=image_first)
    with open(path, "wb") as f:
        f.write(metadata)
        end = len(metadata)
        for at, part in image:
            size = part if isinstance(part, int) else len(part)
            if not sparse and isinstance(part, bytes):
                f.seek(at)
                f.write(part)
            end = max(end, at + size)
        f.truncate(end)


# ---------------------------------------------------------------------------
# JPEG


def _stuff(data):
    return data.replace(b"\xFF", b"\xFF\x00")


def _grey_jpeg_tables():
    """DQT, DHT for a scan in which every block is DC category 0 (code "0")
    and then 23 AC coefficients of size 8 (code "10" and eight bits) and an
    end of block (code "0"): 2 + 23 * 10 = 232 bits, 29 whole bytes, so
    blocks can be joined byte-wise."""
    dqt = segment(0xDB, bytes([0x00]) + bytes([2] * 64))
    dc = bytes([0x00]) + bytes([1] + [0] * 15) + bytes([0x00])
    ac = bytes([0x10]) + bytes([1, 1] + [0] * 14) + bytes([0x00, 0x08])
    return dqt + segment(0xC4, dc + ac)


def _block_bytes(rng):
    bits = "0"  # DC category 0
    for _ in range(23):
        value = rng.randrange(128, 256)
        if rng.random() < 0.5:
            value = value ^ 0xFF  # a negative coefficient: its ones' complement
        bits += "10" + format(value, "08b")
    bits += "0"  # end of block
    return int(bits, 2).to_bytes(len(bits) // 8, "big")


def grey_jpeg_image(width, height, seed=1):
    """The segments from DQT to EOI of a width x height grey baseline JPEG
    (both multiples of 8)."""
    rng = random.Random(seed)
    blocks = [_stuff(_block_bytes(rng)) for _ in range(61)]
    count = (width // 8) * (height // 8)
    # A pseudo-random walk over the few distinct blocks keeps the scan cheap
    # to make and free of long repeats.
    order = [(i * 7919) % len(blocks) for i in range(count)]
    scan = b"".join(blocks[i] for i in order)
    sof = segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + bytes([1, 0x11, 0]))
    sos = segment(0xDA, bytes([1, 1, 0x00, 0, 63, 0]))
    return _grey_jpeg_tables() + sof + sos + scan + b"\xFF\xD9"


def jpeg_dimensions(scan_bytes):
    """A 3:2 image whose scan holds about scan_bytes."""
    blocks = max(1, scan_bytes // 29)
    rows = max(1, int((blocks / 1.5) ** 0.5))
    return max(1, int(rows * 1.5)) * 8, rows * 8


# ---------------------------------------------------------------------------
# The metadata every camera file carries, in agreement across the forms.

COPYRIGHT = "(c) 2024 Camera Owner"
ARTIST = "Ann Camera"
CAPTION = "A river at dawn"
KEYWORDS = ["river", "dawn", "fog"]
CITY, STATE, COUNTRY, LOCATION = "Lyon", "Rhone", "France", "Quai Saint-Vincent"
ZONE = "+02:00"


NAMESPACES = {
    "dc": "http://purl.org/dc/elements/1.1/",
    "xmp": "http://ns.adobe.com/xap/1.0/",
    "photoshop": "http://ns.adobe.com/photoshop/1.0/",
    "exif": "http://ns.adobe.com/exif/1.0/",
    "tiff": "http://ns.adobe.com/tiff/1.0/",
    "Iptc4xmpCore": "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/",
}

XMP = {
    "xmp:CreatorTool": "Camera Firmware 1.2",
    "xmp:Rating": "4",
    "xmp:CreateDate": f"2024-05-17T10:15:30.25{ZONE}",
    "xmp:ModifyDate": f"2024-05-17T10:15:30.25{ZONE}",
    "photoshop:DateCreated": f"2024-05-17T10:15:30.25{ZONE}",
    "photoshop:City": CITY,
    "photoshop:State": STATE,
    "photoshop:Country": COUNTRY,
    "Iptc4xmpCore:Location": LOCATION,
    "tiff:Orientation": "1",
    "exif:GPSLatitude": "45,45.5N",
    "exif:GPSLongitude": "4,50.2E",
    "exif:GPSAltitudeRef": "0",
    "exif:GPSAltitude": "1705/10",
    "dc:rights": COPYRIGHT,
    "dc:description": CAPTION,
    "dc:creator": [ARTIST],
    "dc:subject": KEYWORDS,
}


def xmp_from_properties(properties, prefixes, padding):
    """An XMP packet of one description, its namespaces those of `prefixes`:
    simple properties as attributes, dc:rights and dc:description as
    x-default alternatives, lists as a sequence (dc:creator) or a bag, each
    in the order given; `padding` spaces of room to grow."""
    simple, arrays = [], []
    for name, value in properties.items():
        if name in ("dc:rights", "dc:description"):
            arrays.append(f"   <{name}><rdf:Alt><rdf:li xml:lang=\"x-default\">{value}"
                          f"</rdf:li></rdf:Alt></{name}>")
        elif isinstance(value, list):
            kind = "Seq" if name == "dc:creator" else "Bag"
            items = "".join(f"<rdf:li>{item}</rdf:li>" for item in value)
            arrays.append(f"   <{name}><rdf:{kind}>{items}</rdf:{kind}></{name}>")
        else:
            simple.append(f'\n    {name}="{value}"')
    namespaces = "".join(f'\n    xmlns:{prefix}="{NAMESPACES[prefix]}"' for prefix in prefixes)
    body = f"""<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""{namespaces}{"".join(simple)}>
{chr(10).join(arrays)}
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>"""
    return wrap_xmp(body, padding)


def xmp_packet():
    return xmp_from_properties(XMP, NAMESPACES, 2048)


def iim_bytes():
    rows = [(1, 90, b"\x1b%G"), (2, 0, struct.pack(">H", 4))]
    rows += [(2, 25, k) for k in KEYWORDS]
    rows += [(2, 55, "20240517"), (2, 60, "101530+0200"), (2, 62, "20240517"),
             (2, 63, "101530+0200"), (2, 80, ARTIST), (2, 90, CITY), (2, 92, LOCATION),
             (2, 95, STATE), (2, 101, COUNTRY), (2, 116, COPYRIGHT), (2, 120, CAPTION)]
    return iim(rows)


RESOLUTION = resolution_resource(300)


def exif_directories(width, height, make="Concord", model="Bench Camera", jpeg=True):
    """IFD0's metadata entries with the Exif, GPS and interoperability
    directories: fifty-odd tags a camera writes (a TIFF leaves out the
    few that only describe a compressed image)."""
    exif = Ifd({
        0x829A: rational((1, 250)),
        0x829D: rational((56, 10)),
        0x8822: short(3),
        0x8827: short(200),
        0x8830: short(2),
        0x9000: undefined(b"0232"),
        0x9003: ascii("2024:05:17 10:15:30"),
        0x9004: ascii("2024:05:17 10:15:30"),
        0x9010: ascii(ZONE),
        0x9011: ascii(ZONE),
        0x9012: ascii(ZONE),
        0x9201: srational((7965784, 1000000)),
        0x9202: rational((4970854, 1000000)),
        0x9204: srational((0, 3)),
        0x9205: rational((4970854, 1000000)),
        0x9207: short(5),
        0x9208: short(0),
        0x9209: short(16),
        0x920A: rational((350, 10)),
        0x9290: ascii("25"),
        0x9291: ascii("25"),
        0x9292: ascii("25"),
        0xA000: undefined(b"0100"),
        0xA001: short(1),
        0xA20E: rational((6000000, 235)),
        0xA20F: rational((4000000, 156)),
        0xA210: short(2),
        0xA217: short(2),
        0xA300: undefined(b"\x03"),
        0xA301: undefined(b"\x01"),
        0xA401: short(0),
        0xA402: short(0),
        0xA403: short(0),
        0xA404: rational((1, 1)),
        0xA405: short(52),
        0xA406: short(0),
        0xA408: short(0),
        0xA409: short(0),
        0xA40A: short(0),
        0xA40C: short(0),
        0xA431: ascii("0123456789"),
        0xA432: rational((24, 1), (70, 1), (28, 10), (28, 10)),
        0xA434: ascii("Concord 24-70mm F2.8"),
    })
    if jpeg:
        exif.entries[0x9101] = undefined(bytes([1, 2, 3, 0]))
        exif.entries[0xA002] = long(width)
        exif.entries[0xA003] = long(height)
        exif.entries[0xA005] = Ifd({0x0001: ascii("R98"), 0x0002: undefined(b"0100")})
    gps = Ifd({
        0x0000: byte([2, 3, 0, 0]),
        0x0001: ascii("N"),
        0x0002: rational((45, 1), (455, 10), (0, 1)),
        0x0003: ascii("E"),
        0x0004: rational((4, 1), (502, 10), (0, 1)),
        0x0005: byte([0]),
        0x0006: rational((1705, 10)),
        0x0007: rational((8, 1), (15, 1), (30, 1)),
        0x0012: ascii("WGS-84"),
        0x001B: undefined(b"ASCII\x00\x00\x00GPS"),
        0x001D: ascii("2024:05:17"),
    })
    return {
        0x010E: ascii(CAPTION),
        0x010F: ascii(make),
        0x0110: ascii(model),
        0x0112: short(1),
        0x011A: rational((300, 1)),
        0x011B: rational((300, 1)),
        0x0128: short(2),
        0x0131: ascii("Camera Firmware 1.2"),
        0x0132: ascii("2024:05:17 10:15:30"),
        0x013B: ascii(ARTIST),
        0x8298: ascii(COPYRIGHT),
        0x8769: exif,
        0x8825: gps,
    }


def photoshop_irb(iim_block, digest_of=None):
    return RESOLUTION + iptc_resources(iim_block, digest_of)


def jpeg_head(ifd0, packet, iim_block, digest_of=None, seed=1):
    """SOI and the metadata segments of a camera JPEG: Exif (big-endian;
    IFD0's entries, then IFD1 with a 160x120 thumbnail), the XMP packet and
    the "Photoshop 3.0" segment with the IIM block and the digest of
    digest_of (by default of the block: a digest that matches)."""
    thumbnail = b"\xFF\xD8" + grey_jpeg_image(160, 120, seed=seed + 1)
    ifd0 = dict(ifd0)
    ifd0[0x0213] = short(2)
    ifd1 = Ifd({
        0x0103: short(6),
        0x011A: rational((72, 1)),
        0x011B: rational((72, 1)),
        0x0128: short(2),
        0x0201: ("data", thumbnail, 0x0202),
    })
    tiff = tiff_bytes(Ifd(ifd0, ifd1), order=">")
    return (b"\xFF\xD8" + exif_segment(tiff) + xmp_segment(packet) +
            photoshop_segment(photoshop_irb(iim_block, digest_of)))


def camera_jpeg(path, scan_bytes=12_000_000, seed=1, sparse=False):
    """Writes the camera-shaped JPEG; returns its size. sparse leaves the
    scan a hole of zeros (for tests and benchmarks that never read it)."""
    width, height = jpeg_dimensions(scan_bytes)
    head = jpeg_head(exif_directories(width, height), xmp_packet(), iim_bytes(), seed=seed)
    image = grey_jpeg_image(width, height, seed=seed)
    with open(path, "wb") as f:
        if sparse:
            scan = image.index(b"\xFF\xDA")
            sos_size = 2 + int.from_bytes(image[scan + 2:scan + 4], "big")
            f.write(head + image[:scan + sos_size])
            f.truncate(len(head) + len(image) - 2)
            f.seek(0, 2)
            f.write(b"\xFF\xD9")
        else:
            f.write(head + image)
    return len(head) + len(image)


def tiff_metadata(entries, packet, iim_block, digest_of=None):
    """Adds to IFD0's entries the XMP packet (700), the IIM block (33723)
    and the image resources (34377) with the digest of digest_of (by
    default of the block)."""
    entries[0x02BC] = byte(packet)
    entries.update(tiff_iptc_tags(iim_block, RESOLUTION, digest_of))
    return entries


def _band(width, rows, channels, band_index, depth_bytes=1):
    """A band of a horizontal ramp, shifted per band so bands differ."""
    row = bytes(((x + band_index * 3) * 255 // max(1, width - 1)) & 0xFF
                for x in range(width) for _ in range(channels * depth_bytes))
    return row * rows


def rgb_image_entries(width, height, rows_per_strip=16, sparse=False, subfile=0):
    """The entries of an uncompressed 8-bit RGB image in strips of bands of
    a ramp (with sparse, their sizes alone)."""
    strips = []
    for index, top in enumerate(range(0, height, rows_per_strip)):
        rows = min(rows_per_strip, height - top)
        strips.append(rows * width * 3 if sparse else _band(width, rows, 3, index))
    return {
        0x00FE: long(subfile),
        0x0100: long(width),
        0x0101: long(height),
        0x0102: short(8, 8, 8),
        0x0103: short(1),
        0x0106: short(2),
        0x0111: ("image", strips, 0x0117),
        0x0115: short(3),
        0x0116: long(rows_per_strip),
        0x011C: short(1),
    }


def camera_tiff(path, image_bytes=60_000_000, rows_per_strip=16, sparse=False,
                image_first=False):
    """Writes the camera-shaped RGB TIFF; returns its size. image_first puts
    the strips before the directories."""
    width = 4000 if image_bytes >= 4000 * 3 * 64 else 64
    height = max(1, image_bytes // (width * 3))
    entries = tiff_metadata(exif_directories(width, height, jpeg=False), xmp_packet(), iim_bytes())
    entries.update(rgb_image_entries(width, height, rows_per_strip, sparse))
    write_tiff(path, Ifd(entries), sparse=sparse, image_first=image_first)
    return _size(path)


def camera_dng(path, image_bytes=24_000_000, tile=256, sparse=False, preview=(256, 170)):
    """Writes the DNG-shaped TIFF; returns its size."""
    # 16-bit samples, one per pixel (a Bayer mosaic), whole tiles.
    pixels = max(tile * tile, image_bytes // 2)
    tiles_across = max(1, int((pixels / 1.5) ** 0.5 * 1.5) // tile)
    tiles_down = max(1, pixels // (tiles_across * tile * tile))
    width, height = tiles_across * tile, tiles_down * tile
    tile_size = tile * tile * 2
    tiles = [tile_size if sparse else _band(tile, tile, 1, i, 2)
             for i in range(tiles_across * tiles_down)]
    raw = Ifd({
        0x00FE: long(0),
        0x0100: long(width),
        0x0101: long(height),
        0x0102: short(16),
        0x0103: short(1),
        0x0106: short(32803),
        0x0115: short(1),
        0x0142: long(tile),
        0x0143: long(tile),
        0x0144: ("image", tiles, 0x0145),
        0x828D: short(2, 2),
        0x828E: byte([0, 1, 1, 2]),
        0xC61A: long(0),
        0xC61D: long(65535),
    })
    entries = exif_directories(width, height, model="Bench Camera DNG", jpeg=False)
    entries[0x02BC] = byte(xmp_packet())
    entries.update(rgb_image_entries(*preview, subfile=1))
    entries.update({
        0x014A: [raw],
        0xC612: byte([1, 4, 0, 0]),
        0xC613: byte([1, 1, 0, 0]),
        0xC614: ascii("Concord Bench Camera"),
        0xC621: srational((1, 1), (0, 1), (0, 1), (0, 1), (1, 1), (0, 1), (0, 1), (0, 1), (1, 1)),
        0xC628: rational((1, 2), (1, 1), (1, 2)),
        0xC65A: short(21),
    })
    write_tiff(path, Ifd(entries), sparse=sparse)
    return _size(path)


# ---------------------------------------------------------------------------
# PNG and WebP


def _exif_tiff(width, height):
    """The camera's Exif directories as the TIFF bytes an eXIf or EXIF
    chunk holds."""
    return tiff_bytes(Ifd(exif_directories(width, height, jpeg=False)), order=">")


def camera_png(path, image_bytes=60_000_000, idat_bytes=8192, sparse=False):
    """Writes the camera-shaped PNG; returns its size. sparse leaves the
    data of every IDAT chunk zeros (a hole, with the CRC they need), in
    chunks of at least 1 MiB so that the chunk headers keep it sparse."""
    width = 4000 if image_bytes >= 4000 * 3 * 64 else 64
    height = max(1, image_bytes // (width * 3 + 1))
    head = (PNG_SIGNATURE +
            png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            png_chunk(b"eXIf", _exif_tiff(width, height)) + png_xmp_chunk(xmp_packet()))
    with open(path, "wb") as f:
        f.write(head)
        if sparse:
            idat_bytes = max(idat_bytes, 1 << 20)
            total = height * (width * 3 + 1)
            crc = zlib.crc32(b"IDAT")
            zeros = bytes(1 << 20)
            for _ in range(idat_bytes >> 20):
                crc = zlib.crc32(zeros, crc)
            trailer = struct.pack(">I", crc & 0xFFFFFFFF)
            at = len(head)
            for _ in range(max(1, total // idat_bytes)):
                f.seek(at)
                f.write(struct.pack(">I", idat_bytes) + b"IDAT")
                f.seek(at + 8 + idat_bytes)
                f.write(trailer)
                at += 12 + idat_bytes
        else:
            stream = zlib.compressobj(0)
            pending = b""
            for band in range(0, height, 16):
                rows = min(16, height - band)
                row = b"\x00" + _band(width, 1, 3, band // 16)
                pending += stream.compress(row * rows)
                while len(pending) >= idat_bytes:
                    f.write(png_chunk(b"IDAT", pending[:idat_bytes]))
                    pending = pending[idat_bytes:]
            pending += stream.flush()
            for at in range(0, len(pending), idat_bytes):
                f.write(png_chunk(b"IDAT", pending[at:at + idat_bytes]))
        f.seek(0, 2)
        f.write(png_chunk(b"IEND", b""))
    return _size(path)


def camera_webp(path, image_bytes=60_000_000, sparse=False, simple=False):
    """Writes the camera-shaped WebP; returns its size."""
    width, height = 4000, 3000
    image = vp8l_image(width, height)
    length = max(len(image), image_bytes)
    length += length % 2
    chunks = []
    if not simple:
        chunks.append(vp8x_chunk(0x08 | 0x04, width, height))  # Exif, XMP
    tail = b""
    if not simple:
        tail = riff_chunk(b"EXIF", _exif_tiff(width, height)) + riff_chunk(b"XMP ", xmp_packet())
    head = b"".join(chunks) + b"VP8L" + struct.pack("<I", length) + image
    riff = 4 + len(head) + (length - len(image)) + len(tail)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", riff) + b"WEBP" + head)
        if sparse:
            f.seek(12 + len(head) + length - len(image))
        else:
            padding = length - len(image)
            block = bytes(1 << 20)
            while padding > 0:
                f.write(block[:min(padding, len(block))])
                padding -= len(block)
        f.write(tail)
    return _size(path)


def _size(path):
    with open(path, "rb") as f:
        return f.seek(0, 2)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kind", choices=["jpeg", "tiff", "dng", "png", "webp"])
    parser.add_argument("out")
    parser.add_argument("--scan-bytes", type=int, default=12_000_000)
    parser.add_argument("--image-bytes", type=int)
    parser.add_argument("--sparse", action="store_true")
    parser.add_argument("--simple", action="store_true")
    args = parser.parse_args(argv)
    if args.kind == "jpeg":
        size = camera_jpeg(args.out, args.scan_bytes, sparse=args.sparse)
    elif args.kind == "tiff":
        size = camera_tiff(args.out, args.image_bytes or 60_000_000, sparse=args.sparse)
    elif args.kind == "png":
        size = camera_png(args.out, args.image_bytes or 60_000_000, sparse=args.sparse)
    elif args.kind == "webp":
        size = camera_webp(args.out, args.image_bytes or 60_000_000, sparse=args.sparse,
                           simple=args.simple)
    else:
        size = camera_dng(args.out, args.image_bytes or 24_000_000, sparse=args.sparse)
    print(f"{args.out}: {size} bytes")


if __name__ == "__main__":
    main(sys.argv[1:])
