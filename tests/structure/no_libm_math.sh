#!/bin/sh
# Every binary given references none of the C library's elementary functions
# whose rounding differs between machines and C libraries (exp, log, pow,
# atanh and their relatives, in every precision): the library computes them
# through its correctly rounded crmath functions only. sqrt stays, since IEEE
# makes it correctly rounded everywhere.
# Usage: no_libm_math.sh FILE...
command -v nm >/dev/null 2>&1 || { echo "nm is not installed: the check was NOT made"; exit 77; }
status=0
for f in "$@"; do
    syms=$(nm -u -D "$f" 2>/dev/null; nm -u "$f" 2>/dev/null)
    if [ -z "$syms" ]; then
        echo "$f: nm found no undefined symbols"
        status=1
        continue
    fi
    bad=$(printf '%s\n' "$syms" | awk '{ n = $NF; sub(/@.*/, "", n); print n }' |
        grep -E '^(__)?(exp|exp2|exp10|expm1|log|log2|log10|log1p|pow|atanh|asinh|acosh|sinh|cosh|tanh|sin|cos|tan|sincos|asin|acos|atan|atan2|cbrt|hypot|erf|erfc|tgamma|lgamma)(f|l|f32|f64|f128)?(_finite)?$' |
        sort -u | tr '\n' ' ')
    if [ -n "$bad" ]; then
        echo "$f uses the C library's $bad"
        status=1
    else
        echo "$f: no elementary function of the C library"
    fi
done
exit $status
