#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak resident memory and time of concord on large PNG and WebP files
# (tests/data/camera_files.py: a PNG whose image data is cut into 8 KiB
# IDAT chunks, an extended WebP with EXIF and XMP, a simple WebP that a
# write must give a VP8X chunk), real bytes on the disk. For each: read
# --json with the file in the page cache and with its pages dropped first
# (dd's nocache flag drops one file's pages, no root needed), check, and a
# write of the copyright on a fresh copy; the goal is a peak under 64 MB
# whatever the size, and time that does not grow with the image beyond
# what walking the chunks and copying it costs.
#
#   bench/large_formats.sh [path/to/concord] [work directory]
#
# LARGE_BYTES sets the image size (default 300000000). The work directory
# (default: a new one under /var/tmp) needs about four times that.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
concord=${1:-$root/build/default/host/tool/concord}
bytes=${LARGE_BYTES:-300000000}
[ -x "$concord" ] || { echo "large_formats: no concord binary at $concord" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "large_formats: /usr/bin/time is needed" >&2; exit 1; }
if [ -n "${2:-}" ]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d /var/tmp/concord-large.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi

make() { python3 "$root/tests/data/camera_files.py" "$@" --image-bytes "$bytes" >/dev/null; }
make png "$work/large.png"
make webp "$work/large.webp"
make webp "$work/simple.webp" --simple

# "seconds peak-KB" of one run.
measure() {
  /usr/bin/time -o "$work/time.run" -f '%e %M' "$concord" "$@" >/dev/null 2>"$work/stderr.run" ||
    true
  tail -1 "$work/time.run"
}

printf '%-12s %5s  %-18s %-18s %-18s %-18s\n' file MB 'read s / peak KB' 'cold read' \
  'check' 'write'
for file in large.png large.webp simple.webp; do
  size=$(stat -c %s "$work/$file")
  read_run=$(measure read --json --jobs 1 "$work/$file")
  dd if="$work/$file" iflag=nocache count=0 status=none
  cold_run=$(measure read --json --jobs 1 "$work/$file")
  check_run=$(measure check --jobs 1 "$work/$file")
  cp "$work/$file" "$work/copy.${file##*.}"
  sync
  write_run=$(measure write --jobs 1 "Copyright=Large file test" "$work/copy.${file##*.}")
  grep -q . "$work/stderr.run" && sed 's/^/  /' "$work/stderr.run" >&2
  rm -f "$work/copy.${file##*.}"
  printf '%-12s %5d  %-18s %-18s %-18s %-18s\n' "$file" $((size / 1000000)) "$read_run" \
    "$cold_run" "$check_run" "$write_run"
done
