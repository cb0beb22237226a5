#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (ASan + UBSan) and runs each for SECONDS,
# starting from its seed corpus in fuzz/corpus/<name>/. New inputs go to a
# scratch directory, so the committed corpus stays as it is.
#   fuzz/run.sh [SECONDS]
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  seeds="fuzz/corpus/$name"
  mkdir -p "$scratch/$name"
  echo "== fuzz $name for ${seconds}s"
  args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$scratch/$name-")
  if ! "$target" "${args[@]}" "$scratch/$name" $( [ -d "$seeds" ] && echo "$seeds" ) \
      >"$scratch/$name.log" 2>&1; then
    echo "fuzz $name FAILED:"; tail -n 60 "$scratch/$name.log"
    for a in "$scratch/$name-"*; do [ -e "$a" ] && cp "$a" "build/fuzz/" && echo "artifact: build/fuzz/$(basename "$a")"; done
    status=1
  else
    grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$scratch/$name.log" | tail -n 2
  fi
done
exit $status
