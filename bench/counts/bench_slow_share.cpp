// How often the correctly rounded functions fall back to their slow path in
// whole runs: the library built with BBN_CRMATH_COUNT counts every call of
// exp, log, pow and atanh and every slow-path call. The runs are those of
// single_run and eta_scan's ten points, each from a fresh session; the
// counters report calls and slow calls per run and the slow share per
// function (the bound is 1 in 10^5 calls).
#include <benchmark/benchmark.h>

#include "crmath/crmath.hpp"
#include "platform/io.hpp"
#include "run/api/bbn_api.hpp"
#include "run/pipeline/session.hpp"

namespace {

void report(benchmark::State& state, double runs) {
    const char* const names[4] = {"exp", "log", "pow", "atanh"};
    auto& c = bbn::cr::call_counts();
    double all = 0.0;
    double all_slow = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double calls = static_cast<double>(c.calls[i].load());
        const double slow = static_cast<double>(c.slow[i].load());
        all += calls;
        all_slow += slow;
        state.counters[std::string(names[i]) + "_calls"] = calls / runs;
        state.counters[std::string(names[i]) + "_slow"] = slow / runs;
        state.counters[std::string(names[i]) + "_share"] = calls > 0.0 ? slow / calls : 0.0;
    }
    state.counters["all_share"] = all > 0.0 ? all_slow / all : 0.0;
}

void reset() {
    auto& c = bbn::cr::call_counts();
    for (int i = 0; i < 4; ++i) {
        c.calls[i] = 0;
        c.slow[i] = 0;
    }
}

// single_run's point, one thread, a fresh session per run.
void BM_slow_share_single_run(benchmark::State& state) {
    reset();
    double runs = 0.0;
    for (auto _ : state) {
        bbn::io::CaptureConsole lines;
        bbn::Session s(lines);  // no pool: one thread
        benchmark::DoNotOptimize(bbn::run_bbn(s, bbn::default_parameters()));
        runs += 1.0;
    }
    report(state, runs);
}
BENCHMARK(BM_slow_share_single_run)->Unit(benchmark::kMillisecond)->Iterations(3);

// eta10 = 1 .. 10 with the other parameters of single_run, at both accuracies.
void BM_slow_share_eta_points(benchmark::State& state) {
    reset();
    double runs = 0.0;
    for (auto _ : state) {
        for (int k = 1; k <= 10; ++k) {
            bbn::BbnParameters p = bbn::default_parameters();
            p.baryon_quote = bbn::BaryonQuote::eta10;
            p.baryon = static_cast<double>(k);
            p.accuracy = state.range(0) == 0 ? bbn::Accuracy::reference : bbn::Accuracy::high;
            bbn::io::CaptureConsole lines;
            bbn::Session s(lines);
            benchmark::DoNotOptimize(bbn::run_bbn(s, p));
            runs += 1.0;
        }
    }
    report(state, runs);
}
BENCHMARK(BM_slow_share_eta_points)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
