#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the camera-size corpus of the tool benchmarks: copies of one
camera-shaped JPEG, TIFF and DNG-shaped TIFF (tests/data/camera_files.py),
each kind in a directory of its own.

  bench/make_camera_corpus.py DIR [--jpeg N] [--tiff N] [--dng N] [--raw N]
                                  [--scan-bytes N] [--tiff-bytes N] [--dng-bytes N]

DIR/jpeg/img_00001.jpg ..., DIR/tiff/img_00001.tif ..., DIR/dng/img_00001.dng
..., DIR/raw/img_00001.nef ... (the DNG-shaped TIFF under a camera raw name:
a read-only original, which exiv2 reads itself, through a memory map); a
kind with a count of 0 is left out. The copies are whole files (not
links nor shared extents), so every one costs its bytes on the disk as a
camera's files do.
"""

import argparse
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "data"))
import camera_files  # noqa: E402


def copy_plainly(source, target):
    # shutil.copyfile may share extents on file systems that can; a
    # benchmark of reads from the disk needs the bytes written out.
    with open(source, "rb") as src, open(target, "wb") as dst:
        while True:
            chunk = src.read(1 << 20)
            if not chunk:
                break
            dst.write(chunk)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir")
    parser.add_argument("--jpeg", type=int, default=100)
    parser.add_argument("--tiff", type=int, default=10)
    parser.add_argument("--dng", type=int, default=10)
    parser.add_argument("--raw", type=int, default=0)
    parser.add_argument("--scan-bytes", type=int, default=12_000_000)
    parser.add_argument("--tiff-bytes", type=int, default=60_000_000)
    parser.add_argument("--dng-bytes", type=int, default=24_000_000)
    args = parser.parse_args(argv)
    kinds = [
        ("jpeg", "jpg", args.jpeg, lambda p: camera_files.camera_jpeg(p, args.scan_bytes)),
        ("tiff", "tif", args.tiff, lambda p: camera_files.camera_tiff(p, args.tiff_bytes)),
        ("dng", "dng", args.dng, lambda p: camera_files.camera_dng(p, args.dng_bytes)),
        ("raw", "nef", args.raw, lambda p: camera_files.camera_dng(p, args.dng_bytes)),
    ]
    for kind, extension, count, make in kinds:
        if count <= 0:
            continue
        folder = os.path.join(args.dir, kind)
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        os.makedirs(folder)
        first = os.path.join(folder, "img_00001." + extension)
        size = make(first)
        for i in range(2, count + 1):
            copy_plainly(first, os.path.join(folder, "img_%05d.%s" % (i, extension)))
        print(f"{folder}: {count} files of {size} bytes")


if __name__ == "__main__":
    main(sys.argv[1:])
