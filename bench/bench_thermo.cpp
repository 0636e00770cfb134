// Processor time of the two thermal stages of a run.
#include <benchmark/benchmark.h>

#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/io.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"

namespace {

void BM_set_thermo(benchmark::State& state) {
    const bbn::RunParams p = bbn::default_run_params();
    // Both tables are made once, outside the loop, so their zeroing is not timed; every iteration
    // passes the same pair again.
    bbn::Cwredtab t{};
    bbn::Cbbnwk w{};
    for (auto _ : state) {
        bbn::set_thermo(p.g_neutrinos, t, w);
        benchmark::DoNotOptimize(t.tab_lnz(500));
    }
}
BENCHMARK(BM_set_thermo)->Unit(benchmark::kMillisecond);

void BM_cosmic_history(benchmark::State& state) {
    const bbn::RunParams p = bbn::default_run_params();
    bbn::Cwredtab t{};
    bbn::Cbbnwk w{};
    // cosmic_history takes the table filled here, so this call must come first; outside the loop,
    // its cost stays out of the timing.
    bbn::set_thermo(p.g_neutrinos, t, w);
    bbn::io::NullConsole quiet;
    bbn::ErrorMonitor mon(quiet);
    bbn::Gprotd h{};
    for (auto _ : state) {
        bbn::cosmic_history(p, t, h, mon);
        // Handing one entry to DoNotOptimize keeps the compiler from dropping the work as unused.
        benchmark::DoNotOptimize(h.hist_time(1000));
    }
}
BENCHMARK(BM_cosmic_history)->Unit(benchmark::kMillisecond);

}  // namespace
