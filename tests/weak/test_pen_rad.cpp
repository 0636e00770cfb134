#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "network/nucl_rates.hpp"
#include "params/params.hpp"
#include "tests/weak/pen_rad_reference.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"
#include "weak/pen_rad.hpp"
#include "weak/weak_functions.hpp"

namespace {

using namespace bbn;

// The default run's history and its weak-rate tables, computed once.
class PenRad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initialize_bbn();
        set_thermo();
        cosmic_history();
        pen_rad();
        hist = gprotd;
        rates = cpenrate;
        ltab = cpenltab;
    }
    // Other suites may change the records; every test starts from these.
    void SetUp() override {
        initialize_bbn();
        gprotd = hist;
        cpenrate = rates;
        cpenltab = ltab;
    }
    static Gprotd hist;
    static Cpenrate rates;
    static Cpenltab ltab;
};
Gprotd PenRad::hist;
Cpenrate PenRad::rates;
Cpenltab PenRad::ltab;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST_F(PenRad, FusedTablesEqualSeparateQuadratures) {
    static Cpenrate ref;
    reference::pen_rad_reference(ref);
    for (int i = 1; i <= n_pen_rows; ++i) {
        ASSERT_EQ(bits(rates.pen_rate_np(i)), bits(ref.pen_rate_np(i))) << "row " << i;
        ASSERT_EQ(bits(rates.pen_rate_pn(i)), bits(ref.pen_rate_pn(i))) << "row " << i;
    }
}

TEST_F(PenRad, LookupTableIsReversedHistory) {
    EXPECT_EQ(ltab.pen_t9(n_pen_rows), 1e-9 * hist.hist_temp(1));
    EXPECT_EQ(ltab.pen_t9(1), 1e-9 * hist.hist_temp(n_pen_rows));
    EXPECT_NEAR(ltab.pen_t9(n_pen_rows), 100.0, 0.1);
    for (int j = 1; j <= n_pen_rows; ++j) {
        if (j > 1) {
            EXPECT_LT(ltab.pen_t9(j - 1), ltab.pen_t9(j)) << j;
        }
        EXPECT_EQ(ltab.pen_ln_np(j), std::log(rates.pen_rate_np(n_pen_rows + 1 - j))) << j;
        EXPECT_EQ(ltab.pen_ln_pn(j), std::log(rates.pen_rate_pn(n_pen_rows + 1 - j))) << j;
    }
}

TEST_F(PenRad, RatesPositiveAndFinite) {
    for (int i = 1; i <= n_pen_rows; ++i) {
        EXPECT_GT(rates.pen_rate_np(i), 0.0) << i;
        EXPECT_GT(rates.pen_rate_pn(i), 0.0) << i;
        EXPECT_TRUE(std::isfinite(ltab.pen_ln_np(i))) << i;
        EXPECT_TRUE(std::isfinite(ltab.pen_ln_pn(i))) << i;
    }
    // Detailed balance keeps the cold p -> n rate tiny but representable.
    EXPECT_LT(rates.pen_rate_pn(n_pen_rows), 1e-100);
}

TEST_F(PenRad, ColdestRowIsTheFreeNeutronDecay) {
    EXPECT_NEAR(rates.pen_rate_np(n_pen_rows) * g_param.tau_n, 1.0, 1e-3);
}

TEST_F(PenRad, HotRowsNearDetailedBalance) {
    // pn / np = exp(-Q / kT) when electrons and neutrinos share one temperature;
    // the mass and radiative corrections and T_nu != T spoil it by a little.
    for (int i : {1, 10, 50, 100}) {
        const double kt = 8.617343e-11 * hist.hist_temp(i);
        const double ratio = rates.pen_rate_pn(i) / rates.pen_rate_np(i);
        EXPECT_NEAR(ratio / std::exp(-1.2933310000000802 / kt), 1.0, 0.01) << i;
    }
}

TEST_F(PenRad, DoubledLifetimeHalvesEveryRate) {
    g_param.tau_n = 2.0 * 879.5;
    pen_rad();
    for (int i = 1; i <= n_pen_rows; ++i) {
        EXPECT_EQ(cpenrate.pen_rate_np(i), rates.pen_rate_np(i) / 2.0) << i;
        EXPECT_EQ(cpenrate.pen_rate_pn(i), rates.pen_rate_pn(i) / 2.0) << i;
        EXPECT_EQ(cpenltab.pen_t9(i), ltab.pen_t9(i)) << i;
    }
    EXPECT_EQ(wknpra.temp_row, hist.hist_temp(n_pen_rows));
    EXPECT_EQ(wknpra.temp_nu_row, hist.hist_temp_nu(n_pen_rows));
}

TEST_F(PenRad, SameInputsRewriteTheSameTables) {
    for (int i = 1; i <= n_pen_rows; ++i) {
        cpenrate.pen_rate_np(i) = -1.0;
        cpenltab.pen_ln_pn(i) = -1.0;
    }
    wknpra = Wknpra{1.0, 2.0, 3.0};
    wk_pen = WkPen{4.0, 5.0, 6.0};
    pen_rad();
    for (int i = 1; i <= n_pen_rows; ++i) {
        EXPECT_EQ(bits(cpenrate.pen_rate_np(i)), bits(rates.pen_rate_np(i))) << i;
        EXPECT_EQ(bits(cpenltab.pen_ln_pn(i)), bits(ltab.pen_ln_pn(i))) << i;
    }
    EXPECT_EQ(wknpra.temp_row, hist.hist_temp(n_pen_rows));
    EXPECT_EQ(wknpra.z_row, 5929889829.150353 / hist.hist_temp(n_pen_rows));
    EXPECT_EQ(wk_pen.kt_nu_mev, 8.617343e-11 * hist.hist_temp_nu(n_pen_rows));
    EXPECT_EQ(wk_pen.q_mev, 1.2933310000000802);
}

TEST_F(PenRad, ChangedTemperatureChangesOnlyItsRow) {
    gprotd.hist_temp_nu(n_pen_rows) = 1.001 * hist.hist_temp_nu(n_pen_rows);
    pen_rad();
    EXPECT_NE(cpenrate.pen_rate_np(n_pen_rows), rates.pen_rate_np(n_pen_rows));
    EXPECT_NE(cpenrate.pen_rate_pn(n_pen_rows), rates.pen_rate_pn(n_pen_rows));
    for (int i = 1; i < n_pen_rows; ++i) {
        EXPECT_EQ(bits(cpenrate.pen_rate_np(i)), bits(rates.pen_rate_np(i))) << i;
        EXPECT_EQ(bits(cpenrate.pen_rate_pn(i)), bits(rates.pen_rate_pn(i))) << i;
    }
    gprotd = hist;
}

TEST_F(PenRad, LookupAtTableTemperaturesGivesTabulatedRates) {
    for (int k = 1; k <= n_slots; ++k) {
        gnurate.rate_fwd(k) = -1.0 - k;
        gnurate.rate_rev(k) = -2.0 - k;
        gnurate.rate_fwd_eff(k) = -3.0 - k;
        gnurate.rate_rev_eff(k) = -4.0 - k;
    }
    for (int j : {2, 137, 500, 861, 998}) {
        const int i = n_pen_rows + 1 - j;
        pen_sv(ltab.pen_t9(j));
        // exp of the stored logarithm loses the last bits: |ln| eps.
        const double tol_np = 4e-16 * (1.0 + std::fabs(ltab.pen_ln_np(j)));
        const double tol_pn = 4e-16 * (1.0 + std::fabs(ltab.pen_ln_pn(j)));
        EXPECT_NEAR(gnurate.rate_rev(1) / rates.pen_rate_np(i), 1.0, tol_np) << j;
        EXPECT_NEAR(gnurate.rate_fwd(1) / rates.pen_rate_pn(i), 1.0, tol_pn) << j;
    }
    for (int k = 2; k <= n_slots; ++k) {
        EXPECT_EQ(gnurate.rate_fwd(k), -1.0 - k);
        EXPECT_EQ(gnurate.rate_rev(k), -2.0 - k);
    }
    for (int k = 1; k <= n_slots; ++k) {
        EXPECT_EQ(gnurate.rate_fwd_eff(k), -3.0 - k);
        EXPECT_EQ(gnurate.rate_rev_eff(k), -4.0 - k);
    }
}

}  // namespace
