// Processor time of the network run (rates, Gear steps, baryon checks) on
// the history and weak-rate tables of the default parameters.
#include <benchmark/benchmark.h>

#include "run/bb_nucleo_gear.hpp"
#include "run/bbn_api.hpp"
#include "run/session.hpp"

namespace {

void BM_network_run(benchmark::State& state) {
    bbn::io::NullConsole quiet;
    bbn::Session s(quiet);
    double eta10 = 0.0;
    const bbn::RunParams p = bbn::run_params_of(bbn::default_parameters(), eta10);
    bbn::Abund y{};
    bbn::run_pipeline(s, p, y);  // the tables, once
    bbn::Workspace& w = s.workspace();
    for (auto _ : state) {
        bbn::set_bbn_y(y, w.gprotd);
        bbn::NetworkSystem sys(w.gprotd, w.cpenltab, w.rate_logs, w.par.g_control, w.gnurate, quiet, s.monitor(),
                               s.rate_sources_printed);
        bbn::GearState<bbn::n_nuc> gs{};
        const bbn::NetworkRunStats st =
            bbn::bb_nucleo_gear(y, sys, gs, w.newton, w.par.g_control, bbn::NetworkOutput{nullptr, nullptr, nullptr});
        benchmark::DoNotOptimize(y(6));
        state.counters["steps"] = st.steps;
    }
}
BENCHMARK(BM_network_run)->Unit(benchmark::kMillisecond);

}  // namespace
