// The standard-model thermal history against the reference history at the
// same accuracy, on one thread: a fresh run (every table made), and a point
// of a grid whose N_nu (reference) or extra radiation (standard model)
// changes from point to point, the tables kept across points as a sampler's
// chain keeps them. Arguments: history (0 reference, 1 standard model),
// accuracy (0 reference, 1 high). Compare the processor times of pairs that
// differ only in the history.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"

namespace {

bbn::BbnParameters point(bool standard, bool high, double step) {
    bbn::BbnParameters p = bbn::default_parameters();
    p.baryon = 0.0224;
    p.tau_n = 878.4;
    p.accuracy = high ? bbn::Accuracy::high : bbn::Accuracy::reference;
    if (standard) {
        p.history = bbn::History::standard_model;
        p.delta_n_eff = step;
    } else {
        p.n_nu = 3.0 + step;
    }
    return p;
}

// A third argument 1 moves N_nu or the extra radiation by 0.5 (the standard
// model then also makes the slopes of the weak rates).
void BM_history_fresh_run(benchmark::State& state) {
    const bbn::BbnParameters p = point(state.range(0) != 0, state.range(1) != 0, state.range(2) != 0 ? 0.5 : 0.0);
    bbn::ThreadPool pool(1);
    for (auto _ : state) {
        bbn::TableCache cache;
        double yp = 0.0;
        bbn::run_points({p}, pool, cache, false, [&](std::size_t, bbn::PointOutcome& o) { yp = o.results.yp; });
        benchmark::DoNotOptimize(yp);
    }
}
BENCHMARK(BM_history_fresh_run)
    ->ArgNames({"standard", "high", "moved"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Unit(benchmark::kMillisecond);

// Each point has an N_nu or extra radiation of its own (never seen before):
// the reference history makes its plasma table and history again, the
// standard model its solution; the weak-rate integrals (and the slopes) are
// made once, before the timing.
void BM_history_grid_point(benchmark::State& state) {
    const bool standard = state.range(0) != 0;
    const bool high = state.range(1) != 0;
    bbn::ThreadPool pool(1);
    bbn::TableCache cache;
    auto one = [&](double step) {
        double yp = 0.0;
        bbn::run_points({point(standard, high, step)}, pool, cache, false,
                        [&](std::size_t, bbn::PointOutcome& o) { yp = o.results.yp; });
        return yp;
    };
    one(0.5);
    long k = 0;
    for (auto _ : state) {
        k = k + 1;
        benchmark::DoNotOptimize(one(-1.0 + 1e-4 * static_cast<double>(k % 20000)));
    }
}
BENCHMARK(BM_history_grid_point)
    ->ArgNames({"standard", "high"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
