#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "crmath/crmath.hpp"
#include "numlib/chebqu.hpp"
#include "params/params.hpp"
#include "platform/errors.hpp"
#include "platform/thread_pool.hpp"
#include "thermo/set_thermo.hpp"

namespace {

using namespace bbn;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

bool same_bytes(const Cwredtab& a, const Cwredtab& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A record with every byte set, so that a field left unwritten shows.
template <class T>
void fill_garbage(T& t) {
    std::memset(static_cast<void*>(&t), 0xa5, sizeof t);
}

// The plasma table and its last work record for the default three species,
// computed once and never written afterwards.
struct DefaultTable {
    Cwredtab table;
    Cbbnwk last;
};
const DefaultTable& default_table() {
    static const DefaultTable d = [] {
        DefaultTable t{};
        set_thermo(default_run_params().g_neutrinos, t.table, t.last);
        return t;
    }();
    return d;
}

class SetThermo : public ::testing::Test {
protected:
    const Cwredtab& table = default_table().table;
};

TEST_F(SetThermo, GridEndsAndConstantRatio) {
    EXPECT_NEAR(table.tab_temp(1), 3e8, 3e8 * 1e-15);
    EXPECT_NEAR(table.tab_temp(1000), 1e12, 1e12 * 1e-15);
    const double ratio = bbn::cr::exp((bbn::cr::log(1e12) - bbn::cr::log(3e8)) / 999.0);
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
    EXPECT_NEAR(table.tab_lnz(1), bbn::cr::log(3e8 / 2.7255), 1e-6);
    EXPECT_NEAR(table.tab_lnz(1000), bbn::cr::log(1e12 / 2.7255) + bbn::cr::log(2.75) / 3.0, 1e-3);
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

TEST(SetThermoIntegrands, SharedEvaluationEqualsSeparate) {
    // z_e from the hot end of the grid to beyond the cool end; x over the
    // integration interval, with the cut-off E = 174 inside it for large z_e.
    for (double z : {0.005, 0.3, 1.0, 5.0, 19.7, 170.0, 173.99, 200.0}) {
        const Cbbnwk w{z};
        for (int k = 0; k <= 400; ++k) {
            const double x = 20.0 * k / 400.0;
            double out[3];
            pair_integrands(w, x, out);
            EXPECT_EQ(bits(out[0]), bits(d_s_int(w, x))) << z << " " << x;
            EXPECT_EQ(bits(out[1]), bits(d_e_int(w, x))) << z << " " << x;
            EXPECT_EQ(bits(out[2]), bits(d_sig_int(w, x))) << z << " " << x;
        }
    }
}

// The integrands read z_e of the record they are given and nothing else:
// two records side by side give the values of each alone.
TEST(SetThermoIntegrands, EachRecordGivesItsOwnRow) {
    const Cbbnwk hot{0.3};
    const Cbbnwk cool{19.7};
    const double x = 2.385;
    const double hot_s = d_s_int(hot, x);
    const double cool_s = d_s_int(cool, x);
    EXPECT_NE(hot_s, cool_s);
    double out[3];
    pair_integrands(cool, x, out);
    EXPECT_EQ(bits(d_s_int(hot, x)), bits(hot_s));
    EXPECT_EQ(bits(out[0]), bits(cool_s));
    const double e = std::sqrt(x * x + 0.3 * 0.3);
    EXPECT_EQ(bits(d_e_int(hot, x)), bits(e * (x * x) / (bbn::cr::exp(e) + 1.0)));
}

// The table as three separate quadratures per row would give it.
TEST_F(SetThermo, TableEqualsSeparateQuadratures) {
    const double ln_cool = bbn::cr::log(3e8);
    const double d = (bbn::cr::log(1e12) - ln_cool) / 999.0;
    double eps = 0.0;
    std::vector<int> rows;
    for (int i = 1; i <= n_thermo_rows; i += 37) rows.push_back(i);
    rows.push_back(n_thermo_rows);
    for (int i : rows) {
        const double temp = bbn::cr::exp(ln_cool + static_cast<double>(i - 1) * d);
        const Cbbnwk w{0.5109989461 / (8.617343e-11 * temp)};
        const double i_s = chebqu(0.0, 20.0, 0.001, eps, 0, [&w](double x) { return d_s_int(w, x); });
        const double i_e = chebqu(0.0, 20.0, 0.001, eps, 0, [&w](double x) { return d_e_int(w, x); });
        const double i_sig = chebqu(0.0, 20.0, 0.001, eps, 0, [&w](double x) { return d_sig_int(w, x); });
        const double sw = 0.2309846007303976 * i_s + 1.0;
        const double c = bbn::cr::pow(0.36363636363636365 * sw, 1.3333333333333333);
        const double rar0 = bbn::cr::pow(sw, -0.3333333333333333) * (2.7255 / temp);
        EXPECT_EQ(bits(table.tab_temp(i)), bits(temp)) << i;
        EXPECT_EQ(bits(table.tab_sw(i)), bits(sw)) << i;
        EXPECT_EQ(bits(table.tab_ew(i)), bits(0.30797946764053014 * i_e + (1.0 + c * 3.0 * 0.875))) << i;
        EXPECT_EQ(bits(table.tab_sig(i)), bits(i_sig)) << i;
        EXPECT_EQ(bits(table.tab_lnz(i)), bits(bbn::cr::log((1.0 / rar0 - 1.0) + 1.0))) << i;
    }
}

TEST_F(SetThermo, WorkRecordHoldsTheLastRow) {
    EXPECT_EQ(bits(default_table().last.z_e), bits(0.5109989461 / (8.617343e-11 * table.tab_temp(1000))));
}

// set_thermo writes every byte of the table and the work record from n_nu
// alone: whatever they held before, the same n_nu gives the same bytes.
TEST_F(SetThermo, RewritesEveryByteFromNnuAlone) {
    Cwredtab t;
    Cbbnwk w;
    fill_garbage(t);
    fill_garbage(w);
    set_thermo(GNeutrinos{3.0}, t, w);
    EXPECT_TRUE(same_bytes(t, table));
    EXPECT_EQ(bits(w.z_e), bits(default_table().last.z_e));
}

// The rows shared among the threads of a pool give the bytes of the rows in
// order, for any thread count and n_nu, the work record included.
TEST_F(SetThermo, EveryThreadCountGivesTheSameBytes) {
    for (double n_nu : {3.0, 0.5, 7.25}) {
        Cwredtab one;
        Cbbnwk w_one;
        set_thermo(GNeutrinos{n_nu}, one, w_one);
        for (unsigned threads : {2u, 3u, 8u}) {
            ThreadPool pool(threads);
            Cwredtab t;
            Cbbnwk w;
            fill_garbage(t);
            fill_garbage(w);
            set_thermo(GNeutrinos{n_nu}, t, w, &pool);
            EXPECT_TRUE(same_bytes(t, one)) << n_nu << " " << threads;
            EXPECT_EQ(bits(w.z_e), bits(w_one.z_e)) << n_nu << " " << threads;
        }
    }
}

// Only the energy-density ratio carries the neutrinos: the temperature,
// ln(1+z), entropy and trace-anomaly columns are those of any other n_nu,
// bit for bit, and the neutrinos add c n_nu 7/8 to the ratio.
TEST_F(SetThermo, NeutrinosEnterOnlyTheEnergyRatio) {
    for (double n_nu : {0.0, 2.5, 4.0}) {
        Cwredtab t;
        Cbbnwk w;
        set_thermo(GNeutrinos{n_nu}, t, w);
        EXPECT_EQ(std::memcmp(&t.tab_temp, &table.tab_temp, sizeof t.tab_temp), 0) << n_nu;
        EXPECT_EQ(std::memcmp(&t.tab_lnz, &table.tab_lnz, sizeof t.tab_lnz), 0) << n_nu;
        EXPECT_EQ(std::memcmp(&t.tab_sw, &table.tab_sw, sizeof t.tab_sw), 0) << n_nu;
        EXPECT_EQ(std::memcmp(&t.tab_sig, &table.tab_sig, sizeof t.tab_sig), 0) << n_nu;
        EXPECT_EQ(bits(t.tab_lnz_hot), bits(table.tab_lnz_hot)) << n_nu;
        EXPECT_EQ(bits(t.tab_lnz_cool), bits(table.tab_lnz_cool)) << n_nu;
        for (int i = 1; i <= n_thermo_rows; i += 111) {
            const double c = bbn::cr::pow(0.36363636363636365 * table.tab_sw(i), 1.3333333333333333);
            EXPECT_NEAR(t.tab_ew(i) - table.tab_ew(i), c * (n_nu - 3.0) * 0.875, 1e-14 * table.tab_ew(i)) << n_nu;
        }
    }
}

TEST(SetThermoLimits, EnergyRatioLimits) {
    EXPECT_EQ(ew_low_limit(3.0), 1.0 + 2.625 * 0.25955122018313026);
    EXPECT_EQ(ew_high_limit(3.0), 2.75 + 2.625);
    EXPECT_EQ(ew_low_limit(0.0), 1.0);
    EXPECT_EQ(ew_high_limit(0.0), 2.75);
}

TEST(SetThermoChecks, PassWithoutNeutrinos) {
    Cwredtab t;
    Cbbnwk w;
    EXPECT_NO_THROW(set_thermo(GNeutrinos{0.0}, t, w));  // a failed check would throw
    EXPECT_NEAR(t.tab_ew(1), 1.0, 1e-5);
    EXPECT_NO_THROW(check_thermo_table(t, 0.0));
}

// The text a check throws, or "" when none fails.
std::string stop_text(const Cwredtab& t, double n_nu) {
    try {
        check_thermo_table(t, n_nu);
    } catch (const StopError& e) {
        EXPECT_TRUE(e.lines().empty()) << e.text();
        EXPECT_EQ(std::string(e.what()), "STOP " + e.text());
        return e.text();
    }
    return "";
}

TEST(SetThermoChecks, BrokenColumnsStopWithTheirTexts) {
    const Cwredtab& good = default_table().table;
    EXPECT_EQ(stop_text(good, 3.0), "");
    struct Case {
        int column;  // 1 ew(1), 2 ew(1000), 3 sw(1), 4 sw(1000), 5 sig(1), 6 sig(1000)
        const char* text;
    } cases[] = {{1, "XXXx"}, {2, "XXXX"}, {3, "XXXX"}, {4, "XXXX"}, {5, "XXXX"}, {6, "XXXX"}};
    for (const Case& c : cases) {
        Cwredtab t = good;
        switch (c.column) {
            case 1: t.tab_ew(1) *= 1.01; break;
            case 2: t.tab_ew(1000) *= 0.99; break;
            case 3: t.tab_sw(1) = 1.002; break;
            case 4: t.tab_sw(1000) = 2.7; break;
            case 5: t.tab_sig(1) = -0.0011; break;
            case 6: t.tab_sig(1000) = 0.0011; break;
        }
        EXPECT_EQ(stop_text(t, 3.0), c.text) << c.column;
    }
    // A NaN passes every check.
    Cwredtab t = good;
    t.tab_sig(1) = std::nan("");
    t.tab_ew(1) = std::nan("");
    EXPECT_EQ(stop_text(t, 3.0), "");
    // The energy-ratio checks are against the limits of the n_nu given: the
    // three-species table fails the cool-end check for four species.
    EXPECT_EQ(stop_text(good, 4.0), "XXXx");
}

// A failed check inside set_thermo reaches the caller. With n_nu = -22/7
// the hot-end limit 11/4 + 7/4 n_nu / 2 vanishes and the hot-end check fails.
TEST(SetThermoChecks, FailedCheckThrowsFromSetThermo) {
    Cwredtab t;
    Cbbnwk w;
    try {
        set_thermo(GNeutrinos{-22.0 / 7.0}, t, w);
        ADD_FAILURE() << "no stop";
    } catch (const StopError& e) {
        EXPECT_EQ(e.text(), "XXXX");
        EXPECT_TRUE(e.lines().empty());
    }
}

}  // namespace
