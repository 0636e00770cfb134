// Processor time of the network run (rates, Gear steps, baryon checks) on
// the history and weak-rate tables of the default parameters.
#include <benchmark/benchmark.h>

#include "network/bb_nucleo_gear.hpp"
#include "network/nuclides.hpp"
#include "params/params.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"
#include "weak/pen_rad.hpp"

namespace {

void BM_network_run(benchmark::State& state) {
    bbn::initialize_bbn();
    bbn::g_cosmo.omega_b_h2 = bbn::c_obh2() * bbn::g_cosmo.omega_b_h2;
    bbn::set_thermo();
    bbn::cosmic_history();
    bbn::pen_rad();
    for (auto _ : state) {
        bbn::Abund y{};
        bbn::set_bbn_y(y);
        bbn::bb_nucleo_gear(y);
        benchmark::DoNotOptimize(y(6));
    }
}
BENCHMARK(BM_network_run)->Unit(benchmark::kMillisecond);

}  // namespace
