#!/usr/bin/env bash
# Rewrites the expected files of the regression test from the programs as they
# are now. Only for a deliberate change of the results: say why in the commit.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
exp=$top/tests/run/app/expected
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$exp" "$tmp/s" "$tmp/e"
(cd "$tmp/s" && "$build/single_run" > stdout)
(cd "$tmp/e" && "$build/eta_scan" > stdout)
# The processor time of the network run (columns 25-36 of the results line) varies.
awk 'masknext { $0 = substr($0, 1, 24) "  [cpu time]" substr($0, 37); masknext = 0 }
     /^     P1          P2          P3         Yp/ { masknext = 1 } { print }' "$tmp/s/stdout" > "$exp/single_run.stdout"
cp "$tmp/s/mfrac00.dat" "$tmp/s/mfrac01.dat" "$exp/"
cp "$tmp/e/stdout" "$exp/eta_scan.stdout"
cp "$tmp/e/bbn_heli.dat" "$exp/"
echo "expected files written to $exp"
