/*
 * Checks the network equations in three layers that build on one another. Reaction rates and
 * abundances, mostly drawn from a fixed seed per test, go into rhs, whose output is tested for
 * baryon conservation, a zero step and a case with weak terms alone. The Jacobian from
 * reference::fprim is then compared with central differences of rhs, with known zeros and with
 * written-out entries. Last, makejac is compared bit for bit with one minus gamma times that
 * Jacobian, so its expected values rest on the earlier checks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "network/equations.hpp"
#include "network/nucl_rates.hpp"
#include "tests/support/reference_network.hpp"

namespace {

using namespace bbn;

// Starts at 1 to match the one-based y(k), f(k) and jac(i, j).
enum { n = 1, p, D, T, He3, He4, Li7, Be7 };
// Entry 0 is padding so that the enum indexes the table directly: mass_number[He4] is entry 6,
// which is 4.
const double mass_number[n_nuc + 1] = {0, 1, 1, 2, 3, 3, 4, 7, 7};

// Random rates spread over ten decades and abundances in (0, 1).
void fill_random(std::mt19937_64& gen, Gnurate& g, Abund& y) {
    // Drawing the exponent uniformly gives each decade from 1e-5 to 1e5 the same share.
    std::uniform_real_distribution<double> lg(-5.0, 5.0);
    // The lower bound keeps abundances away from zero, since the Jacobian test divides by y(j).
    std::uniform_real_distribution<double> ab(0.01, 1.0);
    for (int r = 1; r <= n_slots; ++r) {
        g.rate_fwd_eff(r) = std::pow(10.0, lg(gen));
        g.rate_rev_eff(r) = std::pow(10.0, lg(gen));
    }
    for (int k = 1; k <= n_nuc; ++k) y(k) = ab(gen);
}

// The equations read the effective rates only: the raw ones are left at
// values that would show.
class NetworkEquations : public ::testing::Test {
protected:
    // Runs before each test on a new fixture. fill_random later writes only the effective slots,
    // so the raw values stay in place and would swamp rates of at most 1e5 if an equation read
    // them.
    void SetUp() override {
        for (int r = 1; r <= n_slots; ++r) {
            g.rate_fwd(r) = 1e30;
            g.rate_rev(r) = -1e30;
        }
    }
    void randomize(std::mt19937_64& gen, Abund& y) { fill_random(gen, g, y); }
    double F(int r) const { return g.rate_fwd_eff(r); }
    double R(int r) const { return g.rate_rev_eff(r); }
    double largest_flux(const Abund& y) const;
    Gnurate g{};
};

// Forward plus reverse flux of every reaction: the size of the terms that
// cancel in the baryon balance.
double NetworkEquations::largest_flux(const Abund& y) const {
    // Pairs of identical nuclei carry a half so that no pair counts twice: reactions 4 and 5
    // forward, reaction 11 in reverse.
    const double flux[] = {
        F(1) * y(p) + R(1) * y(n),
        F(2) * y(n) * y(p) + R(2) * y(D),
        F(3) * y(p) * y(D) + R(3) * y(He3),
        F(4) * y(D) * y(D) / 2 + R(4) * y(n) * y(He3),
        F(5) * y(D) * y(D) / 2 + R(5) * y(p) * y(T),
        F(6) * y(D) * y(T) + R(6) * y(n) * y(He4),
        F(7) * y(T) * y(He4) + R(7) * y(Li7),
        F(8) * y(n) * y(He3) + R(8) * y(p) * y(T),
        F(9) * y(D) * y(He3) + R(9) * y(p) * y(He4),
        F(10) * y(He3) * y(He4) + R(10) * y(Be7),
        F(11) * y(p) * y(Li7) + R(11) * y(He4) * y(He4) / 2,
        F(12) * y(n) * y(Be7) + R(12) * y(p) * y(Li7),
        F(13) * y(p) * y(T) + R(13) * y(He4),
    };
    double m = 0.0;
    for (double v : flux) m = v > m ? v : m;
    return m;
}

TEST_F(NetworkEquations, BaryonNumberIsConserved) {
    std::mt19937_64 gen(11);
    for (int trial = 0; trial < 200; ++trial) {
        Abund y, f;
        randomize(gen, y);
        // With a step of 1, f is the rate of change itself and compares directly with the fluxes.
        rhs(g, y, f, 1.0);
        double sum = 0.0;
        for (int k = 1; k <= n_nuc; ++k) sum += mass_number[k] * f(k);
        // 18 terms at most per sum, weights up to 7: a few hundred ulps.
        EXPECT_LE(std::fabs(sum), 1e-13 * largest_flux(y)) << trial;
    }
}

TEST_F(NetworkEquations, ZeroStepGivesZero) {
    std::mt19937_64 gen(12);
    Abund y, f;
    randomize(gen, y);
    y(Li7) = -1e-12;  // trial abundances may be slightly negative
    rhs(g, y, f, 0.0);
    for (int k = 1; k <= n_nuc; ++k) EXPECT_EQ(f(k), 0.0) << k;
}

TEST_F(NetworkEquations, OnlyWeakTermsWhenNuclearRatesVanish) {
    for (int r = 1; r <= n_slots; ++r) {
        g.rate_fwd_eff(r) = 0.0;
        g.rate_rev_eff(r) = 0.0;
    }
    // Both rates and the step 0.125 are exact in binary, and scaling by a power of two adds no
    // rounding, so exact comparison works. Here dn is 0.2625 - 0.54375 = -0.28125, and f(n) is
    // about -0.03516.
    g.rate_fwd_eff(1) = 0.4375;
    g.rate_rev_eff(1) = 1.8125;
    Abund y;
    const double v[8] = {0.3, 0.6, 1e-3, 2e-4, 3e-4, 0.02, 1e-9, 2e-9};
    for (int k = 1; k <= n_nuc; ++k) y(k) = v[k - 1];
    Abund f;
    const double h = 0.125;
    rhs(g, y, f, h);
    const double dn = 0.4375 * 0.6 - 1.8125 * 0.3;
    EXPECT_EQ(f(n), h * dn);
    EXPECT_EQ(f(p), -(h * dn));
    for (int k = 3; k <= n_nuc; ++k) EXPECT_EQ(f(k), 0.0) << k;

    Mat<n_nuc, n_nuc> jac;
    reference::fprim(g, y, jac);
    for (int i = 1; i <= n_nuc; ++i)
        for (int j = 1; j <= n_nuc; ++j) {
            double expected = 0.0;
            if (i == n && j == n) expected = -1.8125;
            if (i == n && j == p) expected = 0.4375;
            if (i == p && j == n) expected = 1.8125;
            if (i == p && j == p) expected = -0.4375;
            EXPECT_EQ(jac(i, j), expected) << i << "," << j;
        }
}

// The right-hand side is quadratic in y, so a central difference is exact
// apart from rounding.
TEST_F(NetworkEquations, JacobianMatchesCentralDifferences) {
    std::mt19937_64 gen(13);
    for (int trial = 0; trial < 50; ++trial) {
        Abund y;
        randomize(gen, y);
        Mat<n_nuc, n_nuc> jac;
        reference::fprim(g, y, jac);
        for (int j = 1; j <= n_nuc; ++j) {
            const double step = 1e-3 * y(j);
            Abund yu = y, yd = y, fu, fd;
            yu(j) = y(j) + step;
            yd(j) = y(j) - step;
            rhs(g, yu, fu, 1.0);
            rhs(g, yd, fd, 1.0);
            for (int i = 1; i <= n_nuc; ++i) {
                // Divides by the distance between the rounded points actually used, not by twice
                // the nominal step.
                const double fd_ij = (fu(i) - fd(i)) / (yu(j) - yd(j));
                // Rounding in rhs is about 1e-16 of the largest flux; divided by 2e-3 y(j) it
                // becomes about 5e-14 of this scale, well inside the tolerance.
                const double scale = largest_flux(y) / y(j);
                EXPECT_NEAR(jac(i, j), fd_ij, 1e-9 * scale) << trial << " " << i << "," << j;
            }
        }
    }
}

TEST_F(NetworkEquations, UnlinkedPairsAreExactlyZero) {
    std::mt19937_64 gen(14);
    Abund y;
    randomize(gen, y);
    Mat<n_nuc, n_nuc> jac;
    // The 99 exposes any entry fprim fails to write, zeros included.
    for (int i = 1; i <= n_nuc; ++i)
        for (int j = 1; j <= n_nuc; ++j) jac(i, j) = 99.0;
    reference::fprim(g, y, jac);
    const int zeros[8][2] = {{D, Li7}, {D, Be7}, {T, Be7}, {He3, Li7}, {Li7, D}, {Li7, He3}, {Be7, D}, {Be7, T}};
    int n_zero = 0;
    for (int i = 1; i <= n_nuc; ++i)
        for (int j = 1; j <= n_nuc; ++j)
            if (jac(i, j) == 0.0) ++n_zero;
    // The exact count also proves that every linked pair has a nonzero entry.
    EXPECT_EQ(n_zero, 8);
    for (const auto& z : zeros) EXPECT_EQ(jac(z[0], z[1]), 0.0) << z[0] << "," << z[1];
}

// Entries with their terms in the order of the reactions.
TEST_F(NetworkEquations, JacobianExampleEntries) {
    std::mt19937_64 gen(15);
    Abund y;
    randomize(gen, y);
    Mat<n_nuc, n_nuc> jac;
    reference::fprim(g, y, jac);
    EXPECT_EQ(jac(D, D), -R(2) - F(3) * y(p) - 2 * F(4) * y(D) - 2 * F(5) * y(D) - F(6) * y(T) - F(9) * y(He3));
    // Reverse reaction 11 has flux R(11) y(He4)^2 / 2 and uses up two He4, so its derivative here
    // is 2 R(11) y(He4); the proton entry below gains one nucleus per reaction and has no factor
    // 2.
    EXPECT_EQ(jac(He4, He4),
              -R(6) * y(n) - F(7) * y(T) - R(9) * y(p) - F(10) * y(He3) - 2 * R(11) * y(He4) - R(13));
    EXPECT_EQ(jac(p, He4), R(11) * y(He4) - R(9) * y(p) + R(13));
    EXPECT_EQ(jac(n, p), F(1) - F(2) * y(n) + R(8) * y(T) + R(12) * y(Li7));
}

TEST_F(NetworkEquations, IterationMatrix) {
    std::mt19937_64 gen(16);
    Abund y;
    randomize(gen, y);
    Mat<n_nuc, n_nuc> m;
    for (int i = 1; i <= n_nuc; ++i)
        for (int j = 1; j <= n_nuc; ++j) m(i, j) = 99.0;
    makejac(g, 0.0, y, m);
    Mat<n_nuc, n_nuc> jac;
    reference::fprim(g, y, jac);
    // Off the diagonal -(J 0): a zero with the sign opposite to J's.
    for (int i = 1; i <= n_nuc; ++i)
        for (int j = 1; j <= n_nuc; ++j) {
            const double expected = i == j ? 1.0 : -(jac(i, j) * 0.0);
            // Compares bytes because == treats 0.0 and -0.0 as equal.
            EXPECT_EQ(std::memcmp(&m(i, j), &expected, sizeof expected), 0) << i << "," << j;
        }

    const double gamma = 3.0e-3;
    for (int i = 1; i <= n_nuc; ++i)
        for (int j = 1; j <= n_nuc; ++j) m(i, j) = 99.0;
    makejac(g, gamma, y, m);
    for (int i = 1; i <= n_nuc; ++i)
        for (int j = 1; j <= n_nuc; ++j) {
            // The product is rounded before 1 is added on the diagonal; another grouping or a
            // fused multiply-add could change the last bit and fail the comparison.
            const double off = -(jac(i, j) * gamma);
            const double expected = i == j ? 1.0 + off : off;
            EXPECT_EQ(std::memcmp(&m(i, j), &expected, sizeof expected), 0) << i << "," << j;
        }
}

}  // namespace
