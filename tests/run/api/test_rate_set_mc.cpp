// The Monte Carlo from a rate set's own factors has the spread the factors
// imply: to first order, ln X moves by sum_r (d ln X / d p_r) p_r + (d ln X /
// d tau_n) sigma_tau z, where p_r is the draw's standard normal and the
// rate curve is rate_r f_r^p_r, so that
//   var(ln X) = sum_r (d ln X / d p_r)^2 + (d ln X / d tau_n sigma_tau)^2,
// d ln X / d p_r = d ln X / d ln rate_r * ln f_r at the temperatures where
// the rate matters. The responses come from runs with the whole curve moved
// by f^+-1 (and tau_n by +-sigma), independently of the random draws.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "crmath/crmath.hpp"
#include "network/rate_codes.hpp"
#include "network/rate_set.hpp"
#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"
#include "run/api/rate_sigma.hpp"
#include "run/api/uncertainty.hpp"

namespace {

using namespace bbn;

// ln of the four abundances of every point, n_abund per point.
std::vector<double> log_abundances(const std::vector<BbnParameters>& points, ThreadPool& pool, TableCache& cache) {
    std::vector<double> x(points.size() * n_abund, 0.0);
    run_points(points, pool, cache, false, [&](std::size_t i, PointOutcome& o) {
        EXPECT_FALSE(o.stopped) << i;
        double a[n_abund];
        abundances_of(o.results, a);
        for (int k = 0; k < n_abund; ++k) x[i * n_abund + k] = cr::log(a[k]);
    });
    return x;
}

TEST(RateSetMonteCarlo, SpreadIsWhatTheFactorsImply) {
    BbnParameters point = default_parameters();
    point.baryon = 0.0224;  // CMB-quoted
    point.tau_n = 878.4;
    point.accuracy = Accuracy::high;
    point.rates = primat_2023_rate_set();
    // The reactions that set D/H and 3He/H, drawn from the set; tau_n too.
    const int drawn[] = {slot_of_code("dpg"), slot_of_code("ddn"), slot_of_code("ddp"), slot_of_code("hdp")};
    RateSigma sigma;
    for (int r : drawn) sigma.from_set[r] = true;
    sigma.tau_n_sigma = tau_n_sigma_default;

    ThreadPool pool(4);
    TableCache cache(2);
    // The responses: each curve moved by f^+1 and f^-1, tau_n by +-sigma.
    std::vector<BbnParameters> runs;
    for (int r : drawn) {
        for (double p : {1.0, -1.0}) {
            BbnParameters q = point;
            q.rate_shift[r] = p;
            runs.push_back(q);
        }
    }
    for (double s : {1.0, -1.0}) {
        BbnParameters q = point;
        q.tau_n = point.tau_n + s * sigma.tau_n_sigma;
        runs.push_back(q);
    }
    const std::vector<double> lx = log_abundances(runs, pool, cache);
    double predicted[n_abund] = {};
    const std::size_t n_terms = runs.size() / 2;
    for (std::size_t t = 0; t < n_terms; ++t)
        for (int k = 0; k < n_abund; ++k) {
            const double d = (lx[(2 * t) * n_abund + k] - lx[(2 * t + 1) * n_abund + k]) / 2.0;
            predicted[k] += d * d;
        }

    // The draws.
    const std::size_t n = 500;
    const std::vector<NormalDraw> z = normal_draws(default_seed, n);
    std::vector<BbnParameters> draws;
    for (const NormalDraw& d : z) draws.push_back(drawn_parameters(point, sigma, d));
    for (int r : drawn) EXPECT_EQ(draws[0].rate_shift[r], z[0].z_rate[r]);
    EXPECT_EQ(draws[0].rate_shift[slot_of_code("npg")], 0.0);
    const std::vector<double> ld = log_abundances(draws, pool, cache);
    for (int k = 0; k < 3; ++k) {  // Yp, D/H, 3He/H (7Li/H is set mostly by reactions not drawn here)
        double mean = 0.0;
        for (std::size_t i = 0; i < n; ++i) mean += ld[i * n_abund + k];
        mean /= static_cast<double>(n);
        double ss = 0.0;
        for (std::size_t i = 0; i < n; ++i) ss += (ld[i * n_abund + k] - mean) * (ld[i * n_abund + k] - mean);
        const double sd = std::sqrt(ss / static_cast<double>(n - 1));
        const double want = std::sqrt(predicted[k]);
        // The sampling error of an sd from 500 draws is 1/sqrt(998), about 3 %.
        EXPECT_NEAR(sd / want, 1.0, 0.10) << "abundance " << k << ": sd(ln X) " << sd << ", predicted " << want;
    }
    // D/H: about 1 % from these rates (dpg alone gives 0.35 x ln 1.03).
    EXPECT_GT(std::sqrt(predicted[1]), 0.005);
    EXPECT_LT(std::sqrt(predicted[1]), 0.03);
}

// Without --rate-sigma, a set without factors is refused, naming what it
// lacks; with a file, the reactions it names use their sigma and the rest
// draw from the set.
TEST(RateSetMonteCarlo, WhatIsDrawnFromWhere) {
    RateSigma none;
    EXPECT_NE(draw_from_set(*reference_rate_set(), true, none).find("has none for npg dpg ddn"), std::string::npos);
    RateSigma all;
    EXPECT_EQ(draw_from_set(*primat_2023_rate_set(), true, all), "");
    for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) EXPECT_TRUE(all.from_set[r]);
    EXPECT_EQ(all.tau_n_sigma, tau_n_sigma_default);
    RateSigma file;
    file.given[3] = true;
    file.sigma[3] = 0.1;
    file.tau_n_given = true;
    file.tau_n_sigma = 2.0;
    EXPECT_EQ(draw_from_set(*primat_2023_rate_set(), false, file), "");
    EXPECT_FALSE(file.from_set[3]);
    EXPECT_TRUE(file.from_set[4]);
    EXPECT_EQ(file.tau_n_sigma, 2.0);
    // The reference set with a file: the file alone, as before rate sets.
    RateSigma old;
    old.given[5] = true;
    old.sigma[5] = 0.05;
    EXPECT_EQ(draw_from_set(*reference_rate_set(), false, old), "");
    for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) EXPECT_FALSE(old.from_set[r]);
    EXPECT_EQ(old.tau_n_sigma, 0.0);
}

}  // namespace
