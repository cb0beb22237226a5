#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes small JPEG and TIFF files, each showing one way a maker note (or
another block found through offsets) is tied to the bytes around it, for
the tests of the in-place Exif editor: an edit must leave every one of them
readable. Every byte is laid out here (standard library only, deterministic
output); the files land in tests/data/makernote/ beside this script.

  olympus_absolute.jpg  An Olympus maker note ("OLYMP\\0\\1\\0", then a
                        directory) whose offsets count from the TIFF header
                        of the Exif block: SpecialMode and DigitalZoom lie
                        inside its declared range, CameraType and CameraID
                        after it, at absolute positions in the block.
  nikon_relative.jpg    A Nikon maker note behind its own signature and
                        TIFF header ("Nikon\\0\\2\\x10\\0\\0MM\\0*..."): its
                        offsets count from that inner header, in big-endian
                        order inside a little-endian block, so it may move
                        whole.
  sanyo_outside.tif     A TIFF file (16x16 grey, one strip after the
                        metadata) whose Sanyo maker note ("SANYO\\0\\1\\0")
                        points outside its own range both ways: PictInfo
                        lies before it, among the Exif directory's values,
                        and SoftwareVersion after its end; the maker note
                        also keeps bytes after its entries that no entry
                        names.
  printim.tif           A TIFF file whose IFD0 holds a PrintIM block (0xC4A5:
                        "PrintIM\\0", version "0300", two entries).
  thumbnail.jpg         A big-endian Exif block with IFD1 holding a JPEG
                        thumbnail (JPEGInterchangeFormat 0x0201 and its
                        length 0x0202) as its last bytes.

Each file reads in ExifTool (exiftool -a -G1 -u -n -s FILE) with its maker
note's tags and no warning."""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "makernote")

sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from image_bytes import (TYPE_SIZES, ascii, exif_segment, jpeg_image_segments,  # noqa: E402
                         long, rational, short, undefined)


class Block:
    """A TIFF structure laid out in the order of the calls: directories (each
    followed by its values of more than four bytes, unless one is given a
    place), raw bytes, and pointers patched in afterwards. Offsets count
    from the header."""

    def __init__(self, order):
        self.order = order
        self.out = bytearray((b"II*\x00" if order == "<" else b"MM\x00*") +
                             struct.pack(order + "I", 8))

    def here(self):
        return len(self.out)

    def pad(self):
        if len(self.out) % 2:
            self.out.append(0)

    def raw(self, data):
        self.pad()
        at = len(self.out)
        self.out.extend(data)
        return at

    def put32(self, at, value):
        struct.pack_into(self.order + "I", self.out, at, value)

    def directory(self, entries, next_ifd=0, deferred=()):
        """entries: (tag, Value) in the order given (tag order, as TIFF
        asks). Values of tags in `deferred` are not written: their offset
        fields are returned for the caller to fill. Returns (offset, {tag:
        offset of the entry's value field})."""
        self.pad()
        at = len(self.out)
        self.out.extend(b"\x00" * (2 + 12 * len(entries) + 4))
        struct.pack_into(self.order + "H", self.out, at, len(entries))
        fields = {}
        for index, (tag, value) in enumerate(entries):
            entry = at + 2 + 12 * index
            packed = value.pack(self.order)
            count = len(packed) // TYPE_SIZES[value.kind]
            struct.pack_into(self.order + "HHI", self.out, entry, tag, value.kind, count)
            fields[tag] = entry + 8
            if tag in deferred:
                continue
            if len(packed) <= 4:
                self.out[entry + 8:entry + 8 + len(packed)] = packed
            else:
                self.put32(entry + 8, self.raw(packed))
        self.put32(at + 2 + 12 * len(entries), next_ifd)
        return at, fields

    def bytes(self):
        return bytes(self.out)


def pointer():
    """A LONG whose value (an offset) is patched in later."""
    return long(0)


def inner_ifd(order, entries, base, start):
    """A maker note's own directory at `start` (an offset from `base`), its
    values right after its next field, each value's offset counted from
    base. entries: (tag, Value), or (tag, Value, offset) for a value the
    caller places itself at that offset (from base). Returns the bytes from
    start on."""
    values = bytearray()
    table = bytearray(struct.pack(order + "H", len(entries)))
    first_value = start + 2 + 12 * len(entries) + 4
    for item in entries:
        tag, value = item[0], item[1]
        packed = value.pack(order)
        count = len(packed) // TYPE_SIZES[value.kind]
        table += struct.pack(order + "HHI", tag, value.kind, count)
        if len(item) > 2:
            table += struct.pack(order + "I", item[2])
        elif len(packed) <= 4:
            table += packed.ljust(4, b"\x00")
        else:
            if len(values) % 2:
                values.append(0)
            table += struct.pack(order + "I", first_value + len(values))
            values += packed
    table += struct.pack(order + "I", 0)
    return bytes(table + values)


def jpeg(tiff):
    return b"\xFF\xD8" + exif_segment(tiff) + jpeg_image_segments()


def ifd0_entries(make, model, extra=()):
    """A JPEG's IFD0."""
    entries = [
        (0x010E, ascii("Original description")),
        (0x010F, ascii(make)),
        (0x0110, ascii(model)),
        (0x0112, short(1)),
        (0x011A, rational((72, 1))),
        (0x011B, rational((72, 1))),
        (0x0128, short(2)),
        (0x0131, ascii("fixture writer 1.0")),
        (0x0132, ascii("2024:03:04 05:06:07")),
        (0x0213, short(1)),
    ]
    entries += list(extra)
    return sorted(entries, key=lambda e: e[0])


def exif_entries(maker_note_size, in_jpeg=True):
    """The Exif directory, with every tag a JPEG's (or a TIFF's) needs; the
    maker note's bytes are placed by the caller."""
    entries = [
        (0x829A, rational((1, 125))),
        (0x829D, rational((28, 10))),
        (0x8827, short(200)),
        (0x9000, undefined(b"0230")),
        (0x9003, ascii("2024:03:04 05:06:07")),
        (0x927C, undefined(bytes(maker_note_size))),
        (0xA000, undefined(b"0100")),
        (0xA001, short(1)),
    ]
    if in_jpeg:
        entries += [(0x9101, undefined(b"\x01\x02\x03\x00")), (0xA002, long(16)),
                    (0xA003, long(16))]
    return sorted(entries, key=lambda e: e[0])


# ---------------------------------------------------------------------------


def olympus_absolute():
    order = "<"
    b = Block(order)
    ifd0_at, ifd0 = b.directory(
        ifd0_entries("OLYMPUS OPTICAL CO.,LTD", "C3040Z",
                     [(0x8298, ascii("Original copyright")), (0x8769, pointer())]))
    # The maker note's declared range: signature, directory, the values of
    # SpecialMode and DigitalZoom. CameraType and CameraID follow it.
    header = b"OLYMP\x00\x01\x00"
    entries_count = 6
    inside = 2 + 12 * entries_count + 4 + 12 + 8
    note_size = len(header) + inside
    exif_at, exif = b.directory(exif_entries(note_size), deferred=(0x927C,))
    b.put32(ifd0[0x8769], exif_at)
    note_at = b.raw(bytes(note_size))
    b.put32(exif[0x927C], note_at)
    after = note_at + note_size
    camera_type = ascii("D4029").pack(order)
    camera_id = b"OLYMPUS DIGITAL CAMERA".ljust(32, b"\x00")
    start = note_at + len(header)
    id_at = after + len(camera_type)
    id_at += id_at % 2
    note = header + inner_ifd(order, [
        (0x0200, long(0, 7, 0)),
        (0x0201, short(2)),
        (0x0202, short(0)),
        (0x0204, rational((0, 100))),
        (0x0207, ascii("D4029"), after),
        (0x0209, undefined(camera_id), id_at),
    ], 0, start)
    assert len(note) == note_size, (len(note), note_size)
    b.out[note_at:note_at + note_size] = note
    assert b.raw(camera_type) == after
    assert b.raw(camera_id) == id_at
    return jpeg(b.bytes())


def nikon_relative():
    order = "<"
    b = Block(order)
    ifd0_at, ifd0 = b.directory(
        ifd0_entries("NIKON CORPORATION", "NIKON D70",
                     [(0x8298, ascii("Original copyright")), (0x8769, pointer())]))
    # The inner TIFF header is big-endian; every offset counts from it.
    inner = b"MM\x00*" + struct.pack(">I", 8) + inner_ifd(">", [
        (0x0001, undefined(b"0210")),
        (0x0002, short(0, 200)),
        (0x0004, ascii("FINE  ")),
        (0x0005, ascii("AUTO        ")),
        (0x001D, ascii("1234567")),
        (0x0084, rational((18, 1), (70, 1), (35, 10), (45, 10))),
    ], 0, 8)
    note = b"Nikon\x00\x02\x10\x00\x00" + inner
    exif_at, exif = b.directory(exif_entries(len(note)), deferred=(0x927C,))
    b.put32(ifd0[0x8769], exif_at)
    b.put32(exif[0x927C], b.raw(note))
    return jpeg(b.bytes())


def grey_strip():
    return bytes((x * 16 + y) & 0xFF for y in range(16) for x in range(16))


def tiff_image_entries():
    return [
        (0x00FE, long(0)),
        (0x0100, long(16)),
        (0x0101, long(16)),
        (0x0102, short(8)),
        (0x0103, short(1)),
        (0x0106, short(1)),
        (0x0111, pointer()),
        (0x0115, short(1)),
        (0x0116, long(16)),
        (0x0117, long(256)),
    ]


def with_strip(b, fields):
    """The strip after everything else, at an offset of its own alignment."""
    while b.here() % 16:
        b.out.append(0)
    b.put32(fields[0x0111], b.raw(grey_strip()))


def sanyo_outside():
    order = ">"
    b = Block(order)
    entries = sorted(tiff_image_entries() + [
        (0x010F, ascii("SANYO Electric Co.,Ltd.")),
        (0x0110, ascii("VPC-E6")),
        (0x011A, rational((72, 1))),
        (0x011B, rational((72, 1))),
        (0x0128, short(2)),
        (0x8769, pointer()),
    ], key=lambda e: e[0])
    ifd0_at, ifd0 = b.directory(entries)
    header = b"SANYO\x00\x01\x00"
    entries_count = 6
    # Signature, directory, SpecialMode, DigitalZoom, then bytes no entry
    # names (the camera's spare room).
    spare = b"\x00spare room\x00"
    note_size = len(header) + 2 + 12 * entries_count + 4 + 12 + 8 + len(spare)
    exif_at, exif = b.directory(exif_entries(note_size, in_jpeg=False), deferred=(0x927C,))
    b.put32(ifd0[0x8769], exif_at)
    # PictInfo lies before the maker note, after the Exif directory's values.
    pict_info = ascii("SANYO PICT INFO").pack(order)
    pict_at = b.raw(pict_info)
    note_at = b.raw(bytes(note_size))
    b.put32(exif[0x927C], note_at)
    software = ascii("SANYO SW v1.20").pack(order)
    software_at = note_at + note_size + (note_at + note_size) % 2
    note = header + inner_ifd(order, [
        (0x0200, long(0, 3, 0)),
        (0x0201, short(0x0105)),
        (0x0202, short(0)),
        (0x0204, rational((0, 100))),
        (0x0207, ascii("SANYO SW v1.20"), software_at),
        (0x0208, ascii("SANYO PICT INFO"), pict_at),
    ], 0, note_at + len(header))
    note += spare
    assert len(note) == note_size, (len(note), note_size)
    b.out[note_at:note_at + note_size] = note
    assert b.raw(software) == software_at
    with_strip(b, ifd0)
    return b.bytes()


def printim():
    order = "<"
    b = Block(order)
    block = (b"PrintIM\x00" + b"0300" + b"\x00\x00" + struct.pack(order + "H", 2) +
             struct.pack(order + "HI", 0x0001, 0x00160016) +
             struct.pack(order + "HI", 0x0002, 0x00000001))
    entries = sorted(tiff_image_entries() + [
        (0x010F, ascii("EPSON")),
        (0x0110, ascii("Perfection V600")),
        (0x011A, rational((300, 1))),
        (0x011B, rational((300, 1))),
        (0x0128, short(2)),
        (0xC4A5, undefined(block)),
    ], key=lambda e: e[0])
    ifd0_at, ifd0 = b.directory(entries)
    with_strip(b, ifd0)
    return b.bytes()


def thumbnail():
    order = ">"
    b = Block(order)
    ifd0_at, ifd0 = b.directory(
        ifd0_entries("Example Camera Co.", "EC-1",
                     [(0x8298, ascii("Original copyright")), (0x8769, pointer())]))
    exif_at, exif = b.directory([e for e in exif_entries(0) if e[0] != 0x927C])
    b.put32(ifd0[0x8769], exif_at)
    thumb = b"\xFF\xD8" + jpeg_image_segments()
    ifd1_at, ifd1 = b.directory([
        (0x0103, short(6)),
        (0x011A, rational((72, 1))),
        (0x011B, rational((72, 1))),
        (0x0128, short(2)),
        (0x0201, pointer()),
        (0x0202, long(len(thumb))),
    ])
    b.put32(ifd0_at + 2 + 12 * len(ifd0), ifd1_at)
    b.put32(ifd1[0x0201], b.raw(thumb))
    return jpeg(b.bytes())


FIXTURES = {
    "olympus_absolute.jpg": olympus_absolute,
    "nikon_relative.jpg": nikon_relative,
    "sanyo_outside.tif": sanyo_outside,
    "printim.tif": printim,
    "thumbnail.jpg": thumbnail,
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, make in FIXTURES.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
