#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang and runs each for a bounded time.
#
#   bash fuzz/run_smoke.sh BUILD_DIR [SECONDS]
#
# SECONDS is the time per target (default 8: the four take about 40 s, as
# make test runs them); give 600 or more for a long search by hand. FUZZ_TARGETS="bbn_cli points" picks targets, FUZZ_CXX the compiler
# (default clang++), JOBS the build jobs (default 4).
#
# Each target runs on a working copy of its seeds in BUILD_DIR/fuzz-work/, so
# the corpus in the source tree is never changed; inputs that fail go to
# BUILD_DIR/fuzz-artifacts/ and the log of each run to BUILD_DIR/fuzz-logs/.
# Exit status: 0 when every target ran clean, or when clang++ with libFuzzer
# is not there (a message says the targets were skipped); 1 when a target
# crashed, hung (more than 5 s on one input), leaked, ran out of memory or
# broke one of its checks; 2 for a bad call or a failed build.
set -u

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
fi
build="$1"
seconds="${2:-8}"
case "$seconds" in
    '' | *[!0-9]* | 0) echo "$0: SECONDS must be a positive integer, got '$seconds'" >&2; exit 2 ;;
esac
cxx="${FUZZ_CXX:-clang++}"
jobs="${JOBS:-4}"
targets="${FUZZ_TARGETS:-bbn_cli rate_sigma points rate_curve}"

mkdir -p "$build" || exit 2
build="$(cd "$build" && pwd)"

# libFuzzer present and working: a trivial target must build and run.
probe="$build/fuzz-probe"
mkdir -p "$probe"
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' > "$probe/probe.cpp"
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "fuzz: skipped, no $cxx (Debian: apt-get install clang libclang-rt-dev)"
    exit 0
fi
if ! "$cxx" -std=c++20 -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
        >"$probe/build.log" 2>&1 || ! "$probe/probe" -runs=1 >>"$probe/build.log" 2>&1; then
    echo "fuzz: skipped, $cxx cannot build a libFuzzer target (Debian: apt-get install libclang-rt-dev); see $probe/build.log"
    exit 0
fi

start=$(date +%s)
if ! cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >"$build/fuzz-configure.log" 2>&1; then
    cat "$build/fuzz-configure.log" >&2
    echo "fuzz: configuring $build failed" >&2
    exit 2
fi
if ! cmake --build "$build" -j "$jobs" >"$build/fuzz-build.log" 2>&1; then
    tail -n 40 "$build/fuzz-build.log" >&2
    echo "fuzz: building the targets failed (log: $build/fuzz-build.log)" >&2
    exit 2
fi
built=$(date +%s)

failed=0
for t in $targets; do
    exe="$build/fuzz_$t"
    if [ ! -x "$exe" ] || [ ! -d "$here/corpus/$t" ]; then
        echo "fuzz: no target or no seeds for '$t'" >&2
        exit 2
    fi
    work="$build/fuzz-work/$t"
    artifacts="$build/fuzz-artifacts/$t"
    log="$build/fuzz-logs/$t.log"
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    # The seeds join what earlier runs found.
    cp -R -p "$here/corpus/$t/." "$work/"
    dict=()
    [ -f "$here/$t.dict" ] && dict=(-dict="$here/$t.dict")
    "$exe" "${dict[@]}" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 "$work" >"$log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ $rc -eq 0 ]; then
        echo "fuzz: $t clean, ${runs:-?} inputs in ${seconds} s"
    else
        failed=1
        echo "fuzz: $t FAILED (status $rc); input kept in $artifacts/, log $log" >&2
        grep -E -A 3 'fuzz check failed|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error|SUMMARY' "$log" \
            | head -n 20 >&2
    fi
done
end=$(date +%s)
echo "fuzz: build $((built - start)) s, runs $((end - built)) s"
exit $failed
