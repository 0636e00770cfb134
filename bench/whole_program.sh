#!/usr/bin/env bash
# Whole-program figures: processor time (user + system) and peak memory of
# single_run and eta_scan, median and best of five runs each.
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for prog in single_run eta_scan; do
  times=()
  mem=0
  for i in 1 2 3 4 5; do
    ( cd "$tmp" && /usr/bin/time -f '%U %S %M' -o "$tmp/t" "$build/$prog" > /dev/null )
    read -r u s m < "$tmp/t"
    times+=("$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.3f", u + s }')")
    [ "$m" -gt "$mem" ] && mem=$m
  done
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  best=$(echo "$sorted" | head -n 1)
  median=$(echo "$sorted" | sed -n 3p)
  printf '%-10s processor time: median %s s, best %s s; peak memory %s kB\n' "$prog" "$median" "$best" "$mem"
done
