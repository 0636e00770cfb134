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

void BM_pen_rad_fused(benchmark::State& state) {
    default_history();
    for (auto _ : state) {
        bbn::pen_rad();
        benchmark::DoNotOptimize(bbn::cpenltab.pen_ln_pn(1));
    }
}
BENCHMARK(BM_pen_rad_fused)->Unit(benchmark::kMillisecond);

void BM_pen_rad_separate(benchmark::State& state) {
    default_history();
    static bbn::Cpenrate rates;
    for (auto _ : state) {
        bbn::testing::pen_rad_reference(rates);
        benchmark::DoNotOptimize(rates.pen_rate_pn(1));
    }
}
BENCHMARK(BM_pen_rad_separate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
