#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the inputs under tests/data/regress/ that recreate past fuzzer
crashes, byte by byte. Each is run through its fuzz target's entry by
tests/regress/fuzz_regress_test.cpp; the seed copies beside them come from
fuzz/corpus/ unchanged.

  tests/data/regress/make_regress_inputs.py   (run from anywhere)
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def dataset(record, number, data):
    return bytes([0x1C, record, number, len(data) >> 8, len(data) & 0xFF]) + data


def write(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), "wb") as out:
        out.write(data)


# fuzz/host_file.cc, mode 2 (bare IIM datasets). The keyword "Café" in
# Latin-1 without a declared character set cannot be stored again as it is,
# so storing it switches the block to UTF-8. The switch re-encoded every
# text-numbered dataset of records 2 and up, and so rewrote the bytes of the
# object data 3:120 and 8:120, which are no text (bytes above 0x7F, a NUL).
write("host_file", "iim_utf8_switch_binary_records",
      bytes([0x02])
      + dataset(2, 25, b"Caf\xe9")
      + dataset(3, 120, b"\xe9\x80\x00\xff")
      + dataset(8, 120, b"\xc0\xc1\xfe"))

# fuzz/date_text.cc, one code unit per byte: the two texts the date fuzzer
# found when it was written. Field widths come from the digit count, so a
# short second moves the digits after the sign into the zone hours; zone
# hours of 530 lie beyond 23:59 and must be refused, not wrapped.
write("date_text", "short_second_before_zone", b"10529+0100")
write("date_text", "zone_hours_beyond_a_day", b"20022-53019")


def tiff_entry(tag, kind, count, value):
    return tag.to_bytes(2, "little") + kind.to_bytes(2, "little") + count.to_bytes(4, "little") + \
        value.to_bytes(4, "little")


# fuzz/tiff_skeleton.cc. A first directory whose next-directory offset (1)
# lays a second directory over the header and the first: rewriting the
# offsets of one in place changed what the other reads, and the skeleton
# lost its strip. Such a file is now read but not written back.
write("tiff_skeleton", "overlapping_directories",
      b"II*\x00" + (8).to_bytes(4, "little") + (2).to_bytes(2, "little")
      + tiff_entry(0x0111, 4, 1, 38) + tiff_entry(0x0117, 4, 1, 16)
      + (1).to_bytes(4, "little") + bytes(range(16)))

# fuzz/tiff_skeleton.cc. A directory that declares three entries where the
# file ends after two: the skeleton, which goes on past the file's end,
# showed exiv2 a third entry and a next directory made of whatever followed.
write("tiff_skeleton", "directory_cut_short",
      b"II*\x00" + (24).to_bytes(4, "little") + bytes(range(16)) + (3).to_bytes(2, "little")
      + tiff_entry(0x0111, 4, 1, 8) + tiff_entry(0x0117, 4, 1, 16))
