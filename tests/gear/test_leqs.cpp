// The dense solver of the corrector's Newton systems: leqs against a
// row-by-row reference, and solve_equation with its kept factorisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "gear/leqs.hpp"
#include "network/nuclides.hpp"
#include "tests/support/reference_leqs_rows.hpp"
#include "tests/support/reference_gear.hpp"

namespace {

using namespace bbn;

// A Newton system of the network's size and a solver that has factored
// nothing yet.
struct NetworkSolve {
    Gequa<n_nuc> gequa{};
    LeqsCache<n_nuc> cache{};
};

// Bit for bit, except that any NaN equals any NaN: which operand's NaN an
// addition passes on depends on the operand order the compiler picks, and
// nothing downstream tells NaNs apart.
bool same_value(double x, double y) {
    if (std::isnan(x) && std::isnan(y)) return true;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// The identity returns the right-hand side, a diagonal matrix divides each
// row by its entry, for every size (odd sizes leave a row without a partner
// in the two-rows-at-a-time passes).
template <int N>
void identity_and_diagonal() {
    SCOPED_TRACE(::testing::Message() << "N = " << N);
    const double b[13] = {1.5, -2.25, 3e-7, 0.0, -4e12, 6.02e23, 1e-300, -7.0, 2.5, -0.0, 1e300, -3.3e-5, 11.0};
    const double d[13] = {2.0, -3.0, 0.7, 1e-9, -5e8, 1.0, 3.3, -0.125, 1e200, -1e-200, 6.0, 0.1, -9.5};
    Gequa<N> gequa{};
    LeqsCache<N> cache{};
    Vec<double, N> x;
    for (int i = 1; i <= N; ++i) {
        gequa.newton_rhs(i) = b[i - 1];
        for (int j = 1; j <= N; ++j) gequa.iter_matrix(i, j) = i == j ? 1.0 : 0.0;
    }
    solve_equation(gequa, cache, x);
    for (int i = 1; i <= N; ++i) EXPECT_TRUE(same_value(x(i), b[i - 1])) << "identity, row " << i;

    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) gequa.iter_matrix(i, j) = i == j ? d[i - 1] : 0.0;
    solve_equation(gequa, cache, x);
    for (int i = 1; i <= N; ++i) EXPECT_TRUE(same_value(x(i), b[i - 1] / d[i - 1])) << "diagonal, row " << i;
}

TEST(Leqs, IdentityReturnsTheRightHandSideAndDiagonalDividesEachRow) {
    identity_and_diagonal<1>();
    identity_and_diagonal<2>();
    identity_and_diagonal<3>();
    identity_and_diagonal<n_nuc>();
    identity_and_diagonal<9>();
    identity_and_diagonal<13>();
}

TEST(LeqsSmall, SingleEquation) {
    const double cases[][2] = {{4.0, 3.0}, {-0.3, 1.7}, {1e-200, 1e100}};
    for (const auto& c : cases) {
        double a = c[0];
        double b = c[1];
        reference::leqs(&a, &b, 1, 1);
        EXPECT_EQ(b, c[1] / c[0]);
    }
}

TEST(LeqsSmall, LeadingDimensionLargerThanOrder) {
    // 2 x 2 system stored in a 3-row array; row 3 must be ignored.
    double a[6] = {4.0, 2.0, 99.0, 1.0, 3.0, 99.0};
    double b[2] = {6.0, 8.0};
    reference::leqs(a, b, 2, 3);
    EXPECT_NEAR(b[0], 1.0, 1e-15);
    EXPECT_NEAR(b[1], 2.0, 1e-15);
    EXPECT_EQ(a[2], 99.0);
    EXPECT_EQ(a[5], 99.0);
}

TEST(LeqsSmall, NoRowExchangeGivesNonFiniteResult) {
    // a(1,1) = 0: the first multiplier divides by zero.
    double a[9] = {0.0, 1.0, 2.0, 1.0, 1.0, 0.0, 2.0, 0.5, 1.0};
    double b[3] = {1.0, 2.0, 3.0};
    reference::leqs(a, b, 3, 3);
    bool all_finite = true;
    for (double v : b) all_finite = all_finite && std::isfinite(v);
    EXPECT_FALSE(all_finite);
}

TEST(LeqsSmall, ZeroMultiplierLeavesItsRowAlone) {
    // Row 2 starts with -0, so its multiplier is +0: updating the row anyway
    // would turn its -0 in column 3 into +0.
    double a[9] = {1.0, -0.0, 0.0, 1.0, 1.0, 0.0, 1.0, -0.0, 1.0};
    double b[3] = {1.0, 1.0, 1.0};
    reference::leqs(a, b, 3, 3);
    EXPECT_TRUE(std::signbit(a[7]));
}

// The solve reads the Newton system and leaves it as it was; solving again
// gives the same bits.
template <int N>
void repeated_solves_are_identical(std::uint64_t seed) {
    SCOPED_TRACE(::testing::Message() << "N = " << N);
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Gequa<N> gequa{};
    LeqsCache<N> cache{};
    for (int i = 1; i <= N; ++i) {
        gequa.newton_rhs(i) = u(gen);
        for (int j = 1; j <= N; ++j) gequa.iter_matrix(i, j) = (i == j ? 4.0 : 0.0) + u(gen);
    }
    const Gequa<N> before = gequa;
    Vec<double, N> x1, x2;
    solve_equation(gequa, cache, x1);
    solve_equation(gequa, cache, x2);
    EXPECT_EQ(std::memcmp(&before, &gequa, sizeof(Gequa<N>)), 0);
    EXPECT_EQ(std::memcmp(&x1, &x2, sizeof x1), 0);
    // A second solver that has factored nothing gives the same bits too.
    LeqsCache<N> fresh{};
    Vec<double, N> x3;
    solve_equation(gequa, fresh, x3);
    EXPECT_EQ(std::memcmp(&x1, &x3, sizeof x1), 0);
}

TEST(Leqs, RepeatedSolvesAreIdenticalAndKeepTheMatrix) {
    repeated_solves_are_identical<n_nuc>(21);
    repeated_solves_are_identical<1>(31);
    repeated_solves_are_identical<3>(32);
    repeated_solves_are_identical<7>(33);
}

TEST(Leqs, RandomWellConditionedSystemsHaveSmallResiduals) {
    std::mt19937_64 gen(22);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_real_distribution<double> lg(-3.0, 3.0);
    NetworkSolve s;
    for (int trial = 0; trial < 100; ++trial) {
        // Rows of very different scale, dominant diagonal.
        for (int i = 1; i <= n_nuc; ++i) {
            const double row_scale = std::pow(10.0, lg(gen));
            s.gequa.newton_rhs(i) = row_scale * u(gen);
            for (int j = 1; j <= n_nuc; ++j)
                s.gequa.iter_matrix(i, j) = row_scale * ((i == j ? 9.0 : 0.0) + u(gen));
        }
        Abund x;
        solve_equation(s.gequa, s.cache, x);
        for (int i = 1; i <= n_nuc; ++i) {
            double ax = 0.0;
            double mag = std::fabs(s.gequa.newton_rhs(i));
            for (int j = 1; j <= n_nuc; ++j) {
                ax += s.gequa.iter_matrix(i, j) * x(j);
                mag += std::fabs(s.gequa.iter_matrix(i, j) * x(j));
            }
            EXPECT_LE(std::fabs(ax - s.gequa.newton_rhs(i)), 1e-14 * mag) << trial << " row " << i;
        }
    }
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
        reference::leqs(a, b, n, ndim);
        reference::leqs_rows(a2, b2, n, ndim);
        for (int k = 0; k < 90; ++k) ASSERT_TRUE(same_value(a[k], a2[k])) << trial << " entry " << k;
        for (int i = 0; i < n; ++i) ASSERT_TRUE(same_value(b[i], b2[i])) << trial << " row " << i;
    }
}

// solve_equation keeps the factored matrix for the next right-hand side;
// every solve must still be what a fresh row-by-row solve of the current
// Newton system gives, also when the matrix changes in a single bit or
// between signed zeros, and for every size of system (the factors of an odd
// size have a last row without a partner), with structural zeros and
// non-finite entries.
template <int N>
void repeated_rhs_equal_fresh_solves(std::uint64_t seed) {
    SCOPED_TRACE(::testing::Message() << "N = " << N);
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 5);
    const double specials[] = {INFINITY, -INFINITY, NAN, 1e-310, -1e308};
    Gequa<N> gequa{};
    LeqsCache<N> cache{};
    for (int trial = 0; trial < 200; ++trial) {
        if (trial % 4 == 0) {
            for (int i = 1; i <= N; ++i)
                for (int j = 1; j <= N; ++j)
                    gequa.iter_matrix(i, j) =
                        pick(gen) == 0 ? (trial % 8 == 0 ? 0.0 : -0.0) : (i == j ? 2.0 : 0.0) + u(gen);
            if (trial % 40 == 20) gequa.iter_matrix(1 + trial % N, 1 + (trial / 3) % N) = specials[(trial / 40) % 5];
        } else if (trial % 4 == 1) {
            double& e = gequa.iter_matrix(1 + trial % N, 1 + (trial / 8) % N);
            e = std::nextafter(e, 10.0);
        } else if (trial % 4 == 2) {
            double& e = gequa.iter_matrix(1 + trial % N, 1 + (trial / 8) % N);
            e = e == 0.0 ? -e : e;  // 0 <-> -0 where the entry is a zero
        }
        for (int i = 1; i <= N; ++i) gequa.newton_rhs(i) = u(gen);
        Mat<N, N> a = gequa.iter_matrix;
        Vec<double, N> expected;
        for (int i = 1; i <= N; ++i) expected(i) = gequa.newton_rhs(i);
        reference::leqs_rows(a.data(), expected.data(), N, N);
        Vec<double, N> x;
        solve_equation(gequa, cache, x);
        for (int i = 1; i <= N; ++i) ASSERT_TRUE(same_value(x(i), expected(i))) << trial << " row " << i;
    }
}

TEST(Leqs, RepeatedRightHandSidesEqualFreshSolves) {
    repeated_rhs_equal_fresh_solves<n_nuc>(24);
    repeated_rhs_equal_fresh_solves<1>(41);
    repeated_rhs_equal_fresh_solves<2>(42);
    repeated_rhs_equal_fresh_solves<3>(43);
    repeated_rhs_equal_fresh_solves<5>(44);
    repeated_rhs_equal_fresh_solves<9>(45);
    repeated_rhs_equal_fresh_solves<12>(46);
}

// The factorisation kept is that of the solver passed in: two solvers used
// in turn on two different matrices each keep their own, and every solve
// is that of its own matrix.
TEST(Leqs, EachSolverKeepsItsOwnFactorisation) {
    std::mt19937_64 gen(25);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    NetworkSolve s1, s2;
    for (int i = 1; i <= n_nuc; ++i)
        for (int j = 1; j <= n_nuc; ++j) {
            s1.gequa.iter_matrix(i, j) = (i == j ? 3.0 : 0.0) + u(gen);
            s2.gequa.iter_matrix(i, j) = (i == j ? -5.0 : 0.0) + u(gen);
        }
    for (int trial = 0; trial < 20; ++trial) {
        NetworkSolve* s = trial % 2 == 0 ? &s1 : &s2;
        for (int i = 1; i <= n_nuc; ++i) s->gequa.newton_rhs(i) = u(gen);
        Mat<n_nuc, n_nuc> a = s->gequa.iter_matrix;
        Abund expected;
        for (int i = 1; i <= n_nuc; ++i) expected(i) = s->gequa.newton_rhs(i);
        reference::leqs_rows(a.data(), expected.data(), n_nuc, n_nuc);
        Abund x;
        solve_equation(s->gequa, s->cache, x);
        for (int i = 1; i <= n_nuc; ++i) ASSERT_TRUE(same_value(x(i), expected(i))) << trial << " row " << i;
        EXPECT_EQ(std::memcmp(&s->cache.matrix, &s->gequa.iter_matrix, sizeof a), 0);
    }
}

}  // namespace

namespace {

using namespace bbn;

// The corrector's path: one factorisation per matrix, then any number of
// right-hand sides, each what a fresh row-by-row solve gives; a later
// solve_equation of another matrix is that matrix's, not the one factored.
TEST(Leqs, FactorOnceThenApplyEqualsFreshSolves) {
    std::mt19937_64 gen(26);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 3);
    NetworkSolve s;
    for (int trial = 0; trial < 300; ++trial) {
        for (int i = 1; i <= n_nuc; ++i)
            for (int j = 1; j <= n_nuc; ++j)
                s.gequa.iter_matrix(i, j) = pick(gen) == 0 ? (trial % 2 ? 0.0 : -0.0) : (i == j ? 2.0 : 0.0) + u(gen);
        if (trial % 50 == 7) s.gequa.iter_matrix(1 + trial % n_nuc, 1 + (trial / 3) % n_nuc) = INFINITY;
        factor_equation(s.gequa, s.cache);
        for (int rhs = 0; rhs < 3; ++rhs) {
            for (int i = 1; i <= n_nuc; ++i) s.gequa.newton_rhs(i) = rhs == 2 && i % 3 == 0 ? -0.0 : u(gen);
            Mat<n_nuc, n_nuc> a = s.gequa.iter_matrix;
            Abund expected;
            for (int i = 1; i <= n_nuc; ++i) expected(i) = s.gequa.newton_rhs(i);
            reference::leqs_rows(a.data(), expected.data(), n_nuc, n_nuc);
            Abund x;
            apply_equation(s.gequa, s.cache, x);
            for (int i = 1; i <= n_nuc; ++i) ASSERT_TRUE(same_value(x(i), expected(i))) << trial << " row " << i;
        }
        if (trial % 10 == 0) {
            // solve_equation keeps A; the factorisation of another matrix B
            // in between must not pass for A's.
            const Mat<n_nuc, n_nuc> a_kept = s.gequa.iter_matrix;
            Mat<n_nuc, n_nuc> a = a_kept;
            Abund expected;
            for (int i = 1; i <= n_nuc; ++i) expected(i) = s.gequa.newton_rhs(i);
            reference::leqs_rows(a.data(), expected.data(), n_nuc, n_nuc);
            Abund x;
            solve_equation(s.gequa, s.cache, x);
            s.gequa.iter_matrix(2, 5) = s.gequa.iter_matrix(2, 5) + 0.5;
            factor_equation(s.gequa, s.cache);
            s.gequa.iter_matrix = a_kept;
            solve_equation(s.gequa, s.cache, x);
            for (int i = 1; i <= n_nuc; ++i) ASSERT_TRUE(same_value(x(i), expected(i))) << trial << " row " << i;
        }
    }
}

}  // namespace
