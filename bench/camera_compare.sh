#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# concord beside ExifTool, exiv2 alone and dd on camera-size files (the
# corpus of bench/make_camera_corpus.py: JPEGs with 12 MB of scan data,
# 60 MB TIFFs, DNG-shaped TIFFs), one job, each result the fastest of
# CAMERA_RUNS runs (default 3), the programs compared taking turns:
#   read --json, warm (the files in the page cache; TIFF and DNG on 100
#     copies whose image data are holes, so that the processes' start does
#     not decide it) and cold (the cache dropped before every run, which
#     needs root: `sync`, then 3 into /proc/sys/vm/drop_caches); goals: at
#     least 20x (warm) and 5x (cold) ExifTool's files per second, at most
#     1.3x exiv2 alone's time;
#   write of the copyright, each run on a fresh copy of the corpus; goals: at
#     least 3x ExifTool's files per second, at most 2x the time dd takes to
#     write the same bytes with conv=fdatasync;
#   peak resident memory of a read of a 60 MB and of a 200 MB TIFF (goal:
#     the same, under 64 MB);
#   the speed-up of --jobs N over --jobs 1: for reads on CAMERA_SCALE_FILES
#     (default 2000) camera JPEGs whose scans are holes (a read never looks
#     at them, and 2000 real ones would take 24 GB), for writes on the real
#     JPEGs, where the disk's bandwidth is the limit.
#
#   bench/camera_compare.sh [path/to/concord] [work directory]
#
# CAMERA_JPEG, CAMERA_TIFF, CAMERA_DNG set the number of files of each kind
# (default 100, 10, 10). The work directory (default: a new one under
# /var/tmp) needs about 3 GB.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
concord=${1:-$root/build/default/host/tool/concord}
bare=${BARE_EXIV2:-$(dirname "$concord")/../../bench/bare_exiv2}
runs=${CAMERA_RUNS:-3}
[ -x "$concord" ] || { echo "camera_compare: no concord binary at $concord" >&2; exit 1; }
command -v exiftool >/dev/null || { echo "camera_compare: exiftool is not installed" >&2; exit 1; }
command -v python3 >/dev/null || { echo "camera_compare: python3 is needed for the corpus" >&2; exit 1; }

if [ -n "${2:-}" ]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d /var/tmp/concord-camera.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi

# A build tree's binaries carry their debug information, and a cold read
# pulls much of it from the disk with the code (16 MB for the command and
# 6 MB for the library, against 1.4 MB of code): the runs use the command as
# `make install` installs it, stripped.
build_dir=$(cd "$(dirname "$concord")/../.." && pwd)
if [ -f "$build_dir/CMakeCache.txt" ]; then
  cmake --install "$build_dir" --prefix "$work/installed" --strip >/dev/null
  concord=$work/installed/bin/concord
fi

python3 "$root/bench/make_camera_corpus.py" "$work/pristine" --jpeg "${CAMERA_JPEG:-100}" \
  --tiff "${CAMERA_TIFF:-10}" --dng "${CAMERA_DNG:-10}" >/dev/null

can_drop=0
if [ "$(id -u)" -eq 0 ] && [ -w /proc/sys/vm/drop_caches ]; then can_drop=1; fi
drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }

timing_name=camera_compare
# shellcheck source=bench/timing.sh
source "$root/bench/timing.sh"

verdict() {  # value goal ">=" or "<="
  awk -v v="$1" -v g="$2" -v op="$3" 'BEGIN {
    ok = (op == ">=") ? (v >= g) : (v <= g); print ok ? "ok" : "MISS" }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

fresh_copy() {
  rm -rf "$work/live"
  mkdir -p "$work/live"
  cp -r "$work/pristine/$kind" "$work/live/"
  sync
}

mwg_tags=(-Copyright -Creator -Description -Keywords -DateTimeOriginal -CreateDate -ModifyDate
          -Orientation -Rating -City -State -Country -Location -GPSPosition)
text="(c) 2024 Camera Bench"
jobs=$(nproc)

printf '\nconcord on camera-size files, one job, fastest of %d runs\n' "$runs"
for kind in jpeg tiff dng; do
  [ -d "$work/pristine/$kind" ] || continue
  files=("$work/pristine/$kind"/*)
  count=${#files[@]}
  size=$(du -sb "$work/pristine/$kind" | cut -f1)
  printf '\n%s: %d files, %d MB\n' "$kind" "$count" $((size / 1000000))

  # Reads of a few TIFFs, warm or cold, are decided by the processes'
  # start: they are timed on CAMERA_READ_FILES (default 100) copies whose
  # image data are holes (a read never looks at it), the same files to every
  # reader.
  read_files=("${files[@]}")
  if [ "$kind" != jpeg ]; then
    sparse_dir=$work/sparse/$kind
    rm -rf "$sparse_dir"
    mkdir -p "$sparse_dir"
    image_bytes=60000000
    [ "$kind" = dng ] && image_bytes=24000000
    python3 "$root/tests/data/camera_files.py" "$kind" "$sparse_dir/img_00001.$kind" \
      --image-bytes "$image_bytes" --sparse >/dev/null
    for i in $(seq 2 "${CAMERA_READ_FILES:-100}"); do
      cp --sparse=always "$sparse_dir/img_00001.$kind" "$sparse_dir/$(printf 'img_%05d' "$i").$kind"
    done
    read_files=("$sparse_dir"/*)
  fi
  # Warm reads are short: more runs keep a busy machine's noise out.
  concord_read=("$concord" read --json --jobs 1 "${read_files[@]}")
  exiftool_read=(exiftool -use MWG -j "${mwg_tags[@]}" "${read_files[@]}")
  bare_read=("$bare" "${read_files[@]}")
  read -r read_concord read_exiftool read_bare < <(runs=$((runs * 3)) race - concord_read \
    exiftool_read bare_read)
  speed=$(ratio "$read_exiftool" "$read_concord")
  against_bare=$(ratio "$read_concord" "$read_bare")
  printf '  read, warm (%d files):  concord %6.3fs  exiftool %6.3fs  exiv2 alone %6.3fs   %6.1fx exiftool (goal >= 20 %s)   %.2fx exiv2 (goal <= 1.3 %s)\n' \
    "${#read_files[@]}" "$read_concord" "$read_exiftool" "$read_bare" "$speed" \
    "$(verdict "$speed" 20 '>=')" "$against_bare" "$(verdict "$against_bare" 1.3 '<=')"
  if [ "$can_drop" -eq 1 ]; then
    concord_cold=("$concord" read --json --jobs 1 "${read_files[@]}")
    exiftool_cold=(exiftool -use MWG -j "${mwg_tags[@]}" "${read_files[@]}")
    bare_cold=("$bare" "${read_files[@]}")
    read -r cold_concord cold_exiftool cold_bare < <(race drop_caches concord_cold exiftool_cold \
      bare_cold)
    drop_caches
    read_kb=$( { /usr/bin/time -f '%I' "$concord" read --json --jobs 1 "${read_files[@]}" >/dev/null; } 2>&1 | tail -1)
    speed=$(ratio "$cold_exiftool" "$cold_concord")
    against_bare=$(ratio "$cold_concord" "$cold_bare")
    printf '  read, cold (%d files):  concord %6.3fs  exiftool %6.3fs  exiv2 alone %6.3fs   %6.1fx exiftool (goal >= 5 %s)    %.2fx exiv2 (goal <= 1.3 %s)   %d KB read from disk\n' \
      "${#read_files[@]}" "$cold_concord" "$cold_exiftool" "$cold_bare" "$speed" "$(verdict "$speed" 5 '>=')" \
      "$against_bare" "$(verdict "$against_bare" 1.3 '<=')" $((read_kb / 2))
  else
    printf '  read, cold:  skipped (dropping the page cache needs root)\n'
  fi
  [ "$kind" = jpeg ] || rm -rf "$work/sparse"

  fresh_copy
  live=("$work/live/$kind"/*)
  concord_write=("$concord" write --jobs 1 "Copyright=$text" "${live[@]}")
  exiftool_write=(exiftool -use MWG "-Copyright=$text" -overwrite_original "${live[@]}")
  read -r write_concord write_exiftool < <(race fresh_copy concord_write exiftool_write)
  cat "${files[@]}" >/dev/null
  write_dd=$(fastest - sh -c 'cat "$@" | dd of="'"$work"'/dd.out" bs=1M conv=fdatasync status=none' \
    sh "${files[@]}")
  rm -f "$work/dd.out"
  [ "$kind" = jpeg ] && write_dd_jpeg=$write_dd
  speed=$(ratio "$write_exiftool" "$write_concord")
  against_dd=$(ratio "$write_concord" "$write_dd")
  printf '  write:       concord %6.3fs  exiftool %6.3fs  dd %6.3fs            %6.1fx exiftool (goal >= 3 %s)    %.2fx dd (goal <= 2 %s)\n' \
    "$write_concord" "$write_exiftool" "$write_dd" "$speed" "$(verdict "$speed" 3 '>=')" \
    "$against_dd" "$(verdict "$against_dd" 2 '<=')"
done

# How --jobs scales: reads until the processors run out, writes until the
# disk's bandwidth does.
job_counts=()
for n in 1 2 4 8 16 32 64; do [ "$n" -lt "$jobs" ] && job_counts+=("$n"); done
job_counts+=("$jobs")
scale_files=${CAMERA_SCALE_FILES:-2000}
mkdir -p "$work/scale"
python3 "$root/tests/data/camera_files.py" jpeg "$work/scale/img_00001.jpg" --sparse >/dev/null
for i in $(seq 2 "$scale_files"); do
  cp --sparse=always "$work/scale/img_00001.jpg" "$work/scale/$(printf 'img_%05d.jpg' "$i")"
done
printf '\n--jobs N, read of %d camera JPEGs (warm):' "$scale_files"
one=""
for n in "${job_counts[@]}"; do
  took=$(fastest - "$concord" read --json --jobs "$n" "$work/scale")
  one=${one:-$took}
  printf '  %d: %.2fx' "$n" "$(ratio "$one" "$took")"
done
rm -rf "$work/scale"
if [ -d "$work/pristine/jpeg" ]; then
  kind=jpeg
  size=$(du -sb "$work/pristine/jpeg" | cut -f1)
  printf '\n--jobs N, write of the %d MB of camera JPEGs, MB/s:' $((size / 1000000))
  for n in "${job_counts[@]}"; do
    [ "$n" -le 16 ] || continue
    took=$(fastest fresh_copy "$concord" write --jobs "$n" "Copyright=$text" "$work/live/jpeg")
    printf '  %d: %.0f' "$n" "$(awk -v b="$size" -v s="$took" 'BEGIN { print b / s / 1e6 }')"
  done
  printf '   (dd alone: %.0f MB/s)\n' "$(awk -v b="$size" -v s="$write_dd_jpeg" 'BEGIN { print b / s / 1e6 }')"
fi

# Peak memory of a read: the same whatever the image's size.
if [ -x /usr/bin/time ]; then
  python3 "$root/tests/data/camera_files.py" tiff "$work/t60.tif" --image-bytes 60000000 >/dev/null
  python3 "$root/tests/data/camera_files.py" tiff "$work/t200.tif" --image-bytes 200000000 \
    --sparse >/dev/null
  rss() { { /usr/bin/time -f '%M' "$concord" "$@" >/dev/null; } 2>&1 | tail -1; }
  r60=$(rss read --json "$work/t60.tif")
  r200=$(rss read --json "$work/t200.tif")
  w200=$(rss write Copyright=x "$work/t200.tif")
  printf '\npeak resident memory: read of a 60 MB TIFF %d KB, of a 200 MB TIFF %d KB (goal < 64 MB %s), write of it %d KB\n' \
    "$r60" "$r200" "$(verdict "$r200" 65536 '<=')" "$w200"
  rm -f "$work/t60.tif" "$work/t200.tif"
fi
