#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "numlib/divdif.hpp"
#include "numlib/drkstp.hpp"
#include "numlib/ipow.hpp"
#include "params/params.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"

namespace {

using namespace bbn;

class CosmicHistory : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initialize_bbn();
        set_thermo();
        cosmic_history();
        hist = gprotd;
    }
    static Gprotd hist;
};
Gprotd CosmicHistory::hist;

double s_init() { return std::log(1e11 / 2.7255 * 1.401019665); }
double step() { return (std::log(4e7 / 2.7255) - s_init()) / 3999.0; }

TEST_F(CosmicHistory, FirstRow) {
    EXPECT_EQ(hist.hist_time(1), 1e-5);
    EXPECT_GT(hist.hist_temp(1), 1e11);
    EXPECT_LT(hist.hist_temp(1), 1.001e11);
    EXPECT_NEAR(hist.hist_temp_nu(1), 1e11, 1e11 * 1e-13);
    EXPECT_EQ(hist.hist_zplus1(1), std::exp(s_init()));
}

TEST_F(CosmicHistory, LastRowLiesThreeStepsShortOfTheEnd) {
    const double s_last = (s_init() + 3995.0 * step()) + step();
    EXPECT_EQ(hist.hist_zplus1(1000), std::exp(s_last));
    EXPECT_NEAR(hist.hist_temp(1000) / 4e7, std::exp(-3.0 * step()), 1e-12);
    EXPECT_NEAR(hist.hist_temp(1000) / 4e7, 1.006, 0.001);
}

TEST_F(CosmicHistory, ColumnsFollowTheExpansion) {
    const double rho_b0 = 0.02225 * 1.8784710832006987e-29;
    for (int i = 1; i <= 1000; ++i) {
        EXPECT_EQ(hist.hist_rho_b(i), ipow(hist.hist_zplus1(i), 3) * rho_b0) << i;
        EXPECT_EQ(hist.hist_temp_nu(i), 1.945368839630099 * hist.hist_zplus1(i)) << i;
        if (i > 1) {
            EXPECT_LT(hist.hist_time(i - 1), hist.hist_time(i)) << i;
            EXPECT_GT(hist.hist_temp(i - 1), hist.hist_temp(i)) << i;
        }
    }
}

TEST_F(CosmicHistory, BelowTheTablePhotonsFollowTheCoolLimit) {
    int checked = 0;
    for (int i = 1; i <= 1000; ++i) {
        if (2.7255 * hist.hist_zplus1(i) < 2.99e8) {
            EXPECT_EQ(hist.hist_temp(i), 2.7255 * hist.hist_zplus1(i)) << i;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_LT(hist.hist_temp(1000), 3e8);
}

TEST_F(CosmicHistory, RadiationEraTimeTemperatureRelation) {
    // With the pairs gone t T^2 is nearly constant.
    const double c900 = hist.hist_time(900) * hist.hist_temp(900) * hist.hist_temp(900);
    const double c1000 = hist.hist_time(1000) * hist.hist_temp(1000) * hist.hist_temp(1000);
    EXPECT_NEAR(c1000 / c900, 1.0, 0.01);
    // At T9 = 1 the universe is about three minutes old.
    int i = 1;
    while (hist.hist_temp(i) > 1e9) ++i;
    EXPECT_GT(hist.hist_time(i), 120.0);
    EXPECT_LT(hist.hist_time(i), 260.0);
}

TEST(CosmicHistoryHot, StartAboveTheTableUsesTheHotLimit) {
    initialize_bbn();
    set_thermo();
    g_temp.temp_init = 3e12;
    cosmic_history();
    EXPECT_NEAR(gprotd.hist_temp(1), 3e12, 3e12 * 1e-14);
    initialize_bbn();
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The times as four plain right_hs calls per Runge-Kutta step give them.
TEST(CosmicHistoryPlain, TimesEqualPlainRungeKutta) {
    for (double obh2 : {0.02225, 0.0073, 0.0365}) {
        for (double t_init : {1e11, 3e12}) {
            initialize_bbn();
            set_thermo();
            g_cosmo.omega_b_h2 = obh2;
            g_temp.temp_init = t_init;
            cosmic_history();
            const double s0 = std::log(g_temp.temp_init / 2.7255 * 1.401019665);
            const double h = (std::log(g_temp.temp_final / 2.7255) - s0) / 3999.0;
            double x = s0;
            double t = 1e-5;
            double w[3];
            for (int i = 1; i <= n_rows - 1; ++i) {
                for (int k = 0; k < 4; ++k) drkstp(1, h, x, &t, right_hs, w);
                ASSERT_EQ(bits(gprotd.hist_time(i + 1)), bits(t)) << obh2 << " " << t_init << " row " << i + 1;
            }
        }
    }
    initialize_bbn();
}

// get_thermo interpolates both columns from one search; the values are
// those of two separate lookups, wherever s lies and in whatever order the
// calls come.
TEST(CosmicHistoryPlain, ThermoEqualsSeparateLookups) {
    initialize_bbn();
    set_thermo();
    const Cwredtab& c = cwredtab;
    const double a_rad = 7.565767381646406e-15;
    const double emat0_ord = g_cosmo.omega_b_h2 * 1.8784710832006987e-29 * 8.987551787368177e20;
    std::vector<double> ss;
    for (int j = 1; j <= n_thermo_rows; j += 7) {
        ss.push_back(c.tab_lnz(j));
        ss.push_back(std::nextafter(c.tab_lnz(j), 0.0));
        if (j < n_thermo_rows) ss.push_back(0.5 * (c.tab_lnz(j) + c.tab_lnz(j + 1)));
    }
    for (int j = n_thermo_rows; j >= 1; j -= 13) ss.push_back(c.tab_lnz(j) + 1e-9);
    for (double s : ss) {
        double temp, rho_1, rho_cdm;
        get_thermo(s, temp, rho_1, rho_cdm);
        if (!(s > c.tab_lnz_cool && s < c.tab_lnz_hot)) continue;
        const double t_ref = d_divdif(c.tab_temp.data(), c.tab_lnz.data(), n_thermo_rows, s, 2);
        const double ew_ref = d_divdif(c.tab_ew.data(), c.tab_lnz.data(), n_thermo_rows, s, 2);
        EXPECT_EQ(bits(temp), bits(t_ref)) << s;
        EXPECT_EQ(bits(rho_1), bits(std::exp(3.0 * s) * emat0_ord + ipow(t_ref, 4) * (ew_ref * a_rad))) << s;
    }
}

}  // namespace
