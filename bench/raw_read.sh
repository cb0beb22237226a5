#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads of camera raw originals: RAW_FILES (default 100) whole DNG-shaped
# files of 24 MB under a raw camera's name (bench/make_camera_corpus.py
# --raw), which exiv2 reads itself through a memory map guarded against the
# file shrinking underneath (host/disk/mapped_read_guard). Prints the
# fastest of RAW_RUNS (default 15) runs of `concord read --json --jobs 1`
# over the corpus, warm, and the peak resident memory of one run; with a
# second binary (an earlier build), the same for it, the two taking turns.
#
#   bench/raw_read.sh [path/to/concord] [path/to/other/concord]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
concord=${1:-$root/build/default/host/tool/concord}
other=${2:-}
runs=${RAW_RUNS:-15}
[ -x "$concord" ] || { echo "raw_read: no concord binary at $concord" >&2; exit 1; }

work=$(mktemp -d /var/tmp/concord-raw.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/make_camera_corpus.py" "$work" --jpeg 0 --tiff 0 --dng 0 \
  --raw "${RAW_FILES:-100}" >/dev/null
cat "$work"/raw/* >/dev/null  # warm

timing_name=raw_read
# shellcheck source=bench/timing.sh
source "$root/bench/timing.sh"

this_read=("$concord" read --json --jobs 1 "$work/raw")
count=$(find "$work/raw" -type f | wc -l)
report() {
  local name=$1 seconds=$2 binary=$3 kb
  /usr/bin/time -o "$work/peak" -f '%M' "$binary" read --json --jobs 1 "$work/raw" >/dev/null 2>&1
  kb=$(tail -1 "$work/peak")
  printf '%-8s %d raw files read in %6.3fs (%7.1f files/s), peak %d KB\n' "$name" "$count" \
    "$seconds" "$(awk -v n="$count" -v s="$seconds" 'BEGIN { print n / s }')" "$kb"
}
if [ -n "$other" ]; then
  other_read=("$other" read --json --jobs 1 "$work/raw")
  read -r this_s other_s < <(race - this_read other_read)
  report this "$this_s" "$concord"
  report other "$other_s" "$other"
else
  report this "$(fastest - "${this_read[@]}")" "$concord"
fi
