# SPDX-License-Identifier: MIT
"""Byte builders shared by the scripts that write the project's own images
(examples/make_sample.py, the generators in tests/data and the seed scripts
under fuzz/corpus): TIFF directories, a 16x16 grey baseline JPEG, JPEG
segments, IPTC-IIM datasets, Photoshop image resources, XMP packets, PNG
chunks and WebP's RIFF chunks. Standard library only, deterministic output."""

import hashlib
import struct
import zlib

# ---------------------------------------------------------------------------
# TIFF directories

BYTE, ASCII, SHORT, LONG, RATIONAL, UNDEFINED, SRATIONAL = 1, 2, 3, 4, 5, 7, 10
TYPE_SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, UNDEFINED: 1, SRATIONAL: 8}


class Value:
    """An entry's value: a type and its packed items (packed at layout time,
    when the byte order is known)."""

    def __init__(self, kind, items):
        self.kind = kind
        self.items = items

    def pack(self, order):
        if self.kind in (BYTE, UNDEFINED):
            return bytes(self.items)
        if self.kind == ASCII:
            return self.items
        if self.kind == SHORT:
            return struct.pack(order + "%dH" % len(self.items), *self.items)
        if self.kind == LONG:
            return struct.pack(order + "%dI" % len(self.items), *self.items)
        if self.kind == RATIONAL:
            return b"".join(struct.pack(order + "II", n, d) for n, d in self.items)
        if self.kind == SRATIONAL:
            return b"".join(struct.pack(order + "ii", n, d) for n, d in self.items)
        raise ValueError(self.kind)


def ascii(text):
    return Value(ASCII, text.encode("utf-8") + b"\x00")


def short(*values):
    return Value(SHORT, list(values))


def long(*values):
    return Value(LONG, list(values))


def rational(*pairs):
    return Value(RATIONAL, list(pairs))


def srational(*pairs):
    return Value(SRATIONAL, list(pairs))


def byte(data):
    return Value(BYTE, data)


def undefined(data):
    return Value(UNDEFINED, data)


class Ifd:
    """One directory. Entries map a tag to a Value, to an Ifd (a pointer
    tag: Exif, GPS, interoperability), to a list of Ifds (SubIFDs), or to
    ("data", bytes) for an offset tag whose bytes follow the directory
    (a thumbnail, a small strip); ("data", bytes, length_tag) sets
    length_tag to their size. ("image", [bytes or size, ...], counts_tag) is
    a strip or tile offsets tag: the parts go into the image area after all
    metadata, and counts_tag receives their sizes. `next` chains IFD1."""

    def __init__(self, entries, next_ifd=None):
        self.entries = dict(entries)
        self.next = next_ifd


def layout_tiff(ifd0, order="<", image_align=4096, image_at=None, image_first=False,
                header=None, first_ifd_at=8):
    """Returns (metadata bytes, image parts), the metadata being the header,
    every directory and every value; the image parts are (offset, bytes or
    size) to place after it, or, with image_first, between the header and
    the directories (as a writer that streams the image first lays it out;
    the metadata bytes then hold zeros there). Offsets are relative to the
    TIFF header. Each directory is followed by its values of more than four
    bytes, then by what it points to, in tag order. header replaces the
    standard 8-byte one (raw formats put their own marks there), and IFD0
    starts at first_ifd_at."""
    # Length and counts tags of offsets, filled in before layout.
    def fill_counts(ifd):
        for tag, value in list(ifd.entries.items()):
            if isinstance(value, tuple) and value[0] == "image":
                sizes = [p if isinstance(p, int) else len(p) for p in value[1]]
                ifd.entries[value[2]] = long(*sizes)
            elif isinstance(value, tuple) and value[0] == "data" and len(value) > 2:
                ifd.entries[value[2]] = long(len(value[1]))
            elif isinstance(value, Ifd):
                fill_counts(value)
            elif isinstance(value, list):
                for sub in value:
                    fill_counts(sub)
        if ifd.next:
            fill_counts(ifd.next)

    fill_counts(ifd0)

    def image_total(ifd):
        total = 0
        for value in ifd.entries.values():
            if isinstance(value, tuple) and value[0] == "image":
                total += sum((p if isinstance(p, int) else len(p)) + 1 for p in value[1])
            elif isinstance(value, Ifd):
                total += image_total(value)
            elif isinstance(value, list):
                total += sum(image_total(sub) for sub in value)
        return total + (image_total(ifd.next) if ifd.next else 0)

    def build(image_base):
        if header is None:
            magic = b"II*\x00" if order == "<" else b"MM\x00*"
            out = bytearray(magic + struct.pack(order + "I", first_ifd_at))
        else:
            out = bytearray(header)
        out = out.ljust(first_ifd_at, b"\x00")
        image = []
        image_cursor = [image_base]
        if image_first:
            image_cursor[0] = len(out)
            out.extend(b"\x00" * image_total(ifd0))
            struct.pack_into(order + "I", out, 4, len(out))

        def place_image(part):
            size = part if isinstance(part, int) else len(part)
            at = image_cursor[0]
            image.append((at, part))
            image_cursor[0] = at + size + (size & 1)
            return at

        def write_ifd(ifd):
            # The directory, then its out-of-line values, then what it points to.
            at = len(out)
            tags = sorted(ifd.entries)
            out.extend(b"\x00" * (2 + 12 * len(tags) + 4))
            struct.pack_into(order + "H", out, at, len(tags))
            pending = []
            for index, tag in enumerate(tags):
                value = ifd.entries[tag]
                entry = at + 2 + 12 * index
                if isinstance(value, Ifd):
                    struct.pack_into(order + "HHI", out, entry, tag, LONG, 1)
                    pending.append((entry + 8, [value]))
                    continue
                if isinstance(value, list):
                    struct.pack_into(order + "HHI", out, entry, tag, LONG, len(value))
                    pending.append((entry + 8, value))
                    continue
                if isinstance(value, tuple) and value[0] == "data":
                    struct.pack_into(order + "HHI", out, entry, tag, LONG, 1)
                    pending.append((entry + 8, value[1]))
                    continue
                if isinstance(value, tuple) and value[0] == "image":
                    offsets = [place_image(p) for p in value[1]]
                    value = long(*offsets)
                packed = value.pack(order)
                count = len(packed) // TYPE_SIZES[value.kind]
                struct.pack_into(order + "HHI", out, entry, tag, value.kind, count)
                if len(packed) <= 4:
                    out[entry + 8:entry + 8 + len(packed)] = packed
                else:
                    if len(out) % 2:
                        out.append(0)
                    struct.pack_into(order + "I", out, entry + 8, len(out))
                    out.extend(packed)
            next_at = at + 2 + 12 * len(tags)
            for where, target in pending:
                if isinstance(target, bytes):
                    if len(out) % 2:
                        out.append(0)
                    struct.pack_into(order + "I", out, where, len(out))
                    out.extend(target)
                    continue
                offsets = []
                for sub in target:
                    if len(out) % 2:
                        out.append(0)
                    offsets.append(write_ifd(sub))
                if len(offsets) == 1:
                    struct.pack_into(order + "I", out, where, offsets[0])
                else:
                    if len(out) % 2:
                        out.append(0)
                    # A list of sub-directories: the entry points to their offsets.
                    list_at = len(out)
                    out.extend(struct.pack(order + "%dI" % len(offsets), *offsets))
                    struct.pack_into(order + "I", out, where, list_at)
            if ifd.next:
                if len(out) % 2:
                    out.append(0)
                struct.pack_into(order + "I", out, next_at, write_ifd(ifd.next))
            return at

        write_ifd(ifd0)
        return out, image

    if image_first:
        return build(8)
    probe, _ = build(0)
    if image_at is None:
        image_at = (len(probe) + image_align - 1) // image_align * image_align
    metadata, image = build(image_at)
    assert len(metadata) == len(probe)
    return bytes(metadata), image


def tiff_bytes(ifd0, order="<", header=None, first_ifd_at=8):
    """A TIFF structure without image parts: Exif as it is embedded in
    another format, or a raw file whose image lies in its own directories."""
    metadata, image = layout_tiff(ifd0, order, header=header, first_ifd_at=first_ifd_at)
    assert not image
    return metadata


def tiff_file_bytes(ifd0, image_align=2):
    """A whole little-endian TIFF file: the metadata, then the image parts
    from the next multiple of image_align on."""
    metadata, image = layout_tiff(ifd0, image_align=image_align)
    out = bytearray(metadata)
    for at, part in image:
        out.extend(bytes(at - len(out)))
        out.extend(part)
    return bytes(out)


def pad4(block):
    """The block padded with zeros to a multiple of four bytes."""
    return block + b"\x00" * (-len(block) % 4)


def tiff_iptc_tags(block, resources=b"", digest_of=None):
    """A little-endian TIFF's IIM tag (33723) and image resources tag
    (34377): the IIM block as LONGs, padded with zeros to a multiple of
    four, and `resources` followed by the digest of the padded block (or of
    digest_of, padded likewise): the digest covers the padding."""
    padded = pad4(block)
    digest = hashlib.md5(pad4(block if digest_of is None else digest_of)).digest()
    return {
        0x83BB: long(*struct.unpack("<%dI" % (len(padded) // 4), padded)),
        0x8649: byte(resources + resource(0x0425, digest)),
    }


# ---------------------------------------------------------------------------
# JPEG


def segment(marker, payload):
    """One JPEG marker segment with its length."""
    assert len(payload) + 2 <= 0xFFFF
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


def exif_segment(tiff):
    return segment(0xE1, b"Exif\x00\x00" + tiff)


def xmp_segment(packet):
    return segment(0xE1, b"http://ns.adobe.com/xap/1.0/\x00" + packet)


def photoshop_segment(resources):
    return segment(0xED, b"Photoshop 3.0\x00" + resources)


def jpeg_image_segments():
    """DQT, SOF0, DHT (DC and AC), SOS and the entropy-coded scan of a 16x16
    grey image (four 8x8 blocks, DC only), then EOI."""
    dqt = segment(0xDB, bytes([0x00]) + bytes([16] + [1] * 63))
    sof = segment(0xC0, struct.pack(">BHHB", 8, 16, 16, 1) + bytes([1, 0x11, 0]))
    # DC table: category 0 -> "0", category 4 -> "10".
    dc = bytes([0x00]) + bytes([1, 1] + [0] * 14) + bytes([0, 4])
    # AC table: only end-of-block, code "0".
    ac = bytes([0x10]) + bytes([1] + [0] * 15) + bytes([0])
    dht = segment(0xC4, dc + ac)
    sos = segment(0xDA, bytes([1, 1, 0x00, 0, 63, 0]))
    # Blocks with DC differences +8, 0, -8, 0; each block ends with EOB:
    # "10 1000 0" "0 0" "10 0111 0" "0 0", padded with one bits.
    scan = bytes([0xA0, 0x4E, 0x3F])
    return dqt + sof + dht + sos + scan + b"\xFF\xD9"


def jfif():
    return segment(0xE0, b"JFIF\x00" + struct.pack(">BBBHHBB", 1, 2, 1, 72, 72, 0, 0))


# ---------------------------------------------------------------------------
# IIM, image resources, XMP


def iim(datasets):
    """IIM datasets from (record, number, value) rows; a text value is
    stored as UTF-8."""
    out = b""
    for record, number, value in datasets:
        if not isinstance(value, bytes):
            value = value.encode("utf-8")
        assert len(value) < 0x8000
        out += struct.pack(">BBBH", 0x1C, record, number, len(value)) + value
    return out


def resource(rid, data):
    """One "8BIM" image resource with an empty name, padded to even length."""
    out = b"8BIM" + struct.pack(">HHI", rid, 0, len(data)) + data
    return out + (b"\0" if len(data) % 2 else b"")


def resolution_resource(dpi):
    """The resolution resource (1005) of an image of dpi dots per inch."""
    return resource(0x03ED, struct.pack(">IHHIHH", dpi << 16, 1, 1, dpi << 16, 1, 1))


def iptc_resources(block, digest_of=None):
    """The IIM block's resource (1028) and the digest resource (1061): the
    MD5 of digest_of, by default of the block itself (a digest that
    matches)."""
    digest = hashlib.md5(block if digest_of is None else digest_of).digest()
    return resource(0x0404, block) + resource(0x0425, digest)


def xmp_packet(body, padding):
    """An XMP packet around the x:xmpmeta text, with `padding` spaces of room
    to grow in place, as UTF-8 bytes."""
    return ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n' + body + "\n" +
            " " * padding + '\n<?xpacket end="w"?>').encode("utf-8")


# ---------------------------------------------------------------------------
# PNG

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_xmp_chunk(packet):
    # keyword, NUL, compression flag 0, method 0, empty language, empty
    # translated keyword, then the text.
    return png_chunk(b"iTXt", b"XML:com.adobe.xmp\x00\x00\x00\x00\x00" + packet)


# ---------------------------------------------------------------------------
# WebP


def riff_chunk(kind, data):
    return kind + struct.pack("<I", len(data)) + data + (b"\x00" if len(data) % 2 else b"")


def webp_file(chunks, after=b""):
    """The RIFF container around the chunks, then `after` outside it."""
    body = b"".join(chunks)
    return b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WEBP" + body + after


def vp8x_chunk(flags, width, height):
    return riff_chunk(b"VP8X", bytes([flags, 0, 0, 0]) + (width - 1).to_bytes(3, "little") +
                      (height - 1).to_bytes(3, "little"))


def vp8l_image(width, height):
    """A lossless bitstream of one grey: five single-symbol prefix codes, so
    every pixel takes no bits and the stream ends after its header."""
    value, count = 0, 0
    for field, bits in ((0x2F, 8), (width - 1, 14), (height - 1, 14), (0, 1), (0, 3), (0, 1),
                        (0, 1), (0, 1)):
        value |= field << count
        count += bits
    for symbol in (128, 128, 128, 255, 0):  # green, red, blue, alpha, distance
        for field, bits in ((1, 1), (0, 1), (1 if symbol else 0, 1), (symbol, 8 if symbol else 1)):
            value |= field << count
            count += bits
    return value.to_bytes((count + 7) // 8, "little")
