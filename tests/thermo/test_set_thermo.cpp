#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "numlib/chebqu.hpp"
#include "params/params.hpp"
#include "thermo/set_thermo.hpp"

namespace {

using namespace bbn;

class SetThermo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initialize_bbn();
        set_thermo();
        table = cwredtab;
    }
    static Cwredtab table;
};
Cwredtab SetThermo::table;

TEST_F(SetThermo, GridEndsAndConstantRatio) {
    EXPECT_NEAR(table.tab_temp(1), 3e8, 3e8 * 1e-15);
    EXPECT_NEAR(table.tab_temp(1000), 1e12, 1e12 * 1e-15);
    const double ratio = std::exp((std::log(1e12) - std::log(3e8)) / 999.0);
    for (int i = 1; i < 1000; ++i) EXPECT_NEAR(table.tab_temp(i + 1) / table.tab_temp(i), ratio, 1e-13);
}

TEST_F(SetThermo, ColumnsIncreaseStrictly) {
    for (int i = 1; i < 1000; ++i) {
        ASSERT_LT(table.tab_temp(i), table.tab_temp(i + 1)) << i;
        ASSERT_LT(table.tab_lnz(i), table.tab_lnz(i + 1)) << i;
        ASSERT_LT(table.tab_ew(i), table.tab_ew(i + 1)) << i;
        ASSERT_LT(table.tab_sw(i), table.tab_sw(i + 1)) << i;
    }
    EXPECT_EQ(table.tab_lnz_hot, table.tab_lnz(1000));
    EXPECT_EQ(table.tab_lnz_cool, table.tab_lnz(1));
}

TEST_F(SetThermo, LimitsOfTheEntropyAndEnergyRatios) {
    EXPECT_NEAR(table.tab_sw(1), 1.0, 1e-5);  // a small remainder of pairs at 3e8 K
    EXPECT_NEAR(table.tab_sw(1000), 2.75, 1e-3);
    EXPECT_NEAR(table.tab_ew(1), 1.0 + 2.625 * 0.25955122018313026, 1e-5);
    EXPECT_NEAR(table.tab_ew(1000), 2.75 + 2.625, 1e-2);
    // ln(1+z): T0/T at the cool end, with the pair entropy (11/4)^(1/3) at
    // the hot end.
    EXPECT_NEAR(table.tab_lnz(1), std::log(3e8 / 2.7255), 1e-6);
    EXPECT_NEAR(table.tab_lnz(1000), std::log(1e12 / 2.7255) + std::log(2.75) / 3.0, 1e-3);
}

TEST_F(SetThermo, TraceAnomalyVanishesAtBothEndsWithOneMaximum) {
    EXPECT_LT(std::fabs(table.tab_sig(1)), 1e-3);
    EXPECT_LT(std::fabs(table.tab_sig(1000)), 1e-3);
    int imax = 1;
    for (int i = 2; i <= 1000; ++i)
        if (table.tab_sig(i) > table.tab_sig(imax)) imax = i;
    for (int i = 1; i < imax; ++i) EXPECT_LE(table.tab_sig(i), table.tab_sig(i + 1)) << i;
    for (int i = imax; i < 1000; ++i) EXPECT_GE(table.tab_sig(i), table.tab_sig(i + 1)) << i;
    // The maximum lies where kT is a fraction of m_e c^2.
    const double kt = 8.617343e-11 * table.tab_temp(imax);
    EXPECT_GT(kt, 0.05 * 0.5109989461);
    EXPECT_LT(kt, 1.0 * 0.5109989461);
}

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

TEST(SetThermoIntegrands, SharedEvaluationEqualsSeparate) {
    // z_e from the hot end of the grid to beyond the cool end; x over the
    // integration interval, with the cut-off E = 174 inside it for large z_e.
    for (double z : {0.005, 0.3, 1.0, 5.0, 19.7, 170.0, 173.99, 200.0}) {
        cbbnwk.z_e = z;
        for (int k = 0; k <= 400; ++k) {
            const double x = 20.0 * k / 400.0;
            double out[3];
            pair_integrands(x, out);
            EXPECT_EQ(bits(out[0]), bits(d_s_int(x))) << z << " " << x;
            EXPECT_EQ(bits(out[1]), bits(d_e_int(x))) << z << " " << x;
            EXPECT_EQ(bits(out[2]), bits(d_sig_int(x))) << z << " " << x;
        }
    }
}

// The table as three separate quadratures per row would give it.
TEST_F(SetThermo, TableEqualsSeparateQuadratures) {
    const double ln_cool = std::log(3e8);
    const double d = (std::log(1e12) - ln_cool) / 999.0;
    double eps = 0.0;
    for (int i = 1; i <= n_thermo_rows; i += 37) {
        const double temp = std::exp(ln_cool + static_cast<double>(i - 1) * d);
        cbbnwk.z_e = 0.5109989461 / (8.617343e-11 * temp);
        const double i_s = chebqu(0.0, 20.0, 0.001, eps, 0, d_s_int);
        const double i_e = chebqu(0.0, 20.0, 0.001, eps, 0, d_e_int);
        const double i_sig = chebqu(0.0, 20.0, 0.001, eps, 0, d_sig_int);
        const double sw = 0.2309846007303976 * i_s + 1.0;
        const double c = std::pow(0.36363636363636365 * sw, 1.3333333333333333);
        EXPECT_EQ(bits(table.tab_temp(i)), bits(temp)) << i;
        EXPECT_EQ(bits(table.tab_sw(i)), bits(sw)) << i;
        EXPECT_EQ(bits(table.tab_ew(i)), bits(0.30797946764053014 * i_e + (1.0 + c * 3.0 * 0.875))) << i;
        EXPECT_EQ(bits(table.tab_sig(i)), bits(i_sig)) << i;
    }
}

TEST(SetThermoLimits, EnergyRatioLimits) {
    EXPECT_EQ(ew_low_limit(3.0), 1.0 + 2.625 * 0.25955122018313026);
    EXPECT_EQ(ew_high_limit(3.0), 2.75 + 2.625);
    EXPECT_EQ(ew_low_limit(0.0), 1.0);
    EXPECT_EQ(ew_high_limit(0.0), 2.75);
}

TEST(SetThermoChecks, PassWithoutNeutrinos) {
    initialize_bbn();
    g_neutrinos.n_nu = 0.0;
    set_thermo();  // would stop on a failed check
    EXPECT_NEAR(cwredtab.tab_ew(1), 1.0, 1e-5);
    initialize_bbn();
}

TEST(SetThermoChecksDeathTest, BrokenColumnsStopWithTheirTexts) {
    initialize_bbn();
    set_thermo();
    const Cwredtab good = cwredtab;
    struct Case {
        int column;  // 1 ew(1), 2 ew(1000), 3 sw(1), 4 sw(1000), 5 sig(1), 6 sig(1000)
        const char* text;
    } cases[] = {{1, "STOP XXXx"}, {2, "STOP XXXX"}, {3, "STOP XXXX"}, {4, "STOP XXXX"}, {5, "STOP XXXX"}, {6, "STOP XXXX"}};
    for (const Case& c : cases) {
        cwredtab = good;
        switch (c.column) {
            case 1: cwredtab.tab_ew(1) *= 1.01; break;
            case 2: cwredtab.tab_ew(1000) *= 0.99; break;
            case 3: cwredtab.tab_sw(1) = 1.002; break;
            case 4: cwredtab.tab_sw(1000) = 2.7; break;
            case 5: cwredtab.tab_sig(1) = -0.0011; break;
            case 6: cwredtab.tab_sig(1000) = 0.0011; break;
        }
        EXPECT_EXIT(check_thermo_table(), ::testing::ExitedWithCode(1), std::string("^") + c.text + "\n$") << c.column;
    }
    // A NaN passes every check.
    cwredtab = good;
    cwredtab.tab_sig(1) = std::nan("");
    cwredtab.tab_ew(1) = std::nan("");
    check_thermo_table();
    cwredtab = good;
}

}  // namespace
