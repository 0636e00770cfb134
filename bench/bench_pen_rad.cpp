// Processor and wall time of the weak-rate tabulation on the default
// history: on one thread and on the machine's cores, and the cost of a new
// tau_n once the integrals are known.
#include <benchmark/benchmark.h>

#include <memory>

#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"
#include "weak/pen_rad.hpp"
#include "tests/support/reference_weak.hpp"

namespace {

struct DefaultHistory {
    bbn::RunParams p = bbn::default_run_params();
    bbn::Cwredtab t{};
    bbn::Cbbnwk w{};
    bbn::Gprotd h{};
    DefaultHistory() {
        bbn::set_thermo(p.g_neutrinos, t, w);
        bbn::io::NullConsole quiet;
        bbn::ErrorMonitor mon(quiet);
        bbn::cosmic_history(p, t, h, mon);
    }
};

// threads: 1, or 0 for the machine's cores.
void BM_pen_rad(benchmark::State& state) {
    const DefaultHistory d;
    bbn::ThreadPool pool(static_cast<unsigned>(state.range(0)));
    auto rate = std::make_unique<bbn::Cpenrate>();
    auto ltab = std::make_unique<bbn::Cpenltab>();
    bbn::WkPen wk{};
    bbn::Wknpra row{};
    for (auto _ : state) {
        bbn::reference::pen_rad(d.h, d.p.g_param, *rate, *ltab, wk, row, &pool);
        benchmark::DoNotOptimize(ltab->pen_ln_pn(1));
    }
    state.counters["threads"] = pool.size();
}
BENCHMARK(BM_pen_rad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new neutron lifetime on known integrals: the normalisation, 2000 rates
// and their logarithms.
void BM_weak_tables_new_tau_n(benchmark::State& state) {
    const DefaultHistory d;
    auto in = std::make_unique<bbn::WeakIntegrals>();
    bbn::weak_integrals(d.h, *in);
    auto rate = std::make_unique<bbn::Cpenrate>();
    auto ltab = std::make_unique<bbn::Cpenltab>();
    bbn::GParam g = d.p.g_param;
    int k = 0;
    for (auto _ : state) {
        g.tau_n = 879.5 + 0.1 * (k++ & 1);
        bbn::weak_tables(*in, d.h, g, *rate, *ltab);
        benchmark::DoNotOptimize(ltab->pen_ln_pn(1));
    }
}
BENCHMARK(BM_weak_tables_new_tau_n)->Unit(benchmark::kMicrosecond);

}  // namespace
