// Processor time of the two thermal stages of a run.
#include <benchmark/benchmark.h>

#include "params/params.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"

namespace {

// set_thermo keeps its table while n_nu stays the same; a count of neutrino
// species that changes in the last digits from call to call makes every call
// build it.
void BM_set_thermo(benchmark::State& state) {
    bbn::initialize_bbn();
    int k = 0;
    for (auto _ : state) {
        bbn::g_neutrinos.n_nu = 3.0 + 1e-12 * (k++ & 1);
        bbn::set_thermo();
        benchmark::DoNotOptimize(bbn::cwredtab.tab_lnz(500));
    }
    bbn::initialize_bbn();
}
BENCHMARK(BM_set_thermo)->Unit(benchmark::kMillisecond);

void BM_cosmic_history(benchmark::State& state) {
    bbn::initialize_bbn();
    bbn::set_thermo();
    for (auto _ : state) {
        bbn::cosmic_history();
        benchmark::DoNotOptimize(bbn::gprotd.hist_time(1000));
    }
}
BENCHMARK(BM_cosmic_history)->Unit(benchmark::kMillisecond);

}  // namespace
