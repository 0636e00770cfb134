#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "gear/leqs.hpp"
#include "network/equations.hpp"
#include "tests/gear/leqs_reference.hpp"

namespace {

using namespace bbn;

class Leqs : public ::testing::Test {
protected:
    void SetUp() override { saved = gequa; }
    void TearDown() override { gequa = saved; }
    Gequa saved;
};

TEST_F(Leqs, IdentityReturnsTheRightHandSide) {
    const double b[8] = {1.5, -2.25, 3e-7, 0.0, -4e12, 6.02e23, 1e-300, -7.0};
    for (int i = 1; i <= n_nuc; ++i) {
        gequa.newton_rhs(i) = b[i - 1];
        for (int j = 1; j <= n_nuc; ++j) gequa.iter_matrix(i, j) = i == j ? 1.0 : 0.0;
    }
    Abund x;
    solve_equation(x);
    for (int i = 1; i <= n_nuc; ++i) EXPECT_EQ(x(i), b[i - 1]) << i;
}

TEST_F(Leqs, DiagonalMatrixDividesEachRow) {
    const double d[8] = {2.0, -3.0, 0.7, 1e-9, -5e8, 1.0, 3.3, -0.125};
    const double b[8] = {1.0, 1.0, -2.5, 7e-3, 4.0, 0.0, -1.1, 9.0};
    for (int i = 1; i <= n_nuc; ++i) {
        gequa.newton_rhs(i) = b[i - 1];
        for (int j = 1; j <= n_nuc; ++j) gequa.iter_matrix(i, j) = i == j ? d[i - 1] : 0.0;
    }
    Abund x;
    solve_equation(x);
    for (int i = 1; i <= n_nuc; ++i) EXPECT_EQ(x(i), b[i - 1] / d[i - 1]) << i;
}

TEST(LeqsSmall, SingleEquation) {
    const double cases[][2] = {{4.0, 3.0}, {-0.3, 1.7}, {1e-200, 1e100}};
    for (const auto& c : cases) {
        double a = c[0];
        double b = c[1];
        leqs(&a, &b, 1, 1);
        EXPECT_EQ(b, c[1] / c[0]);
    }
}

TEST(LeqsSmall, LeadingDimensionLargerThanOrder) {
    // 2 x 2 system stored in a 3-row array; row 3 must be ignored.
    double a[6] = {4.0, 2.0, 99.0, 1.0, 3.0, 99.0};
    double b[2] = {6.0, 8.0};
    leqs(a, b, 2, 3);
    EXPECT_NEAR(b[0], 1.0, 1e-15);
    EXPECT_NEAR(b[1], 2.0, 1e-15);
    EXPECT_EQ(a[2], 99.0);
    EXPECT_EQ(a[5], 99.0);
}

TEST(LeqsSmall, NoRowExchangeGivesNonFiniteResult) {
    // a(1,1) = 0: the first multiplier divides by zero.
    double a[9] = {0.0, 1.0, 2.0, 1.0, 1.0, 0.0, 2.0, 0.5, 1.0};
    double b[3] = {1.0, 2.0, 3.0};
    leqs(a, b, 3, 3);
    bool all_finite = true;
    for (double v : b) all_finite = all_finite && std::isfinite(v);
    EXPECT_FALSE(all_finite);
}

TEST(LeqsSmall, ZeroMultiplierLeavesItsRowAlone) {
    // Row 2 starts with -0, so its multiplier is +0: updating the row anyway
    // would turn its -0 in column 3 into +0.
    double a[9] = {1.0, -0.0, 0.0, 1.0, 1.0, 0.0, 1.0, -0.0, 1.0};
    double b[3] = {1.0, 1.0, 1.0};
    leqs(a, b, 3, 3);
    EXPECT_TRUE(std::signbit(a[7]));
}

TEST_F(Leqs, RepeatedSolvesAreIdenticalAndKeepTheMatrix) {
    std::mt19937_64 gen(21);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 1; i <= n_nuc; ++i) {
        gequa.newton_rhs(i) = u(gen);
        for (int j = 1; j <= n_nuc; ++j) gequa.iter_matrix(i, j) = (i == j ? 4.0 : 0.0) + u(gen);
    }
    const Gequa before = gequa;
    Abund x1, x2;
    solve_equation(x1);
    solve_equation(x2);
    EXPECT_EQ(std::memcmp(&before, &gequa, sizeof(Gequa)), 0);
    EXPECT_EQ(std::memcmp(&x1, &x2, sizeof(Abund)), 0);
}

TEST_F(Leqs, RandomWellConditionedSystemsHaveSmallResiduals) {
    std::mt19937_64 gen(22);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_real_distribution<double> lg(-3.0, 3.0);
    for (int trial = 0; trial < 100; ++trial) {
        // Rows of very different scale, dominant diagonal.
        for (int i = 1; i <= n_nuc; ++i) {
            const double row_scale = std::pow(10.0, lg(gen));
            gequa.newton_rhs(i) = row_scale * u(gen);
            for (int j = 1; j <= n_nuc; ++j)
                gequa.iter_matrix(i, j) = row_scale * ((i == j ? 9.0 : 0.0) + u(gen));
        }
        Abund x;
        solve_equation(x);
        for (int i = 1; i <= n_nuc; ++i) {
            double ax = 0.0;
            double mag = std::fabs(gequa.newton_rhs(i));
            for (int j = 1; j <= n_nuc; ++j) {
                ax += gequa.iter_matrix(i, j) * x(j);
                mag += std::fabs(gequa.iter_matrix(i, j) * x(j));
            }
            EXPECT_LE(std::fabs(ax - gequa.newton_rhs(i)), 1e-14 * mag) << trial << " row " << i;
        }
    }
}

// Bit for bit, except that any NaN equals any NaN: which operand's NaN an
// addition passes on depends on the operand order the compiler picks, and
// nothing downstream tells NaNs apart.
bool same_value(double x, double y) {
    if (std::isnan(x) && std::isnan(y)) return true;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// Matrices with structural zeros, signed zeros, rows of very different
// scale, odd orders, a leading dimension above the order, and non-finite
// entries: the solver gives, bit for bit, what the row-by-row reference gives.
TEST(LeqsSmall, EqualsRowByRowReference) {
    std::mt19937_64 gen(23);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_real_distribution<double> lg(-30.0, 30.0);
    std::uniform_int_distribution<int> pick(0, 19);
    const double specials[] = {0.0, -0.0, INFINITY, -INFINITY, NAN, 1e-310, -1e308};
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = 1 + trial % 9;
        const int ndim = n + trial % 2;
        double a[90];
        double b[10];
        for (int k = 0; k < 90; ++k) a[k] = -1.0;
        for (int i = 0; i < n; ++i) {
            const double scale = std::pow(10.0, lg(gen));
            b[i] = scale * u(gen);
            for (int j = 0; j < n; ++j) {
                const int c = pick(gen);
                double v = scale * ((i == j ? 3.0 : 0.0) + u(gen));
                if (c < 8) v = c % 2 ? 0.0 : -0.0;  // zeros, as in the network matrix
                if (c == 19 && trial % 7 == 0) v = specials[trial % 7 == 0 ? (trial / 7) % 7 : 0];
                a[j * ndim + i] = v;
            }
        }
        double a2[90];
        double b2[10];
        std::memcpy(a2, a, sizeof a);
        std::memcpy(b2, b, sizeof b);
        leqs(a, b, n, ndim);
        reference::leqs_rows(a2, b2, n, ndim);
        for (int k = 0; k < 90; ++k) ASSERT_TRUE(same_value(a[k], a2[k])) << trial << " entry " << k;
        for (int i = 0; i < n; ++i) ASSERT_TRUE(same_value(b[i], b2[i])) << trial << " row " << i;
    }
}

// solve_equation keeps the factored matrix for the next right-hand side;
// every solve must still be what a fresh leqs on the current gequa gives,
// also when the matrix changes in a single bit or between signed zeros.
TEST_F(Leqs, RepeatedRightHandSidesEqualFreshSolves) {
    std::mt19937_64 gen(24);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 5);
    for (int trial = 0; trial < 200; ++trial) {
        if (trial % 4 == 0) {
            for (int i = 1; i <= n_nuc; ++i)
                for (int j = 1; j <= n_nuc; ++j)
                    gequa.iter_matrix(i, j) = pick(gen) == 0 ? (trial % 8 == 0 ? 0.0 : -0.0) : (i == j ? 2.0 : 0.0) + u(gen);
        } else if (trial % 4 == 1) {
            double& e = gequa.iter_matrix(1 + trial % n_nuc, 1 + (trial / 8) % n_nuc);
            e = std::nextafter(e, 10.0);
        } else if (trial % 4 == 2) {
            double& e = gequa.iter_matrix(1 + trial % n_nuc, 1 + (trial / 8) % n_nuc);
            e = e == 0.0 ? -e : e;  // 0 <-> -0 where the entry is a zero
        }
        for (int i = 1; i <= n_nuc; ++i) gequa.newton_rhs(i) = u(gen);
        Mat<n_nuc, n_nuc> a = gequa.iter_matrix;
        Abund expected;
        for (int i = 1; i <= n_nuc; ++i) expected(i) = gequa.newton_rhs(i);
        reference::leqs_rows(a.data(), expected.data(), n_nuc, n_nuc);
        Abund x;
        solve_equation(x);
        for (int i = 1; i <= n_nuc; ++i) ASSERT_TRUE(same_value(x(i), expected(i))) << trial << " row " << i;
    }
}

}  // namespace
