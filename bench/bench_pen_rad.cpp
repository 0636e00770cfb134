// Processor time of the weak-rate tabulation on the default history: the
// fused tabulation (pen_rad) against one quadrature per integral with the
// single-value integrands.
#include <benchmark/benchmark.h>

#include "params/params.hpp"
#include "tests/weak/pen_rad_reference.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"
#include "weak/pen_rad.hpp"

namespace {

void default_history() {
    static bool done = false;
    if (done) return;
    bbn::initialize_bbn();
    bbn::set_thermo();
    bbn::cosmic_history();
    done = true;
}

// pen_rad reuses its tables when called again with the same inputs; a
// lifetime that changes from call to call makes every call compute them.
// The momentum factors of the rows that integrate over [0, 20] are kept
// from call to call, so this is the cost of a call after the first, which
// computes them once (1025 nodes, well under a millisecond).
void BM_pen_rad_fused(benchmark::State& state) {
    default_history();
    int k = 0;
    for (auto _ : state) {
        bbn::g_param.tau_n = 879.5 + 0.1 * (k++ & 1);
        bbn::pen_rad();
        benchmark::DoNotOptimize(bbn::cpenltab.pen_ln_pn(1));
    }
    bbn::g_param.tau_n = 879.5;
}
BENCHMARK(BM_pen_rad_fused)->Unit(benchmark::kMillisecond);

// A second call with the same history and lifetime (the runs of a scan over
// the baryon density).
void BM_pen_rad_same_inputs(benchmark::State& state) {
    default_history();
    bbn::pen_rad();
    for (auto _ : state) {
        bbn::pen_rad();
        benchmark::DoNotOptimize(bbn::cpenltab.pen_ln_pn(1));
    }
}
BENCHMARK(BM_pen_rad_same_inputs)->Unit(benchmark::kMicrosecond);

void BM_pen_rad_separate(benchmark::State& state) {
    default_history();
    static bbn::Cpenrate rates;
    for (auto _ : state) {
        bbn::reference::pen_rad_reference(rates);
        benchmark::DoNotOptimize(rates.pen_rate_pn(1));
    }
}
BENCHMARK(BM_pen_rad_separate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
