// The network run and the thermonuclear rate lookup with each kind of rate
// set: the built-in tables, primat-2023 (on the built-in grid), the same
// with the shifts of a Monte Carlo draw, and the built-in tables on grids of
// their own (one point more below the grid, so that every lookup takes the
// interpolation on its own grid). The run's time with any set should equal
// that with the built-in tables within noise; on a shared machine compare
// them with --benchmark_enable_random_interleaving=true and repetitions.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "crmath/crmath.hpp"
#include "network/rate_set.hpp"
#include "run/api/bbn_api.hpp"
#include "run/pipeline/bb_nucleo_gear.hpp"
#include "run/pipeline/session.hpp"

namespace {

enum class Kind { builtin, primat, primat_drawn, own_grid };

std::shared_ptr<const bbn::RateSet> set_of(Kind k) {
    switch (k) {
        case Kind::builtin: return nullptr;
        case Kind::primat:
        case Kind::primat_drawn: return bbn::primat_2023_rate_set();
        case Kind::own_grid: {
            const auto ref = bbn::reference_rate_set();
            std::array<bbn::RateCurve, 12> curves;
            for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) {
                bbn::RateCurve c = ref->curve(r);
                c.t9.insert(c.t9.begin(), 0.0005);
                c.rate.insert(c.rate.begin(), c.rate.front());
                curves[r - 2] = c;
            }
            return std::make_shared<bbn::RateSet>("own grid", curves);
        }
    }
    return nullptr;
}

// The network run at the defaults (accuracy reference) with the set of k.
void network_run(benchmark::State& state, Kind k) {
    bbn::io::NullConsole quiet;
    bbn::Session s(quiet);
    double eta10 = 0.0;
    bbn::BbnParameters par = bbn::default_parameters();
    par.rates = set_of(k);
    if (k == Kind::primat_drawn)
        for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) par.rate_shift[r] = 0.1 * (r - 7);
    const bbn::RunParams p = bbn::run_params_of(par, eta10);
    bbn::Abund y{};
    s.rate_sources_printed = true;
    bbn::run_pipeline(s, p, y, bbn::NetworkOutput{nullptr, nullptr, nullptr}, bbn::integration_of(par.accuracy), par.rates,
                      par.rate_shift);
    bbn::Workspace& w = s.workspace();
    for (auto _ : state) {
        bbn::set_bbn_y(y, w.gprotd);
        bbn::NetworkSystem sys(w.gprotd, w.cpenltab, w.rate_logs, w.par.g_control, w.gnurate, quiet, s.monitor(),
                               s.rate_sources_printed, w.par.g_options.rate_factor, &w.rate_own);
        bbn::GearState<bbn::n_nuc> gs{};
        const bbn::NetworkRunStats st = bbn::bb_nucleo_gear(y, sys, gs, w.newton, w.par.g_control,
                                                            bbn::NetworkOutput{nullptr, nullptr, nullptr},
                                                            bbn::integration_of(par.accuracy));
        benchmark::DoNotOptimize(y(6));
        state.counters["steps"] = st.steps;
    }
}

// The thermonuclear lookup alone, over 1000 temperatures from 10 down to 0.04.
void lookup(benchmark::State& state, Kind k) {
    bbn::io::NullConsole quiet;
    bbn::ErrorMonitor mon(quiet);
    auto logs = std::make_unique<bbn::RateLogs>();
    auto own = std::make_unique<bbn::OwnGridLogs>();
    char tags[bbn::rate_slot_end][6];
    const auto set = set_of(k);
    double shift[bbn::rate_slot_end] = {};
    if (k == Kind::primat_drawn)
        for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) shift[r] = 0.1 * (r - 7);
    if (set) bbn::form_rate_logs(*set, shift, *logs, *own, tags);
    else bbn::take_rate_logs(*logs);
    bbn::ThermonuclearRates rates(*logs, bbn::default_run_params().g_control.interp_order, mon, nullptr, own.get());
    bbn::Gnurate g{};
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const double t9 = 10.0 * bbn::cr::exp(-0.0055 * i);
            rates.main_sv(t9, g);
        }
        benchmark::DoNotOptimize(g.rate_fwd(3));
    }
}

void BM_rate_set_run_builtin(benchmark::State& s) { network_run(s, Kind::builtin); }
void BM_rate_set_run_primat(benchmark::State& s) { network_run(s, Kind::primat); }
void BM_rate_set_run_primat_drawn(benchmark::State& s) { network_run(s, Kind::primat_drawn); }
void BM_rate_set_run_own_grid(benchmark::State& s) { network_run(s, Kind::own_grid); }
void BM_rate_set_lookup_builtin(benchmark::State& s) { lookup(s, Kind::builtin); }
void BM_rate_set_lookup_primat(benchmark::State& s) { lookup(s, Kind::primat); }
void BM_rate_set_lookup_own_grid(benchmark::State& s) { lookup(s, Kind::own_grid); }
BENCHMARK(BM_rate_set_run_builtin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rate_set_run_primat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rate_set_run_primat_drawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rate_set_run_own_grid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rate_set_lookup_builtin)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_rate_set_lookup_primat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_rate_set_lookup_own_grid)->Unit(benchmark::kMicrosecond);

}  // namespace
