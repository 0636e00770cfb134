#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "gear/leqs.hpp"
#include "network/equations.hpp"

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

}  // namespace
