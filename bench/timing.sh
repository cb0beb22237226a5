# SPDX-License-Identifier: MIT
# Timing for the comparison scripts, which source this file after setting
# timing_name (the script's name, for messages), work (a scratch directory)
# and runs (how many runs each result takes the fastest of: a shared
# machine only ever adds time).

# Seconds of one run of the command, its output thrown away; a failing
# command ends the script with its error output, since every command timed
# is expected to succeed.
seconds_once() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>"$work/stderr" || {
    echo "$timing_name: '$*' failed:" >&2
    head -20 "$work/stderr" >&2
    exit 1
  }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

# The fastest of the runs; prepare (or "-") runs before each one.
fastest() {
  local prepare=$1 best="" took
  shift
  for _ in $(seq 1 "$runs"); do
    [ "$prepare" = "-" ] || "$prepare"
    took=$(seconds_once "$@")
    best=$(awk -v a="$best" -v b="$took" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$best"
}

# The fastest run of each of several commands, which take turns, so that a
# busy moment of a shared machine slows them alike: each argument after
# prepare (or "-", run before every run) names an array holding a command;
# prints their fastest seconds, in order.
race() {
  # Names of their own: prepare functions set plain ones (i) as they like.
  local _prepare=$1 _round _slot _name _took
  shift
  local -a _best=()
  for _round in $(seq 1 "$runs"); do
    _slot=0
    for _name in "$@"; do
      local -n _command=$_name
      [ "$_prepare" = "-" ] || "$_prepare"
      _took=$(seconds_once "${_command[@]}")
      _best[_slot]=$(awk -v a="${_best[_slot]:-}" -v b="$_took" \
        'BEGIN { print (a == "" || b < a) ? b : a }')
      unset -n _command
      _slot=$((_slot + 1))
    done
  done
  echo "${_best[@]}"
}
