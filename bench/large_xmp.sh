#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory and time of a read and of a write (Rating=3) of files whose
# XMP packet is XMP_BYTES (default 50000000) bytes, in two shapes: one
# large value (a description) and many small ones (a bag of keywords of 32
# bytes each), as an XMP sidecar beside a raw original, an XMP file on its
# own, a TIFF (tag 700) and a PNG (iTXt). Each line gives the peak resident
# memory as a multiple of the packet. A packet over 64 MB is refused.
#
#   bench/large_xmp.sh [path/to/concord]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
concord=${1:-$root/build/default/host/tool/concord}
bytes=${XMP_BYTES:-50000000}
[ -x "$concord" ] || { echo "large_xmp: no concord binary at $concord" >&2; exit 1; }
work=$(mktemp -d /var/tmp/concord-xmp.XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$root" "$work" "$bytes" <<'PY'
import os, shutil, struct, sys, zlib
root, work, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
sys.path.insert(0, os.path.join(root, "tests", "data"))
import camera_files as cf
def packet(shape):
    if shape == "one":
        body = ('<dc:description><rdf:Alt><rdf:li xml:lang="x-default">' + "a" * size +
                "</rdf:li></rdf:Alt></dc:description>")
    else:
        item = "<rdf:li>keyword-%07d</rdf:li>"
        body = ("<dc:subject><rdf:Bag>" + "".join(item % i for i in range(size // len(item % 0))) +
                "</rdf:Bag></dc:subject>")
    return ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
            'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/">' + body +
            "</rdf:Description></rdf:RDF></x:xmpmeta>")
for shape in ("one", "many"):
    text = packet(shape)
    folder = os.path.join(work, shape)
    os.makedirs(folder)
    sidecar = '<?xml version="1.0" encoding="UTF-8"?>\n' + text + "\n"
    shutil.copyfile(os.path.join(root, "tests", "data", "formats", "full.nef"),
                    os.path.join(folder, "raw.nef"))
    open(os.path.join(folder, "raw.xmp"), "w").write(sidecar)
    open(os.path.join(folder, "alone.xmp"), "w").write(sidecar)
    entries = cf.tiff_metadata(cf.exif_directories(64, 64, jpeg=False), text.encode(),
                               cf.iim_bytes())
    entries.update(cf.rgb_image_entries(64, 64))
    cf.write_tiff(os.path.join(folder, "tiff.tif"), cf.Ifd(entries))
    png = (cf.PNG_SIGNATURE + cf.png_chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
           cf.png_xmp_chunk(text.encode()) +
           cf.png_chunk(b"IDAT", zlib.compress(b"\x00\x00\x00\x00")) + cf.png_chunk(b"IEND", b""))
    open(os.path.join(folder, "png.png"), "wb").write(png)
PY

measure() {  # what file
  local what=$1 file=$2 took
  /usr/bin/time -o "$work/time" -f '%M %e' "$concord" "${@:3}" "$file" >/dev/null 2>"$work/err" || true
  read -r kb took < <(tail -1 "$work/time")
  printf '  %-6s %-10s %8d KB (%5.1fx the packet) %6.2fs %s\n' "$what" "$(basename "$file")" "$kb" \
    "$(awk -v k="$kb" -v b="$bytes" 'BEGIN { print k * 1024 / b }')" "$took" \
    "$(grep -o 'more than the [0-9]* MB' "$work/err" | head -1)"
}
for shape in one many; do
  printf '%s: a %d-byte packet of %s\n' "$shape" "$bytes" \
    "$([ "$shape" = one ] && echo "one value" || echo "many values")"
  for file in raw.nef alone.xmp tiff.tif png.png; do
    measure read "$work/$shape/$file" read --json
    measure write "$work/$shape/$file" write Rating=3
  done
done
