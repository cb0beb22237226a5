#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every benchmark of concord_bench and prints a short table: per
# property the slowest ReadText (with and without a digest to check), the
# slowest WriteText, then Synchronize, MD5 against OpenSSL and parsing, each
# with its goal where there is one. The full results stay in
#   <bench dir>/results.json and <bench dir>/results.txt.
# Then, when the concord tool and bare_exiv2 are built next to it, the tool's
# read against exiv2 alone on the same files, and the tool against ExifTool
# (bench/peer_exiftool.sh).
#   bench/run.sh [path/to/concord_bench] [extra benchmark arguments...]
# BENCH_MIN_TIME (seconds per run, default 0.1) and BENCH_REPETITIONS (runs
# per benchmark, default 3; the table shows the fastest) trade time for
# noise; BENCH_FILES (default 1000) sizes the corpus of the tool runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build/default/bench/concord_bench}
shift $(( $# > 0 ? 1 : 0 ))
out_dir=$(dirname "$bench")
min_time=${BENCH_MIN_TIME:-0.1}
repetitions=${BENCH_REPETITIONS:-3}

"$bench" --benchmark_color=false --benchmark_min_time="$min_time" \
  --benchmark_repetitions="$repetitions" \
  --benchmark_out="$out_dir/results.json" --benchmark_out_format=json "$@" \
  | tee "$out_dir/results.txt" >/dev/null

# Benchmark times in microseconds, whatever unit the console line uses.
awk_us='
function us(value, unit) {
  if (unit == "ns") return value / 1000;
  if (unit == "ms") return value * 1000;
  if (unit == "s") return value * 1000000;
  return value;
}
'

# The fastest run of each benchmark, in the order they ran: on a shared
# machine other work only ever adds time, and one slow run in three would
# otherwise decide a goal. (results.txt keeps every run and the medians.)
awk "$awk_us"'
/ERROR OCCURRED/ { print; next }
$3 ~ /^(ns|us|ms|s)$/ && $1 ~ /\// && $1 !~ /_(mean|median|stddev|cv)$/ {
  t = us($2, $3);
  if (!($1 in best)) { names[++count] = $1; best[$1] = t; line[$1] = $0 }
  else if (t < best[$1]) { best[$1] = t; line[$1] = $0 }
}
END { for (i = 1; i <= count; i++) print line[names[i]] }' "$out_dir/results.txt" >"$out_dir/fastest.txt"

# Console lines: name, time, unit, cpu time, unit, iterations, then
# counters as key=value and an optional label.
awk "$awk_us"'
function counter(key,    i, kv) {
  for (i = 7; i <= NF; i++) {
    split($i, kv, "=");
    if (kv[1] == key) return kv[2];
  }
  return "";
}
function worse(table, key, value, form) {
  if (!(key in table) || value > table[key]) { table[key] = value; table[key "@"] = form; }
}
function mbps(text) {  # "542.7M/s" -> 542.7, "1.2G/s" -> 1200
  if (text ~ /G\/s$/) return substr(text, 1, length(text) - 3) * 1000;
  if (text ~ /M\/s$/) return substr(text, 1, length(text) - 3) + 0;
  if (text ~ /k\/s$/) return substr(text, 1, length(text) - 3) / 1000;
  return text + 0;
}
/ERROR OCCURRED/ { errors[++error_count] = $0; next }
$3 ~ /^(ns|us|ms|s)$/ && $1 ~ /\// {
  name = $1;
  n = split(name, part, "/");
  t = us($2, $3);
  family = part[1];
  store = (part[n] == "test_store") ? "test" : "lean";
  if (family == "ReadText") {
    property = part[2]; form = part[3]; digest = part[4];
    if (!(property in seen)) { seen[property] = 1; order[++properties] = property; }
    worse(read, property SUBSEP digest SUBSEP store, t, form);
    if (store == "lean" && counter("digests/op") + 0 > 0) digested[property] = 1;
  } else if (family == "WriteText") {
    property = part[2]; form = part[3];
    worse(write, property SUBSEP store, t, form);
  } else if (family == "Synchronize") {
    sync[part[3] SUBSEP store] = t;
  } else if (family == "Md5") {
    md5[part[2] SUBSEP part[3]] = mbps(counter("bytes_per_second"));
    if (part[2] == "library") ratio[part[3]] = counter("vs_openssl");
  } else if (family ~ /^ParseInto/) {
    if (!(part[2] in parse) || t > parse[part[2]]) parse[part[2]] = t;
    allocs[part[2]] = counter("allocs/parse");
  } else if (family == "StoreOnly") {
    store_only = t;
  }
}
END {
  verdict_fail = 0;
  printf "\nReadText and WriteText per property, microseconds (slowest form, fastest of %d runs;\n", runs;
  printf "lean host store, test store in brackets). Goals: read with a 1 KiB digest < 10, without < 2.\n\n";
  printf "%-17s %-24s %-24s %-18s\n", "property", "read, digest checked", "read, no digest", "write";
  for (i = 1; i <= properties; i++) {
    p = order[i];
    d = read[p SUBSEP "digest" SUBSEP "lean"]; nd = read[p SUBSEP "no_digest" SUBSEP "lean"];
    w = write[p SUBSEP "lean"];
    mark_d = (p in digested) ? (d < 10 ? " ok" : " MISS") : "   ";
    mark_n = nd < 2 ? " ok" : " MISS";
    if (mark_d == " MISS" || mark_n == " MISS") verdict_fail = 1;
    printf "%-17s %6.2f [%6.2f]%s      %6.2f [%6.2f]%s      %6.2f [%6.2f]\n", p,
      d, read[p SUBSEP "digest" SUBSEP "test"], mark_d,
      nd, read[p SUBSEP "no_digest" SUBSEP "test"], mark_n,
      w, write[p SUBSEP "test"];
  }
  printf "(no mark in the digest column: the property has no IPTC form, nothing is digested;\n";
  printf " orientation and location_created are left to the host by design)\n";
  printf "\nSynchronize, mode 1, microseconds: digest refreshed %.2f [%.2f], digest kept %.2f [%.2f]\n",
    sync["digest_refreshed" SUBSEP "lean"], sync["digest_refreshed" SUBSEP "test"],
    sync["digest_kept" SUBSEP "lean"], sync["digest_kept" SUBSEP "test"];
  if (store_only != "") printf "Test store alone, the five gets of a three-form read: %.2f us\n", store_only;
  printf "\nMD5, MB/s        library   OpenSSL   ratio   goal\n";
  for (size in ratio) {
    goal = (size == "65536") ? (ratio[size] >= 0.8 ? ">= 0.8 ok" : ">= 0.8 MISS") : "";
    if (goal ~ /MISS/) verdict_fail = 1;
    printf "  %-13s %8.1f  %8.1f   %5.2f   %s\n", size " bytes", md5["library" SUBSEP size],
      md5["openssl" SUBSEP size], ratio[size], goal;
  }
  printf "\nQuery parse of the worked paths, ns and heap allocations per parse:\n";
  for (name in parse) printf "  %-24s %7.0f ns  %s allocs\n", name, parse[name] * 1000, allocs[name];
  for (i = 1; i <= error_count; i++) { printf "benchmark error: %s\n", errors[i]; verdict_fail = 1; }
  printf "\n%s\n", verdict_fail ? "Some goals of the library are missed (MISS above)." \
                                 : "The goals of the library are all met.";
}' runs="$repetitions" "$out_dir/fastest.txt"

# --- the tool against exiv2 alone ---------------------------------------------
build_dir=$(cd "$out_dir/.." && pwd)
tool=$build_dir/host/tool/concord
bare=$out_dir/bare_exiv2
if [ -x "$tool" ] && [ -x "$bare" ]; then
  files=${BENCH_FILES:-1000}
  corpus=$(mktemp -d)
  trap 'rm -rf "$corpus"' EXIT
  for i in $(seq 1 "$files"); do cp "$root/examples/sample.jpg" "$corpus/$(printf 'img_%05d.jpg' "$i")"; done
  # The fastest of three runs of each, in seconds.
  fastest() {
    local best="" start end took
    for _ in 1 2 3; do
      start=$(date +%s.%N)
      "$@" >/dev/null 2>&1 || { echo "bench: '$*' failed" >&2; return 1; }
      end=$(date +%s.%N)
      took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
      best=$(awk -v a="$best" -v b="$took" 'BEGIN { print (a == "" || b < a) ? b : a }')
    done
    echo "$best"
  }
  tool_s=$(fastest "$tool" read --json --jobs 1 "$corpus")
  bare_s=$(fastest "$bare" "$corpus")
  awk -v n="$files" -v t="$tool_s" -v b="$bare_s" 'BEGIN {
    ratio = t / b;
    printf "\nconcord read against exiv2 alone, %d copies of examples/sample.jpg, one job:\n", n;
    printf "  concord read --json   %8.0f files/s  (%.3f s)\n", n / t, t;
    printf "  bare_exiv2            %8.0f files/s  (%.3f s)\n", n / b, b;
    printf "  time ratio            %8.2f          goal <= 1.3 %s\n", ratio, ratio <= 1.3 ? "ok" : "MISS";
  }'
  if [ -x "$root/bench/peer_exiftool.sh" ] && command -v exiftool >/dev/null; then
    printf "\nconcord against ExifTool (bench/peer_exiftool.sh):\n"
    "$root/bench/peer_exiftool.sh" "$tool" || true
  fi
else
  printf "\n(no concord tool or bare_exiv2 in %s: the tool comparisons are skipped)\n" "$build_dir"
fi

# The files library and the Python package on threads, when they are built
# beside the benchmarks.
if [ -x "$build_dir/bench/files_bench" ]; then
  printf "\nlibconcord-files on threads (bench/files_bench):\n"
  "$build_dir/bench/files_bench" --benchmark_color=false --benchmark_min_time="$min_time" \
    | grep '^BM_' || true
fi
if [ -x "$build_dir/bench/thread_scaling_bench" ]; then
  printf "\nlibconcord-files, each thread on files of its own (bench/thread_scaling_bench):\n"
  "$build_dir/bench/thread_scaling_bench" --benchmark_color=false | sed -n '/files a second/,$p' || true
fi
if [ -x "$build_dir/bench/write_floor_bench" ]; then
  printf "\nconcord write beside the durable floor (bench/write_floor_bench):\n"
  "$build_dir/bench/write_floor_bench" --benchmark_color=false | grep '^BM_' || true
fi
if [ -f "$build_dir/python/concord/__init__.py" ] && [ -x /usr/bin/python3 ]; then
  printf "\nThe Python package on threads (bench/python_threads.py):\n"
  PYTHONPATH="$build_dir/python" /usr/bin/python3 "$root/bench/python_threads.py" || true
fi
