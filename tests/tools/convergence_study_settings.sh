#!/bin/sh
# The study tool refuses a malformed setting before it runs anything (status
# 2 and one line naming it), and runs well-formed ones, with and without the
# corrector of the backward differentiation formulas, the restart and a
# tolerance of the corrector's own.
exe=$1
fail=0
for bad in hgih 1e-13/x 1e-13/1e-7/bdf/bdf /bdf 1e-13/ 0 -1e-13 1e-13/1e-7/foo nan 1e-13//1e-7 \
    1e-13/c 1e-13/cx 1e-13/c0 1e-13/restart/restart 1e-13/c1e-13/c1e-13; do
    out=$("$exe" --points 3 879.5 1e-8 6 reference "$bad" 2>&1 >/dev/null)
    st=$?
    if [ "$st" -ne 2 ]; then
        echo "setting '$bad': status $st, expected 2"
        fail=1
    fi
    case "$out" in
        "convergence_study: not a setting: $bad "*) ;;
        *) echo "setting '$bad': message '$out'"; fail=1 ;;
    esac
done
out=$("$exe" --threads 3 --points 3 879.5 1e-8 6 reference 1e-7/1e-8/bdf 1e-7/1e-8/restart/c1e-7/bdf 2>&1) || {
    echo "well-formed settings failed: $out"
    fail=1
}
echo "$out" | grep -q '^| 6 | reference | ' || { echo "no row of the reference: $out"; fail=1; }
echo "$out" | grep -q '^| 6 | 1e-7/1e-8/bdf | ' || { echo "no row of 1e-7/1e-8/bdf: $out"; fail=1; }
echo "$out" | grep -q '^| 6 | 1e-7/1e-8/restart/c1e-7/bdf | ' || { echo "no row of the restart: $out"; fail=1; }
exit $fail
