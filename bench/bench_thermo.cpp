// Processor time of the two thermal stages of a run.
#include <benchmark/benchmark.h>

#include "params/params.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"

namespace {

void BM_set_thermo(benchmark::State& state) {
    bbn::initialize_bbn();
    for (auto _ : state) {
        bbn::set_thermo();
        benchmark::DoNotOptimize(bbn::cwredtab.tab_lnz(500));
    }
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
