// Processor time of the network run (rates, Gear steps, baryon checks) on
// the history and weak-rate tables of the default parameters, at the
// reference tolerance and at the high accuracy setting; the counter
// per_step is the time per accepted step.
#include <benchmark/benchmark.h>

#include "run/pipeline/bb_nucleo_gear.hpp"
#include "run/api/bbn_api.hpp"
#include "run/pipeline/session.hpp"

namespace {

// The network run at the defaults with the integrator settings of accuracy.
void network_run(benchmark::State& state, bbn::Accuracy accuracy) {
    bbn::io::NullConsole quiet;
    bbn::Session s(quiet);
    double eta10 = 0.0;
    bbn::BbnParameters par = bbn::default_parameters();
    par.accuracy = accuracy;
    const bbn::RunParams p = bbn::run_params_of(par, eta10);
    bbn::Abund y{};
    bbn::run_pipeline(s, p, y);  // the tables, once
    bbn::Workspace& w = s.workspace();
    std::int64_t steps = 0;
    for (auto _ : state) {
        bbn::set_bbn_y(y, w.gprotd);
        bbn::NetworkSystem sys(w.gprotd, w.cpenltab, w.rate_logs, w.par.g_control, w.gnurate, quiet, s.monitor(),
                               s.rate_sources_printed);
        bbn::GearState<bbn::n_nuc> gs{};
        const bbn::NetworkRunStats st = bbn::bb_nucleo_gear(y, sys, gs, w.newton, w.par.g_control,
                                                            bbn::NetworkOutput{nullptr, nullptr, nullptr},
                                                            bbn::integration_of(par.accuracy));
        benchmark::DoNotOptimize(y(6));
        state.counters["steps"] = st.steps;
        steps += st.steps;
    }
    // Processor time per accepted step (shown with its SI prefix, e.g. 720n for 720 ns).
    state.counters["per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_network_run(benchmark::State& state) { network_run(state, bbn::Accuracy::reference); }
void BM_network_run_high(benchmark::State& state) { network_run(state, bbn::Accuracy::high); }
BENCHMARK(BM_network_run)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_network_run_high)->Unit(benchmark::kMillisecond);

}  // namespace
