/*
 * Checks the nuclide table, the starting abundances and the baryon count. Slots 1 to n_nuc run n,
 * p, D, T, 3He, 4He, 7Li, 7Be; set_bbn_y fills them from a history, and bconserv hands back one
 * minus the sum of mass number times abundance. Nearly all comparisons are exact, so expected
 * values repeat the order of operations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "crmath/crmath.hpp"
#include "network/nuclides.hpp"
#include "thermo/cosmic_history.hpp"

namespace {

using namespace bbn;

TEST(Nuclides, LabelsAndMassNumbers) {
    // Labels are right-aligned to three characters, and the padding is part of the comparison.
    const char* labels[] = {"  n", "  p", "  D", "  T", "3He", "4He", "7Li", "7Be"};
    const std::int32_t mass[] = {1, 1, 2, 3, 3, 4, 7, 7};
    for (int k = 1; k <= n_nuc; ++k) {
        EXPECT_EQ(std::string(g_ch_isot[k]), labels[k - 1]) << k;
        EXPECT_EQ(g_ia_isot[k], mass[k - 1]) << k;
    }
}

// set_bbn_y reads hist_temp(1) alone: the other entries of the history are
// filled with values that would show if they were used.
std::unique_ptr<Gprotd> history_starting_at(double temp) {
    auto g = std::make_unique<Gprotd>();
    for (int i = 1; i <= n_rows; ++i) {
        g->hist_time(i) = 1e-5 * i;
        g->hist_temp(i) = 0.5 * temp;
        g->hist_rho_b(i) = 3.0;
        g->hist_zplus1(i) = 7.0;
        g->hist_temp_nu(i) = 2.0 * temp;
    }
    // Must follow the loop, which also writes entry 1, with half of temp.
    g->hist_temp(1) = temp;
    return g;
}

TEST(Nuclides, NeutronProtonEquilibriumAtFirstHistoryTemperature) {
    for (double temp : {1e11, 1.0003717e11, 3.2e10}) {
        const auto gprotd = history_starting_at(temp);
        Abund y;
        // Nonzero beforehand, so the zeros expected in slots 3 to 8 must come from set_bbn_y.
        for (int k = 1; k <= n_nuc; ++k) y(k) = 0.125;
        set_bbn_y(y, *gprotd);
        // At 1e11 the exponent is about 0.150, giving yn of about 0.4625, inside the bounds tested
        // at the end.
        const double yn = 1.0 / (bbn::cr::exp(15008466066.62959 / temp) + 1.0);
        EXPECT_EQ(y(1), yn) << temp;
        EXPECT_EQ(y(2), 1.0 - yn) << temp;
        for (int k = 3; k <= n_nuc; ++k) EXPECT_EQ(y(k), 0.0) << k;
        double residual = -1.0;
        bconserv(y, residual);
        EXPECT_EQ(residual, 0.0) << temp;
    }
    const auto gprotd = history_starting_at(1e11);
    Abund y;
    set_bbn_y(y, *gprotd);
    EXPECT_LT(y(1), 0.5);
    EXPECT_GT(y(1), 0.45);
}

TEST(Nuclides, BaryonResidual) {
    struct Case {
        double y[8];
        double residual;
    };
    // Binary fractions keep each sum exact; the last case gives 1 - 0.5 - 0.5 - 7 x 0.0625 =
    // -0.4375.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0.25, 0, 0}, 0.0},               // pure helium-4
        {{0, 0, 0, 0, 0, 0, 0, 0}, 1.0},                  // nothing
        {{0, 0.5, 0.25, 0, 0, 0, 0, 0}, 0.0},             // hydrogen and deuterium
        {{0, 0, 0, 0, 0, 0, 0, 0.125}, 0.125},            // 7/8 of the baryons in 7Be
        {{0.5, 0.5, 0, 0, 0, 0, 0, 0.0625}, -0.4375},     // too many baryons
    };
    for (const Case& c : cases) {
        Abund y;
        for (int k = 1; k <= n_nuc; ++k) y(k) = c.y[k - 1];
        double residual = -7.0;
        bconserv(y, residual);
        EXPECT_EQ(residual, c.residual);
    }
}

TEST(Nuclides, BaryonResidualIsAccumulatedInNuclideOrder) {
    Abund y;
    // Most of these have no exact binary form, so another order of subtraction could round
    // differently.
    const double v[8] = {0.1, 0.7, 1e-5, 3e-8, 1e-5, 0.05, 1e-10, 3e-10};
    for (int k = 1; k <= n_nuc; ++k) y(k) = v[k - 1];
    double expected = 1.0;
    expected = expected - 1.0 * v[0];
    expected = expected - 1.0 * v[1];
    expected = expected - 2.0 * v[2];
    expected = expected - 3.0 * v[3];
    expected = expected - 3.0 * v[4];
    expected = expected - 4.0 * v[5];
    expected = expected - 7.0 * v[6];
    expected = expected - 7.0 * v[7];
    // Starts at 0, not 1: bconserv must set the residual itself.
    double residual = 0.0;
    bconserv(y, residual);
    EXPECT_EQ(residual, expected);
}

}  // namespace
