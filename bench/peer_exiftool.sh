#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# concord beside ExifTool on the same work: a corpus of copies of the shipped
# sample, read as JSON with the MWG properties, then written (the copyright,
# which MWG keeps in all three forms). Prints files per second for each and
# their ratio. Then the same on camera-size files, warm and cold, beside
# exiv2 alone and dd (bench/camera_compare.sh; PEER_CAMERA=0 skips it).
#
#   bench/peer_exiftool.sh [path/to/concord] [number of files]
#
# Defaults: build/default/host/tool/concord and 300 files. Both tools run
# single-threaded in one process over the whole corpus, the fastest of
# PEER_RUNS runs each, taking turns; then concord with one job per
# processor, and exiv2 alone writing the same items (bench/bare_exiv2
# --write).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
concord=${1:-$root/build/default/host/tool/concord}
count=${2:-300}
sample=$root/examples/sample.jpg

if [ ! -x "$concord" ]; then
  echo "peer_exiftool: no concord binary at $concord (build it with 'make build-default')" >&2
  exit 1
fi
command -v exiftool >/dev/null || { echo "peer_exiftool: exiftool is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_corpus() {
  rm -rf "$work/corpus"
  mkdir -p "$work/corpus"
  for i in $(seq 1 "${files:-$count}"); do
    cp "$sample" "$work/corpus/$(printf 'img_%05d.jpg' "$i")"
  done
}

# The fastest of PEER_RUNS (default 3) runs each.
runs=${PEER_RUNS:-3}
timing_name=peer_exiftool
# shellcheck source=bench/timing.sh
source "$root/bench/timing.sh"

rate() { awk -v n="$count" -v s="$1" 'BEGIN { printf "%.1f", n / s }'; }

report() {
  local what=$1 concord_s=$2 exiftool_s=$3 goal=$4
  printf '%-6s %6d files   concord %9s files/s (%ss)   exiftool %9s files/s (%ss)   ratio %5.1fx  goal >= %sx %s\n' \
    "$what" "$count" "$(rate "$concord_s")" "$concord_s" "$(rate "$exiftool_s")" "$exiftool_s" \
    "$(awk -v c="$concord_s" -v e="$exiftool_s" 'BEGIN { printf "%.1f", e / c }')" "$goal" \
    "$(awk -v c="$concord_s" -v e="$exiftool_s" -v g="$goal" 'BEGIN { print (e / c >= g) ? "ok" : "MISS" }')"
}

mwg_tags=(-Copyright -Creator -Description -Keywords -DateTimeOriginal -CreateDate -ModifyDate
          -Orientation -Rating -City -State -Country -Location -GPSPosition)
jobs=$(nproc)
text="(c) 2024 Bench Writer"

make_corpus
concord_read=("$concord" read --json --jobs 1 "$work/corpus")
exiftool_read=(exiftool -use MWG -j "${mwg_tags[@]}" -r "$work/corpus")
read -r read_concord read_exiftool < <(race - concord_read exiftool_read)
report read "$read_concord" "$read_exiftool" 20

concord_write=("$concord" write --jobs 1 "Copyright=$text" "$work/corpus")
exiftool_write=(exiftool -use MWG "-Copyright=$text" -overwrite_original -r "$work/corpus")
read -r write_concord write_exiftool < <(race make_corpus concord_write exiftool_write)
report write "$write_concord" "$write_exiftool" 10

# The speed-up with all processors, on a corpus large enough for the
# workers' start to vanish (PEER_JOBS_FILES, default 2000).
files=${PEER_JOBS_FILES:-2000}
make_corpus
read_one=$(fastest - "$concord" read --json --jobs 1 "$work/corpus")
read_jobs=$(fastest - "$concord" read --json --jobs "$jobs" "$work/corpus")
write_one=$(fastest make_corpus "$concord" write --jobs 1 "Copyright=$text" "$work/corpus")
write_jobs=$(fastest make_corpus "$concord" write --jobs "$jobs" "Copyright=$text" "$work/corpus")
speedup() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
printf 'concord, %d files, --jobs 1 against --jobs %d: read %ss -> %ss (%sx), write %ss -> %ss (%sx)\n' \
  "$files" "$jobs" "$read_one" "$read_jobs" "$(speedup "$read_one" "$read_jobs")" \
  "$write_one" "$write_jobs" "$(speedup "$write_one" "$write_jobs")"
files=$count

# What an exiv2 host cannot go below for the write: exiv2 itself, setting
# the three items in place, without concord's checks and its durable save
# (a temporary copy, fsync-ed, renamed over the file, the directory fsync-ed).
bare=${BARE_EXIV2:-$(dirname "$concord")/../../bench/bare_exiv2}
if [ -x "$bare" ]; then
  write_bare=$(fastest make_corpus "$bare" --write "$text" "$work/corpus")
  printf 'bare exiv2 write (in place, no fsync): %s files/s (%ss), %.1fx exiftool\n' \
    "$(rate "$write_bare")" "$write_bare" \
    "$(awk -v b="$write_bare" -v e="$write_exiftool" 'BEGIN { print e / b }')"
fi

if [ "${PEER_CAMERA:-1}" != 0 ]; then
  "$root/bench/camera_compare.sh" "$concord"
fi
