#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "numlib/chebqu.hpp"

namespace {

using bbn::chebqu;
using bbn::chebqu_multi;
using bbn::chebqu_multi_block;

// Five integrands of different character: smooth, sharply peaked, a
// polynomial that stops at level 1, one that never converges (a kink at
// the centre), and one that is not a number on part of the interval.
double smooth(double x) { return std::exp(-0.3 * x) * std::cos(1.7 * x); }
double peaked(double x) { return 1.0 / (1e-3 + (x - 0.37) * (x - 0.37)); }
double cubic(double x) { return ((x - 0.5) * x + 2.0) * x; }
double kink(double x) { return std::sqrt(std::fabs(x - 0.6)); }
double partly_nan(double x) { return x > 1.3 ? std::numeric_limits<double>::quiet_NaN() : x * x; }

using Fn = double (*)(double);
constexpr int n_fn = 5;
const Fn fns[n_fn] = {smooth, peaked, cubic, kink, partly_nan};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ChebquMulti, BitIdenticalToSeparateCalls) {
    struct Range {
        double a, b, eps;
    };
    const Range ranges[] = {{-0.4, 1.6, 1e-8}, {1.6, -0.4, 1e-8}, {0.0, 2.0, 1e-3}, {0.2, 1.2, 0.0}, {0.5, 0.5, 1e-8}};
    for (const Range& rg : ranges) {
        double expected[n_fn], expected_eps[n_fn];
        int expected_calls[n_fn];
        // The final values of the last separate call, in a record that
        // every call overwrites.
        bbn::Cheint last{};
        for (int k = 0; k < n_fn; ++k) {
            expected_calls[k] = 0;
            expected[k] = chebqu(
                rg.a, rg.b, rg.eps, expected_eps[k], 0,
                [&](double x) {
                    ++expected_calls[k];
                    return fns[k](x);
                },
                &last);
        }
        bbn::Cheint cheint{-1.0, -1.0, -1.0, -1};
        double result[n_fn], eps_out[n_fn];
        int calls[n_fn] = {0, 0, 0, 0, 0};
        chebqu_multi<n_fn>(
            rg.a, rg.b, rg.eps, result, eps_out,
            [&](double x, const bool* active, double* out) {
                for (int k = 0; k < n_fn; ++k) {
                    if (active[k]) {
                        ++calls[k];
                        out[k] = fns[k](x);
                    }
                }
            },
            &cheint);
        for (int k = 0; k < n_fn; ++k) {
            EXPECT_TRUE(same_bits(result[k], expected[k])) << k << ": " << result[k] << " vs " << expected[k];
            EXPECT_TRUE(same_bits(eps_out[k], expected_eps[k])) << k;
            EXPECT_EQ(calls[k], expected_calls[k]) << k;
        }
        EXPECT_TRUE(same_bits(cheint.tend_star, last.tend_star));
        EXPECT_TRUE(same_bits(cheint.umid_star, last.umid_star));
        EXPECT_TRUE(same_bits(cheint.deltan, last.deltan));
        EXPECT_EQ(cheint.n_points, last.n_points);
        // Without a record for the final values the integrals are the same.
        double bare[n_fn], bare_eps[n_fn];
        chebqu_multi<n_fn>(rg.a, rg.b, rg.eps, bare, bare_eps, [&](double x, const bool* active, double* out) {
            for (int k = 0; k < n_fn; ++k)
                if (active[k]) out[k] = fns[k](x);
        });
        for (int k = 0; k < n_fn; ++k) {
            EXPECT_TRUE(same_bits(bare[k], expected[k])) << k;
            EXPECT_TRUE(same_bits(bare_eps[k], expected_eps[k])) << k;
        }
    }
}

TEST(ChebquMulti, IntegralsStopAtTheirOwnLevels) {
    double result[n_fn], eps_out[n_fn];
    int calls[n_fn] = {0, 0, 0, 0, 0};
    chebqu_multi<n_fn>(-0.4, 1.6, 1e-8, result, eps_out, [&](double x, const bool* active, double* out) {
        for (int k = 0; k < n_fn; ++k) {
            if (active[k]) {
                ++calls[k];
                out[k] = fns[k](x);
            }
        }
    });
    EXPECT_EQ(calls[2], 5);     // the cubic is exact at level 1
    EXPECT_EQ(calls[4], 5);     // NaN ends the integration at once
    EXPECT_EQ(calls[3], 1025);  // the kink never meets 1e-8
    EXPECT_LT(calls[0], calls[1]);
    EXPECT_TRUE(std::isnan(result[4]));
    EXPECT_NEAR(result[2], (std::pow(1.6, 4) - std::pow(0.4, 4)) / 4.0 - 0.5 * (std::pow(1.6, 3) + std::pow(0.4, 3)) / 3.0 +
                               (1.6 * 1.6 - 0.16),
                1e-14);
}

// The block form asks for the same abscissae in the same order (a, b, the
// centre, then each level's pairs as one block) and gives the bits of the
// pointwise form, down to the last level (the kink uses all 1025 points,
// a block of 512).
TEST(ChebquMultiBlock, SameAbscissaeAndBitsAsPointwise) {
    struct Range {
        double a, b, eps;
    };
    const Range ranges[] = {{-0.4, 1.6, 1e-8}, {1.6, -0.4, 1e-8}, {0.0, 2.0, 1e-3}, {0.2, 1.2, 0.0}, {0.5, 0.5, 1e-8}};
    for (const Range& rg : ranges) {
        double expected[n_fn], expected_eps[n_fn];
        double xs_point[1025];
        int n_point = 0;
        chebqu_multi<n_fn>(rg.a, rg.b, rg.eps, expected, expected_eps, [&](double x, const bool* active, double* out) {
            xs_point[n_point++] = x;
            for (int k = 0; k < n_fn; ++k)
                if (active[k]) out[k] = fns[k](x);
        });
        double result[n_fn], eps_out[n_fn];
        double xs_block[1025];
        int n_block = 0;
        int blocks[11];
        int n_blocks = 0;
        chebqu_multi_block<n_fn>(rg.a, rg.b, rg.eps, result, eps_out,
                                 [&](const double* x, int n, const bool* active, double (*out)[n_fn]) {
                                     ASSERT_LT(n_blocks, 11);
                                     blocks[n_blocks++] = n;
                                     for (int m = 0; m < n; ++m) {
                                         xs_block[n_block++] = x[m];
                                         for (int k = 0; k < n_fn; ++k)
                                             if (active[k]) out[m][k] = fns[k](x[m]);
                                     }
                                 });
        ASSERT_EQ(n_block, n_point);
        for (int m = 0; m < n_point; ++m) EXPECT_TRUE(same_bits(xs_block[m], xs_point[m])) << m;
        ASSERT_GE(n_blocks, 2);
        EXPECT_EQ(blocks[0], 3);
        for (int i = 1; i < n_blocks; ++i) EXPECT_EQ(blocks[i], 1 << i) << i;
        for (int k = 0; k < n_fn; ++k) {
            EXPECT_TRUE(same_bits(result[k], expected[k])) << k << ": " << result[k] << " vs " << expected[k];
            EXPECT_TRUE(same_bits(eps_out[k], expected_eps[k])) << k;
        }
    }
}

// Families run in lock step give each family the bits of the pointwise
// quadrature on that family alone, with its own interval and stopping
// levels: one family ends at level 1 while the others go on (one to the last
// level), two share their interval and one has its own (reversed), and a
// stopped integral is never asked for values again. Each family is asked
// for its own abscissae.
TEST(ChebquMultiBlock, FamiliesInLockStepKeepTheirOwnBits) {
    constexpr int R = 3;
    constexpr int K = 2;
    constexpr int max_block = 1 << bbn::detail::cheb_level_limit;
    const Fn family[R][K] = {{smooth, peaked}, {cubic, partly_nan}, {kink, smooth}};
    const double scale[R] = {1.0, -3.0, 0.25};
    const double a[R] = {-0.4, -0.4, 1.9};
    const double b[R] = {1.6, 1.6, 0.1};
    auto value = [&](int j, int k, double x) { return scale[j] * family[j][k](x); };
    for (double eps : {1e-8, 1e-3}) {
        double expected[R][K], expected_eps[R][K];
        int expected_calls[R][K] = {};
        std::vector<double> expected_xs[R];
        for (int j = 0; j < R; ++j)
            chebqu_multi<K>(a[j], b[j], eps, expected[j], expected_eps[j], [&](double x, const bool* active, double* out) {
                expected_xs[j].push_back(x);
                for (int k = 0; k < K; ++k)
                    if (active[k]) {
                        ++expected_calls[j][k];
                        out[k] = value(j, k, x);
                    }
            });
        double result[R][K], eps_out[R][K];
        int calls[R][K] = {};
        std::vector<double> xs[R];
        auto work = std::make_unique<bbn::ChebRowsWork<R, K>>();
        bbn::chebqu_multi_block_rows<R, K>(
            a, b, eps, result, eps_out,
            [&](const double (*x)[max_block], int n, const bool (*active)[K], double (*out)[max_block][K]) {
                for (int j = 0; j < R; ++j) {
                    bool any = false;
                    for (int m = 0; m < n; ++m)
                        for (int k = 0; k < K; ++k)
                            if (active[j][k]) {
                                any = true;
                                ++calls[j][k];
                                out[j][m][k] = value(j, k, x[j][m]);
                            }
                    if (any)
                        for (int m = 0; m < n; ++m) xs[j].push_back(x[j][m]);
                }
            },
            *work);
        for (int j = 0; j < R; ++j) {
            ASSERT_EQ(xs[j].size(), expected_xs[j].size()) << j << " " << eps;
            for (std::size_t m = 0; m < xs[j].size(); ++m) EXPECT_TRUE(same_bits(xs[j][m], expected_xs[j][m])) << j;
            for (int k = 0; k < K; ++k) {
                EXPECT_TRUE(same_bits(result[j][k], expected[j][k])) << j << " " << k << " " << eps;
                EXPECT_TRUE(same_bits(eps_out[j][k], expected_eps[j][k])) << j << " " << k << " " << eps;
                EXPECT_EQ(calls[j][k], expected_calls[j][k]) << j << " " << k << " " << eps;
            }
        }
        EXPECT_EQ(calls[1][0], 5);  // the cubic stops at level 1
        if (eps == 1e-8) {
            EXPECT_EQ(calls[2][0], 1025);  // the kink runs to the last level
        }
    }
}

}  // namespace
