#!/usr/bin/env bash
# Whole-program figures: processor time (user + system, millisecond
# resolution) of single_run and eta_scan, median and best of five runs
# each, and the peak memory (maximum resident set) of one more run.
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for prog in single_run eta_scan; do
  [ -x "$build/$prog" ] || { echo "whole_program.sh: $build/$prog not built" >&2; exit 1; }
  times=()
  for i in 1 2 3 4 5; do
    # bash's time keyword reports the child's processor time to the millisecond.
    t=$( { TIMEFORMAT='%3U %3S'; time (cd "$tmp" && "$build/$prog" > /dev/null); } 2>&1 )
    times+=("$(awk -v t="$t" 'BEGIN { split(t, a, " "); printf "%.3f", a[1] + a[2] }')")
  done
  ( cd "$tmp" && /usr/bin/time -f '%M' -o "$tmp/mem" "$build/$prog" > /dev/null )
  mem=$(tail -n 1 "$tmp/mem")
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  best=$(echo "$sorted" | head -n 1)
  median=$(echo "$sorted" | sed -n 3p)
  printf '%-10s processor time: median %s s, best %s s; peak memory %s kB\n' "$prog" "$median" "$best" "$mem"
done
