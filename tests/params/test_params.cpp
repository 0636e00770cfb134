#include <gtest/gtest.h>

#include "params/params.hpp"

namespace {

using namespace bbn;

TEST(Params, DefaultsAfterInitialisation) {
    initialize_bbn();
    EXPECT_EQ(g_cosmo.omega_b_h2, 0.02225);
    EXPECT_EQ(g_cosmo.omega_m, 0.3156);
    EXPECT_EQ(g_cosmo.hubble_h, 0.6794);
    EXPECT_EQ(g_cosmo.omega_c, 0.3156 - 0.02225 / (0.6794 * 0.6794));
    EXPECT_EQ(g_neutrinos.n_nu, 3.0);
    EXPECT_EQ(g_param.tau_n, 879.5);
    EXPECT_EQ(g_temp.temp_init, 1e11);
    EXPECT_EQ(g_temp.temp_final, 4e7);
    EXPECT_EQ(g_control.interp_order, 2);
    EXPECT_EQ(g_control.write_mfrac, 0);
    EXPECT_EQ(g_control.write_heli, 0);
}

TEST(Params, DarkMatterStaysAtItsInitialValue) {
    initialize_bbn();
    const double omega_c = g_cosmo.omega_c;
    g_cosmo.omega_b_h2 = 0.05;
    EXPECT_EQ(g_cosmo.omega_c, omega_c);
}

TEST(Params, EtaConversion) {
    // 410.72677728839324 photons per cm^3 times the mean baryon mass for a
    // helium fraction of 0.27, over the critical density / h^2.
    const double bmass0 = 1.660538921e-24 * (4.00260325413 * 0.27 / 4.0 + (1.0 - 0.27) * 1.00782503223);
    EXPECT_EQ(eta_2_obh2(), 410.72677728839324 / 1.8784710832006987e-29 * bmass0);
    EXPECT_NEAR(eta_2_obh2() * 1e-10, 3.652e-3, 1e-5);  // Omega_b h^2 per unit eta10
}

TEST(Params, CmbConversionUsesTheSinglePrecisionHeliumFraction) {
    const double xhe4 = 0.24591000378131866;
    ASSERT_EQ(static_cast<double>(0.24591f), xhe4);
    EXPECT_EQ(c_obh2(), 1.0 / (4.00260325413 * xhe4 / 4.0 + (1.0 - xhe4) * 1.00782503223));
    const double with_double = 1.0 / (4.00260325413 * 0.24591 / 4.0 + (1.0 - 0.24591) * 1.00782503223);
    EXPECT_NE(c_obh2(), with_double);
    EXPECT_LT(c_obh2(), 1.0);
}

}  // namespace
