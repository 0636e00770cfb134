#!/usr/bin/env bash
# Whole-program figures: wall time and processor time (user + system) of
# single_run, eta_scan and a 1000-point bbn scan, median of five runs each,
# on all cores and on two (taskset -c 0,1), and the peak memory (maximum
# resident set) of one more run.
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
median() { sort -n | sed -n 3p; }
measure() {  # label, then the command
  local label=$1; shift
  local walls=() cpus=()
  for i in 1 2 3 4 5; do
    ( cd "$tmp" && /usr/bin/time -f '%e %U %S' -o "$tmp/t" "$@" > /dev/null 2> /dev/null ) || true
    read -r e u s < <(tail -n 1 "$tmp/t")
    walls+=("$e")
    cpus+=("$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')")
  done
  ( cd "$tmp" && /usr/bin/time -f '%M' -o "$tmp/mem" "$@" > /dev/null 2> /dev/null ) || true
  printf '%-34s wall %s s, processor %s s (medians of 5); peak memory %s kB\n' "$label" \
    "$(printf '%s\n' "${walls[@]}" | median)" "$(printf '%s\n' "${cpus[@]}" | median)" "$(tail -n 1 "$tmp/mem")"
}
command -v /usr/bin/time >/dev/null || { echo "whole_program.sh needs /usr/bin/time (Debian: time)" >&2; exit 1; }
echo "cores: $(nproc)"
for prog in single_run eta_scan bbn; do
  [ -x "$build/$prog" ] || { echo "whole_program.sh: $build/$prog not built" >&2; exit 1; }
done
for pin in "" "taskset -c 0,1"; do
  tag=${pin:+ (2 cores)}
  measure "single_run$tag" $pin "$build/single_run"
  measure "eta_scan$tag" $pin "$build/eta_scan"
  measure "bbn --scan-eta10 1:10:1000$tag" $pin "$build/bbn" --scan-eta10 1:10:1000 --format csv
done
measure "bbn --scan-eta10 1:10:1000 --threads 1" "$build/bbn" --scan-eta10 1:10:1000 --format csv --threads 1
# A sampler's workload: 1000 random points, eta10 in [5, 7], tau_n in
# [875, 885] s, N_nu = 3, one thread; and a fresh single run on one core.
awk 'BEGIN { srand(20261231); print "eta10,N_nu,tau_n_s";
             for (i = 0; i < 1000; i++) printf "%.17g,3,%.17g\n", 5 + 2 * rand(), 875 + 10 * rand() }' > "$tmp/points.csv"
measure "bbn --points (1000 random) --threads 1" "$build/bbn" --points "$tmp/points.csv" --format csv --threads 1
measure "single_run on one core" taskset -c 0 "$build/single_run"
