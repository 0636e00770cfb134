// Wall time of a scan of 100 points in eta10 on one thread and on the
// machine's cores, each point from a fresh state, the tables shared.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/thread_pool.hpp"
#include "run/bbn_api.hpp"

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

}  // namespace
