#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# concord beside ExifTool on the same work: a corpus of copies of the shipped
# sample, read as JSON with the MWG properties, then written (the copyright,
# which MWG keeps in all three forms). Prints files per second for each and
# their ratio.
#
#   bench/peer_exiftool.sh [path/to/concord] [number of files]
#
# Defaults: build/default/host/tool/concord and 300 files. Both tools run
# single-threaded in one process over the whole corpus; a last line shows
# concord with one job per processor.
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
  for i in $(seq 1 "$count"); do
    cp "$sample" "$work/corpus/$(printf 'img_%05d.jpg' "$i")"
  done
}

# Runs the command given and prints its wall-clock seconds.
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/stderr" || {
    # check-style exit 1 is not expected here: every command should succeed.
    echo "peer_exiftool: '$*' failed:" >&2
    cat "$work/stderr" >&2
    exit 1
  }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

rate() { awk -v n="$count" -v s="$1" 'BEGIN { printf "%.1f", n / s }'; }

report() {
  local what=$1 concord_s=$2 exiftool_s=$3
  printf '%-6s %6d files   concord %9s files/s (%ss)   exiftool %9s files/s (%ss)   ratio %sx\n' \
    "$what" "$count" "$(rate "$concord_s")" "$concord_s" "$(rate "$exiftool_s")" "$exiftool_s" \
    "$(awk -v c="$concord_s" -v e="$exiftool_s" 'BEGIN { printf "%.1f", e / c }')"
}

mwg_tags=(-Copyright -Creator -Description -Keywords -DateTimeOriginal -CreateDate -ModifyDate
          -Orientation -Rating -City -State -Country -Location -GPSPosition)

make_corpus
read_concord=$(seconds "$concord" read --json "$work/corpus")
read_exiftool=$(seconds exiftool -use MWG -j "${mwg_tags[@]}" -r "$work/corpus")
report read "$read_concord" "$read_exiftool"

make_corpus
write_concord=$(seconds "$concord" write "Copyright=(c) 2024 Bench Writer" "$work/corpus")
make_corpus
write_exiftool=$(seconds exiftool -use MWG "-Copyright=(c) 2024 Bench Writer" \
  -overwrite_original -r "$work/corpus")
report write "$write_concord" "$write_exiftool"

jobs=$(nproc)
make_corpus
read_jobs=$(seconds "$concord" read --json --jobs "$jobs" "$work/corpus")
printf 'concord read --jobs %d: %s files/s (%ss)\n' "$jobs" "$(rate "$read_jobs")" "$read_jobs"
