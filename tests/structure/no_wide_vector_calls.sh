#!/bin/sh
# No binary given holds an out-of-line function that takes or returns a
# four-lane vector of doubles. Code compiled for AVX passes such a vector in
# a 256-bit register, code compiled without it in memory: a copy of one of
# the inline four-lane functions left out of line (as a build that inlines
# less may leave it) would be called from the AVX code by the one convention
# and read its arguments by the other. Every such function is to be inlined.
# Usage: no_wide_vector_calls.sh FILE...
command -v nm >/dev/null 2>&1 || { echo "nm is not installed: the check was NOT made"; exit 77; }
status=0
for f in "$@"; do
    defined=$(nm -C --defined-only "$f" 2>/dev/null)
    if [ -z "$defined" ]; then
        echo "$f: nm found no symbols"
        status=1
        continue
    fi
    bad=$(printf '%s\n' "$defined" | grep -F '__vector(4)' | sed 's/^[0-9a-f]* . //' | sort -u)
    if [ -n "$bad" ]; then
        echo "$f holds out-of-line four-lane functions:"
        printf '  %s\n' "$bad"
        status=1
    else
        echo "$f: no out-of-line four-lane function"
    fi
done
exit $status
