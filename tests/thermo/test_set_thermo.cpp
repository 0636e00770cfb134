#include <gtest/gtest.h>

#include <cmath>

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
