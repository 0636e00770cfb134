// The slow paths of the correctly rounded functions alone, per call, on
// inputs of the ranges the program uses (the slow paths are called directly,
// so every call pays for Ziv's loop at its first level).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "crmath/crmath.hpp"

namespace {

std::vector<double> slow_inputs(double lo, double hi, bool log_uniform) {
    std::mt19937_64 g(17);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(1024);
    for (double& x : v) x = log_uniform ? std::exp(u(g)) : u(g);
    return v;
}

template <class F>
void run(benchmark::State& st, const std::vector<double>& in, F f) {
    std::size_t i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(f(in[i]));
        i = (i + 1) & (in.size() - 1);
    }
}

void BM_ExpSlow(benchmark::State& st) {
    static const std::vector<double> in = slow_inputs(-700.0, 700.0, false);
    run(st, in, [](double x) { return bbn::cr::detail::exp_slow(x); });
}
void BM_LogSlow(benchmark::State& st) {
    static const std::vector<double> in = slow_inputs(-60.0, 60.0, true);
    run(st, in, [](double x) { return bbn::cr::detail::log_slow(x); });
}
void BM_AtanhSlow(benchmark::State& st) {
    static const std::vector<double> in = slow_inputs(0.001, 1.0, false);
    run(st, in, [](double x) { return bbn::cr::detail::atanh_slow(x); });
}
void BM_PowSlow(benchmark::State& st) {
    static const std::vector<double> in = slow_inputs(-5.0, 5.0, true);
    run(st, in, [](double x) { return bbn::cr::detail::pow_slow(x, 1.3333333333333333); });
}

BENCHMARK(BM_ExpSlow);
BENCHMARK(BM_LogSlow);
BENCHMARK(BM_AtanhSlow);
BENCHMARK(BM_PowSlow);

}  // namespace
