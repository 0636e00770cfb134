// The correctly rounded functions against the C library's, per call, on
// inputs of the ranges the program uses (exp also in two lanes, over arrays,
// and in the call pattern of a weak-rate quadrature node; items_per_second
// counts single values there); and the share of inputs the fast path leaves
// to the slow path (counter "slow_per_call"), counted by calling the fast
// path with its rounding test directly (for exp, log and atanh also the share
// their quick stages leave to the accurate ones).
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
// Arguments whose exp is below 2^-1022 (subnormal or zero): the Boltzmann
// factors exp(-Q/T9) of the network at low temperatures.
const std::vector<double>& exp_tiny_in() {
    static const std::vector<double> v = inputs(-745.1, -708.4, false);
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
void BM_exp_libc_subnormal(benchmark::State& s) { run(s, exp_tiny_in(), [](double x) { return std::exp(x); }); }
void BM_exp_cr_subnormal(benchmark::State& s) { run(s, exp_tiny_in(), [](double x) { return bbn::cr::exp(x); }); }
void BM_log_libc(benchmark::State& s) { run(s, log_in(), [](double x) { return std::log(x); }); }
void BM_log_cr(benchmark::State& s) { run(s, log_in(), [](double x) { return bbn::cr::log(x); }); }
void BM_atanh_libc(benchmark::State& s) { run(s, atanh_in(), [](double x) { return std::atanh(x); }); }
void BM_atanh_cr(benchmark::State& s) { run(s, atanh_in(), [](double x) { return bbn::cr::atanh(x); }); }
void BM_pow_libc(benchmark::State& s) { run(s, pow_in(), [](double x) { return std::pow(x, 1.5); }); }
void BM_pow_cr(benchmark::State& s) { run(s, pow_in(), [](double x) { return bbn::cr::pow(x, 1.5); }); }

// exp of two lanes, per value (each iteration forms two).
void BM_exp_cr_lanes(benchmark::State& s) {
    const std::vector<double>& in = exp_in();
    std::size_t i = 0;
    for (auto _ : s) {
        bbn::cr::Lanes v = {in[i], in[i + 1]};
        benchmark::DoNotOptimize(bbn::cr::exp(v));
        i = (i + 2) & 4095;
    }
    s.SetItemsProcessed(2 * s.iterations());
}

// exp_n over arrays of 64 values, per value.
void BM_exp_cr_n(benchmark::State& s) {
    const std::vector<double>& in = exp_in();
    double out[64];
    std::size_t i = 0;
    for (auto _ : s) {
        bbn::cr::exp_n(in.data() + i, out, 64);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        i = (i + 64) & 4095;
    }
    s.SetItemsProcessed(64 * s.iterations());
}
void BM_exp_libc_n(benchmark::State& s) {
    const std::vector<double>& in = exp_in();
    double out[64];
    std::size_t i = 0;
    for (auto _ : s) {
        for (int m = 0; m < 64; ++m) out[m] = std::exp(in[i + m]);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        i = (i + 64) & 4095;
    }
    s.SetItemsProcessed(64 * s.iterations());
}

// The call pattern of one quadrature node of the weak rates: the electron
// exponentials exq(-E/kT), exq(E/kT) and the four neutrino ones exq(+-(E -+
// Q)/kT_nu), each clamped to [-700, 700], over the nodes' energies of a few
// temperatures; per node (six exponentials). The scalar form calls exp six
// times, the lane form three times on pairs (the clamp applied in the lanes).
struct Node {
    double ze;  // E / kT
    double zp;  // (E - Q) / kT_nu
    double zm;  // (E + Q) / kT_nu
};
const std::vector<Node>& nodes() {
    static const std::vector<Node> v = [] {
        std::mt19937_64 g(5);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<Node> n(4096);
        const double q = 1.29333;
        for (Node& x : n) {
            const double kt = std::exp(std::log(0.005) + u(g) * std::log(2000.0));  // 5 keV .. 10 MeV
            const double e = 0.511 + 40.0 * u(g) * kt;
            const double kt_nu = kt * (0.7 + 0.3 * u(g));
            x = {e / kt, (e - q) / kt_nu, (e + q) / kt_nu};
        }
        return n;
    }();
    return v;
}
template <class F>
void run_nodes(benchmark::State& st, F f) {
    const std::vector<Node>& in = nodes();
    std::size_t i = 0;
    for (auto _ : st) {
        f(in[i]);
        i = (i + 1) & 4095;
    }
    st.SetItemsProcessed(6 * st.iterations());
}
// exp(700) and exp(-700) formed at run time, as the weak kernels do.
double opaque(double x) {
    volatile double v = x;
    return v;
}
// The weak kernels' clamped exponential (exq), for a given exp.
template <double (*E)(double)>
inline double exq(double x) {
    static const double hi = E(opaque(700.0)), lo = E(opaque(-700.0));
    if (!(x <= 700.0)) return hi;  // also NaN
    if (x < -700.0) return lo;
    return E(x);
}
double libc_exp(double x) { return std::exp(x); }
double cr_exp(double x) { return bbn::cr::exp(x); }
template <double (*E)(double)>
void node_scalar(benchmark::State& s) {
    run_nodes(s, [](const Node& n) {
        benchmark::DoNotOptimize(exq<E>(-n.ze) + exq<E>(n.ze));
        benchmark::DoNotOptimize(exq<E>(n.zp) + exq<E>(n.zm));
        benchmark::DoNotOptimize(exq<E>(-n.zm) + exq<E>(-n.zp));
    });
}
void BM_node_libc(benchmark::State& s) { node_scalar<libc_exp>(s); }
// The node arguments one after the other, through exp alone.
const std::vector<double>& node_args() {
    static const std::vector<double> v = [] {
        std::vector<double> a;
        for (const Node& n : nodes()) {
            for (double x : {-n.ze, n.ze, n.zp, n.zm, -n.zm, -n.zp}) a.push_back(x);
        }
        a.resize(4096);
        return a;
    }();
    return v;
}
void BM_exp_libc_nodeargs(benchmark::State& s) { run(s, node_args(), [](double x) { return std::exp(x); }); }
void BM_exp_cr_nodeargs(benchmark::State& s) { run(s, node_args(), [](double x) { return bbn::cr::exp(x); }); }
void BM_node_cr(benchmark::State& s) { node_scalar<cr_exp>(s); }
// The same in lanes: the clamp as a select (NaN gives 700, as in exq), then
// exp of both lanes.
void BM_node_cr_lanes(benchmark::State& s) {
    run_nodes(s, [](const Node& n) {
        using bbn::cr::Lanes;
        auto exq2 = [](Lanes v) {
            v = v <= 700.0 ? v : 700.0;
            v = v < -700.0 ? -700.0 : v;
            return bbn::cr::exp(v);
        };
        const Lanes ge = exq2(Lanes{-n.ze, n.ze});
        const Lanes bp = exq2(Lanes{n.zp, n.zm});
        const Lanes bn = exq2(Lanes{-n.zm, -n.zp});
        benchmark::DoNotOptimize(ge[0] + ge[1]);
        benchmark::DoNotOptimize(bp[0] + bp[1]);
        benchmark::DoNotOptimize(bn[0] + bn[1]);
    });
}

void BM_exp_slow_share(benchmark::State& s) {
    count_slow(s, 4000000, [](std::mt19937_64& g) {
        double r;
        return bbn::cr::detail::exp_fast(std::uniform_real_distribution<double>(-700.0, 700.0)(g), r);
    });
}
// The same on arguments with subnormal results (exp_tiny_in's range).
void BM_exp_subnormal_slow_share(benchmark::State& s) {
    count_slow(s, 1000000, [](std::mt19937_64& g) {
        double r;
        return bbn::cr::detail::exp_fast(std::uniform_real_distribution<double>(-745.1, -708.4)(g), r);
    });
}
// The share of inputs the quick stage of exp leaves to the accurate one.
void BM_exp_quick_undecided_share(benchmark::State& s) {
    count_slow(s, 4000000, [](std::mt19937_64& g) {
        double r;
        return bbn::cr::detail::exp_quick(std::uniform_real_distribution<double>(-700.0, 700.0)(g), r);
    });
}
void BM_log_quick_undecided_share(benchmark::State& s) {
    count_slow(s, 4000000, [](std::mt19937_64& g) {
        double r;
        return bbn::cr::detail::log_quick(std::exp(std::uniform_real_distribution<double>(-60.0, 60.0)(g)), r);
    });
}
void BM_atanh_quick_undecided_share(benchmark::State& s) {
    count_slow(s, 4000000, [](std::mt19937_64& g) {
        double r;
        return bbn::cr::detail::atanh_quick(std::uniform_real_distribution<double>(0.001, 1.0)(g), r);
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

// The slow paths alone, per call, on the same ranges (called directly, so
// every call pays for Ziv's loop at its first level).
void BM_ExpSlow(benchmark::State& st) {
    run(st, exp_in(), [](double x) { return bbn::cr::detail::exp_slow(x); });
}
void BM_LogSlow(benchmark::State& st) {
    run(st, log_in(), [](double x) { return bbn::cr::detail::log_slow(x); });
}
void BM_AtanhSlow(benchmark::State& st) {
    run(st, atanh_in(), [](double x) { return bbn::cr::detail::atanh_slow(x); });
}
void BM_PowSlow(benchmark::State& st) {
    run(st, pow_in(), [](double x) { return bbn::cr::detail::pow_slow(x, 1.3333333333333333); });
}
BENCHMARK(BM_ExpSlow);
BENCHMARK(BM_LogSlow);
BENCHMARK(BM_AtanhSlow);
BENCHMARK(BM_PowSlow);

}  // namespace

BENCHMARK(BM_exp_libc);
BENCHMARK(BM_exp_cr);
BENCHMARK(BM_exp_cr_lanes);
BENCHMARK(BM_exp_libc_n);
BENCHMARK(BM_exp_cr_n);
BENCHMARK(BM_node_libc);
BENCHMARK(BM_node_cr);
BENCHMARK(BM_exp_libc_nodeargs);
BENCHMARK(BM_exp_cr_nodeargs);
BENCHMARK(BM_node_cr_lanes);
BENCHMARK(BM_exp_libc_subnormal);
BENCHMARK(BM_exp_cr_subnormal);
BENCHMARK(BM_log_libc);
BENCHMARK(BM_log_cr);
BENCHMARK(BM_atanh_libc);
BENCHMARK(BM_atanh_cr);
BENCHMARK(BM_pow_libc);
BENCHMARK(BM_pow_cr);
BENCHMARK(BM_exp_slow_share)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_exp_subnormal_slow_share)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_exp_quick_undecided_share)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_log_slow_share)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_log_quick_undecided_share)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_atanh_quick_undecided_share)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_atanh_slow_share)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_pow_slow_share)->Iterations(1)->Unit(benchmark::kMillisecond);
