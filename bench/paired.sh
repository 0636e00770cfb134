#!/usr/bin/env bash
# Paired whole-program figures: the same command from two builds, run in
# turn (A B A B ...) after one warm-up each, so that a drift of the
# machine's speed falls on both; prints the median wall and processor time
# (user + system) of each and the median of the ratios A/B pair by pair.
#
#   bench/paired.sh [-n RUNS] [-c CPU] BUILD_A BUILD_B PROGRAM [ARG ...]
#
# -c pins both to one processor (taskset); the programs run in a scratch
# folder (single_run writes its evolution files there).
set -euo pipefail
runs=21
cpu=""
while getopts "n:c:" o; do
  case $o in
    n) runs=$OPTARG ;;
    c) cpu=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-c CPU] BUILD_A BUILD_B PROGRAM [ARG ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 3 ] || { echo "usage: $0 [-n RUNS] [-c CPU] BUILD_A BUILD_B PROGRAM [ARG ...]" >&2; exit 2; }
a=$(cd "$1" && pwd); b=$(cd "$2" && pwd); prog=$3; shift 3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")
args=("$@")
# One run of build's program: "wall processor" in seconds, to the
# millisecond (bash's own clock: /usr/bin/time counts hundredths only).
run() {
  local build=$1 t
  t=$( { TIMEFORMAT='%3R %3U %3S'; time ( cd "$tmp" && "${pin[@]}" "$build/$prog" "${args[@]}" > /dev/null 2> /dev/null ) ; } 2>&1 ) || true
  echo "$t" | awk '{ printf "%s %.3f\n", $1, $2 + $3 }'
}
run "$a" > /dev/null; run "$b" > /dev/null
: > "$tmp/pairs"
for ((i = 0; i < runs; i++)); do
  read -r wa ca < <(run "$a")
  read -r wb cb < <(run "$b")
  echo "$wa $ca $wb $cb" >> "$tmp/pairs"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$1" '{ print $c }' "$tmp/pairs" | median; }
ratio() { awk -v x="$1" -v y="$2" '$y > 0 { printf "%.4f\n", $x / $y }' "$tmp/pairs" | median; }
echo "$prog $*${cpu:+ (pinned to cpu $cpu)}, $runs pairs"
echo "A $a: wall $(col 1) s, processor $(col 2) s (medians)"
echo "B $b: wall $(col 3) s, processor $(col 4) s (medians)"
echo "A/B: wall $(ratio 1 3), processor $(ratio 2 4) (medians of the pair ratios)"
