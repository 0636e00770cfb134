// The correctly rounded functions against the C library's, per call, on
// inputs of the ranges the program uses; and the share of inputs the fast
// path leaves to the slow path (counter "slow_per_call"), counted by calling
// the fast path with its rounding test directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "crmath/crmath.hpp"

namespace {

std::vector<double> inputs(double lo, double hi, bool log_uniform) {
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(4096);
    for (double& x : v) x = log_uniform ? std::exp(u(g)) : u(g);
    return v;
}

const std::vector<double>& exp_in() {
    static const std::vector<double> v = inputs(-700.0, 700.0, false);
    return v;
}
const std::vector<double>& log_in() {
    static const std::vector<double> v = inputs(-60.0, 60.0, true);
    return v;
}
const std::vector<double>& atanh_in() {
    static const std::vector<double> v = inputs(0.001, 1.0, false);
    return v;
}
const std::vector<double>& pow_in() {
    static const std::vector<double> v = inputs(-5.0, 5.0, true);
    return v;
}

template <class F>
void run(benchmark::State& st, const std::vector<double>& in, F f) {
    std::size_t i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(f(in[i]));
        i = (i + 1) & 4095;
    }
}

template <class F>
void count_slow(benchmark::State& st, long n, F fast) {
    for (auto _ : st) {
        std::mt19937_64 g(3);
        long slow = 0;
        for (long k = 0; k < n; ++k)
            if (!fast(g)) ++slow;
        st.counters["slow_per_call"] = static_cast<double>(slow) / static_cast<double>(n);
    }
}

void BM_exp_libc(benchmark::State& s) { run(s, exp_in(), [](double x) { return std::exp(x); }); }
void BM_exp_cr(benchmark::State& s) { run(s, exp_in(), [](double x) { return bbn::cr::exp(x); }); }
void BM_log_libc(benchmark::State& s) { run(s, log_in(), [](double x) { return std::log(x); }); }
void BM_log_cr(benchmark::State& s) { run(s, log_in(), [](double x) { return bbn::cr::log(x); }); }
void BM_atanh_libc(benchmark::State& s) { run(s, atanh_in(), [](double x) { return std::atanh(x); }); }
void BM_atanh_cr(benchmark::State& s) { run(s, atanh_in(), [](double x) { return bbn::cr::atanh(x); }); }
void BM_pow_libc(benchmark::State& s) { run(s, pow_in(), [](double x) { return std::pow(x, 1.5); }); }
void BM_pow_cr(benchmark::State& s) { run(s, pow_in(), [](double x) { return bbn::cr::pow(x, 1.5); }); }

void BM_exp_slow_share(benchmark::State& s) {
    count_slow(s, 4000000, [](std::mt19937_64& g) {
        double r;
        return bbn::cr::detail::exp_fast(std::uniform_real_distribution<double>(-700.0, 700.0)(g), r);
    });
}
void BM_log_slow_share(benchmark::State& s) {
    count_slow(s, 4000000, [](std::mt19937_64& g) {
        double r;
        return bbn::cr::detail::log_fast(std::exp(std::uniform_real_distribution<double>(-60.0, 60.0)(g)), r);
    });
}
void BM_atanh_slow_share(benchmark::State& s) {
    count_slow(s, 4000000, [](std::mt19937_64& g) {
        double r;
        return bbn::cr::detail::atanh_fast(std::uniform_real_distribution<double>(0.001, 1.0)(g), r);
    });
}
void BM_pow_slow_share(benchmark::State& s) {
    count_slow(s, 4000000, [](std::mt19937_64& g) {
        double r;
        return bbn::cr::detail::pow_fast(std::exp(std::uniform_real_distribution<double>(-5.0, 5.0)(g)),
                                         std::uniform_real_distribution<double>(-1.0, 1.5)(g), r);
    });
}

}  // namespace

BENCHMARK(BM_exp_libc);
BENCHMARK(BM_exp_cr);
BENCHMARK(BM_log_libc);
BENCHMARK(BM_log_cr);
BENCHMARK(BM_atanh_libc);
BENCHMARK(BM_atanh_cr);
BENCHMARK(BM_pow_libc);
BENCHMARK(BM_pow_cr);
BENCHMARK(BM_exp_slow_share)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_log_slow_share)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_atanh_slow_share)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pow_slow_share)->Iterations(1)->Unit(benchmark::kMillisecond);
