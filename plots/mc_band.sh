#!/bin/bash
# The theory band of the Schramm plot: a Monte Carlo of the rates at eta10
# values across the scan, one csv row per value with the mean and standard
# deviation of each abundance (Yp = 4 y(4He), D/H, 3He/H, 7Li/H).
# Usage: plots/mc_band.sh BBN RATE_SIGMA_FILE DRAWS FROM TO COUNT > MC.csv
# (COUNT values of eta10 evenly spaced in log from FROM to TO).
set -euo pipefail
if [ $# -ne 6 ]; then
    echo "usage: $0 BBN RATE_SIGMA_FILE DRAWS FROM TO COUNT" >&2
    exit 2
fi
bbn=$1
sigma=$2
draws=$3
echo "eta10,Yp_mean,Yp_sd,D_H_mean,D_H_sd,He3_H_mean,He3_H_sd,Li7_H_mean,Li7_H_sd"
for eta10 in $(awk -v a="$4" -v b="$5" -v n="$6" \
        'BEGIN { for (i = 0; i < n; ++i) printf "%.6g\n", a * exp(log(b / a) * i / (n - 1)) }'); do
    # The mean and sd rows of bbn --mc in csv: statistic,Yp,D_H,He3_H,Li7_H.
    "$bbn" --mc "$draws" --rate-sigma "$sigma" --eta10 "$eta10" --format csv --quiet |
        awk -F, -v e="$eta10" '$1 == "mean" { split($0, m, ",") } $1 == "sd" { split($0, s, ",") }
            END { printf "%s,%s,%s,%s,%s,%s,%s,%s,%s\n", e, m[2], s[2], m[3], s[3], m[4], s[4], m[5], s[5] }'
done
