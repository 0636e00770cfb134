// Wall time of a scan of 100 points in eta10 on one thread and on the
// machine's cores, each point from a fresh state, the tables shared.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"

namespace {

void BM_scan_100_points(benchmark::State& state) {
    std::vector<bbn::BbnParameters> points;
    for (int i = 0; i < 100; ++i)
        points.push_back(bbn::BbnParameters{bbn::BaryonQuote::eta10, 1.0 + 9.0 * i / 99.0, 3.0, 879.5});
    bbn::ThreadPool pool(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        bbn::TableCache cache;
        double sum = 0.0;
        bbn::run_points(points, pool, cache, false,
                        [&](std::size_t, bbn::PointOutcome& o) { sum = sum + (o.stopped ? 0.0 : o.results.yp); });
        benchmark::DoNotOptimize(sum);
    }
    state.counters["threads"] = pool.size();
}
BENCHMARK(BM_scan_100_points)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of one point of a sampler's chain on one thread: random eta10 in
// [5, 7] and tau_n in [875, 885] s at N_nu = 3, the tables kept across
// points (the weak integrals do not depend on either parameter), at the
// accuracy of the argument (0 reference, 1 high).
void BM_random_point(benchmark::State& state) {
    std::vector<bbn::BbnParameters> points;
    unsigned long long x = 20261231;
    auto uniform = [&x] {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(x >> 11) * 0x1.0p-53;
    };
    for (int i = 0; i < 64; ++i) {
        points.push_back(bbn::BbnParameters{bbn::BaryonQuote::eta10, 5.0 + 2.0 * uniform(), 3.0, 875.0 + 10.0 * uniform()});
        points.back().accuracy = state.range(0) == 1 ? bbn::Accuracy::high : bbn::Accuracy::reference;
    }
    bbn::ThreadPool pool(1);
    bbn::TableCache cache;
    std::size_t k = 0;
    for (auto _ : state) {
        double yp = 0.0;
        bbn::run_points({points[k++ % points.size()]}, pool, cache, false,
                        [&](std::size_t, bbn::PointOutcome& o) { yp = o.results.yp; });
        benchmark::DoNotOptimize(yp);
    }
}
BENCHMARK(BM_random_point)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
