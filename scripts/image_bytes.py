# SPDX-License-Identifier: MIT
"""Byte builders shared by the scripts that write the project's own images
(examples/make_sample.py, tests/data/make_host_fixtures.py): a 16x16 grey
baseline JPEG, JPEG segments, IPTC-IIM datasets and Photoshop image
resources. Standard library only, deterministic output."""

import struct


def segment(marker, payload):
    """One JPEG marker segment with its length."""
    assert len(payload) + 2 <= 0xFFFF
    return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload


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


def xmp_packet(body, padding):
    """An XMP packet around the x:xmpmeta text, with `padding` spaces of room
    to grow in place, as UTF-8 bytes."""
    return ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n' + body + "\n" +
            " " * padding + '\n<?xpacket end="w"?>').encode("utf-8")
