#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Small camera-shaped files for the tool's tests, one per case.

Each case is the metadata a camera and then an editor leave in a photo,
taken at 2024-06-12 09:30:15.420 two hours east of UTC: Exif dates at their
offsets (OffsetTime, OffsetTimeOriginal, OffsetTimeDigitized) with
sub-seconds, the copyright in the first image directory, an IPTC block whose
digest matches, and an XMP packet whose dates carry their zone, with a case's
changes on top. The file is a JPEG (a scan of about 100 KB and a thumbnail)
or, for an OUT ending in ".tif", an RGB TIFF in strips; everything is laid out
by camera_files.py, byte by byte.

  camera_cases.py CASE OUT
  camera_cases.py --list
"""

import copy
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
sys.path.insert(0, HERE)
import camera_files as cf  # noqa: E402
from image_bytes import Ifd, ascii, iim, rational  # noqa: E402

COPYRIGHT = "(c) 2024 Camera Owner"
OLD_COPYRIGHT = "(c) 2019 Old Owner"

# What the camera and the editor wrote. Exif dates: (clock, sub-seconds,
# offset); None leaves a tag out.
CAMERA = {
    "original": ("2024:06:12 09:30:15", "420", "+02:00"),
    "digitized": ("2024:06:12 09:30:15", "420", "+02:00"),
    "modified": ("2024:06:12 18:02:44", None, "+02:00"),
    "ifd0_copyright": COPYRIGHT,
    "exif_copyright": None,
    "xmp": {
        "xmp:CreateDate": "2024-06-12T09:30:15.420+02:00",
        "xmp:ModifyDate": "2024-06-12T18:02:44+02:00",
        "xmp:Rating": "4",
        "photoshop:DateCreated": "2024-06-12T09:30:15.420+02:00",
        "photoshop:City": cf.CITY,
        "photoshop:State": cf.STATE,
        "photoshop:Country": cf.COUNTRY,
        "Iptc4xmpCore:Location": cf.LOCATION,
        "dc:rights": COPYRIGHT,
        "dc:description": cf.CAPTION,
        "dc:creator": [cf.ARTIST],
        "dc:subject": cf.KEYWORDS,
    },
    # Record 2 datasets, in dataset order.
    "iim": [(25, k) for k in cf.KEYWORDS] + [
        (55, "20240612"), (60, "093015+0200"), (62, "20240612"), (63, "093015+0200"),
        (80, cf.ARTIST), (90, cf.CITY), (92, cf.LOCATION), (95, cf.STATE),
        (101, cf.COUNTRY), (116, COPYRIGHT), (120, cf.CAPTION)],
    # "matches", or "stale": the digest of the block before the last
    # dataset was added, as when another program edits IPTC alone.
    "digest": "matches",
}


def _without_iim(meta, dataset):
    meta["iim"] = [row for row in meta["iim"] if row[0] != dataset]


def _no_offsets(meta):
    # A writer that keeps the Exif clock in UTC and no offset tags.
    meta["original"] = ("2024:06:12 07:30:15", "420", None)
    meta["digitized"] = ("2024:06:12 07:30:15", "420", None)
    meta["modified"] = ("2024:06:12 16:02:44", None, None)


def _odd_offsets(meta):
    # A valid offset that names another instant than the other forms, and
    # one that is no offset at all (the clock then names no zone, and counts
    # as UTC where instants are compared).
    meta["original"] = ("2024:06:12 09:30:15", "420", "+03:00")
    meta["digitized"] = ("2024:06:12 09:30:15", "420", "+2:00")


def _ifd0_only(meta):
    # The only copyright is the first directory's.
    del meta["xmp"]["dc:rights"]
    _without_iim(meta, 116)


def _ifd0_differs(meta):
    # concord wrote the file once (so the Exif sub-directory has the
    # copyright); another program changed only the first directory's
    # copyright since.
    meta["ifd0_copyright"] = OLD_COPYRIGHT
    meta["exif_copyright"] = COPYRIGHT


def _both_copyrights(meta):
    meta["exif_copyright"] = COPYRIGHT


def _exif_copyright(meta):
    # The copyright only where the policy keeps it, the Exif sub-directory.
    meta["ifd0_copyright"] = None
    meta["exif_copyright"] = COPYRIGHT


def _stale_country(meta):
    # Another program added the country to IPTC alone.
    del meta["xmp"]["photoshop:Country"]
    _without_iim(meta, 101)
    meta["iim"].append((101, cf.COUNTRY))
    meta["digest"] = "stale"


CASES = {
    "camera": lambda meta: None,
    "no_offsets": _no_offsets,
    "odd_offsets": _odd_offsets,
    "ifd0_only": _ifd0_only,
    "ifd0_differs": _ifd0_differs,
    "both_copyrights": _both_copyrights,
    "exif_copyright": _exif_copyright,
    "stale_country": _stale_country,
}


def xmp_packet(properties):
    return cf.xmp_from_properties(properties, ("dc", "xmp", "photoshop", "Iptc4xmpCore"), 1024)


def iim_block(rows):
    return iim([(1, 90, b"\x1b%G"), (2, 0, struct.pack(">H", 4))] +
               [(2, n, v) for n, v in rows])


def digest_source(meta, iim_of):
    """The bytes the stored digest was made of."""
    if meta["digest"] == "stale":
        return iim_of(meta["iim"][:-1])
    return iim_of(meta["iim"])


def exif_entries(meta, width, height, jpeg):
    entries = cf.exif_directories(width, height, jpeg=jpeg)
    exif = entries[0x8769].entries
    for tag in (0x9010, 0x9011, 0x9012, 0x9290, 0x9291, 0x9292):
        exif.pop(tag, None)
    for date_tag, subsec_tag, offset_tag, key in ((0x9003, 0x9291, 0x9011, "original"),
                                                 (0x9004, 0x9292, 0x9012, "digitized")):
        clock, subsec, offset = meta[key]
        exif[date_tag] = ascii(clock)
        if subsec is not None:
            exif[subsec_tag] = ascii(subsec)
        if offset is not None:
            exif[offset_tag] = ascii(offset)
    clock, subsec, offset = meta["modified"]
    entries[0x0132] = ascii(clock)
    if subsec is not None:
        exif[0x9290] = ascii(subsec)
    if offset is not None:
        exif[0x9010] = ascii(offset)
    # The GPS fix of the moment the picture was taken, in UTC.
    gps = entries[0x8825].entries
    gps[0x0007] = rational((7, 1), (30, 1), (15, 1))
    gps[0x001D] = ascii("2024:06:12")
    entries.pop(0x8298, None)
    if meta["ifd0_copyright"] is not None:
        entries[0x8298] = ascii(meta["ifd0_copyright"])
    if meta["exif_copyright"] is not None:
        exif[0x8298] = ascii(meta["exif_copyright"])
    return entries


def write_jpeg(path, meta, scan_bytes=100_000):
    width, height = cf.jpeg_dimensions(scan_bytes)
    head = cf.jpeg_head(exif_entries(meta, width, height, jpeg=True), xmp_packet(meta["xmp"]),
                        iim_block(meta["iim"]), digest_source(meta, iim_block))
    with open(path, "wb") as f:
        f.write(head + cf.grey_jpeg_image(width, height, seed=1))


def write_tiff(path, meta, width=64, height=64, rows_per_strip=16):
    entries = cf.tiff_metadata(exif_entries(meta, width, height, jpeg=False),
                               xmp_packet(meta["xmp"]), iim_block(meta["iim"]),
                               digest_source(meta, iim_block))
    entries.update(cf.rgb_image_entries(width, height, rows_per_strip))
    cf.write_tiff(path, Ifd(entries))


def make(case, path):
    meta = copy.deepcopy(CAMERA)
    CASES[case](meta)
    if path.endswith(".tif"):
        write_tiff(path, meta)
    else:
        write_jpeg(path, meta)


def main(argv):
    if argv == ["--list"]:
        print("\n".join(CASES))
        return 0
    if len(argv) != 2 or argv[0] not in CASES:
        print(__doc__, file=sys.stderr)
        print("cases: " + ", ".join(CASES), file=sys.stderr)
        return 2
    make(argv[0], argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
