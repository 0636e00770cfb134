#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crmath/crmath.hpp"
#include "network/network_system.hpp"
#include "network/nucl_rates.hpp"
#include "network/rate_tables.hpp"
#include "numlib/divdif.hpp"
#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/io.hpp"
#include "thermo/cosmic_history.hpp"
#include "weak/pen_rad.hpp"

namespace {

using namespace bbn;

// The twelve tables in slot order 2..13.
const RateGrid* const tables[n_slots + 1] = {
    nullptr,      nullptr,      &svm_npg_tab, &svm_dpg_tab, &svm_ddn_tab, &svm_ddp_tab, &svm_tdn_tab,
    &svm_tag_tab, &svm_hnp_tab, &svm_hdp_tab, &svm_hag_tab, &svm_lpa_tab, &svm_bnp_tab, &svm_tpg_tab};

// A weak-rate table of plausible shape: ln rates smooth in T9.
std::unique_ptr<Cpenltab> smooth_weak_table() {
    auto c = std::make_unique<Cpenltab>();
    for (int j = 1; j <= n_pen_rows; ++j) {
        const double t9 = 0.04 + 0.1 * j;
        c->pen_t9(j) = t9;
        c->pen_ln_np(j) = bbn::cr::log(1.0 / 879.5 + 0.5 * t9 * t9);
        c->pen_ln_pn(j) = bbn::cr::log(0.5 * t9 * t9) - 15.008 / t9;
    }
    return c;
}

// The rate lookups of one run at the default interpolation degree, with
// their own monitor and rate record.
class NuclRates : public ::testing::Test {
protected:
    NuclRates()
        : cpenltab(smooth_weak_table()), logs(std::make_unique<RateLogs>()), mon(console),
          order(default_run_params().g_control.interp_order), weak(*cpenltab, order, mon),
          thermonuclear(*logs, order, mon) {
        take_rate_logs(*logs);
    }
    // The weak rates at t9 from this run's lookup, then all slots.
    void rates(double t9, double rho_b) { nucl_rates(t9, rho_b, weak.pen_sv(t9), thermonuclear, g); }

    io::CaptureConsole console;  // the monitor's console
    std::unique_ptr<Cpenltab> cpenltab;
    std::unique_ptr<RateLogs> logs;
    ErrorMonitor mon;
    std::int32_t order;
    WeakLookup weak;
    ThermonuclearRates thermonuclear;
    Gnurate g{};
};

double rel_err(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// The logarithms are those of the built-in tables, taken entry by entry.
TEST(RateLogs, AreTheLogarithmsOfTheTables) {
    auto logs = std::make_unique<RateLogs>();
    take_rate_logs(*logs);
    const RateGrid* const got[n_slots + 1] = {nullptr,        nullptr,        &logs->slm_npg, &logs->slm_dpg,
                                              &logs->slm_ddn, &logs->slm_ddp, &logs->slm_tdn, &logs->slm_tag,
                                              &logs->slm_hnp, &logs->slm_hdp, &logs->slm_hag, &logs->slm_lpa,
                                              &logs->slm_bnp, &logs->slm_tpg};
    for (int r = 2; r <= n_slots; ++r)
        for (int i = 1; i <= n_grid; ++i) EXPECT_EQ((*got[r])(i), bbn::cr::log((*tables[r])(i))) << r << " " << i;
}

TEST_F(NuclRates, AboveTenOnlyTheWeakSlotIsSet) {
    for (double t9 : {20.0, 10.000001, 95.0}) {
        rates(1.0, 0.5);  // leave nonzero values behind
        const WeakRates w = weak.pen_sv(t9);
        nucl_rates(t9, 3.7, w, thermonuclear, g);
        // slot 1 forward is p -> n, reverse n -> p; a fresh lookup (no
        // remembered bracket) and a plain interpolation give the same rates
        WeakLookup fresh(*cpenltab, order, mon);
        const WeakRates wf = fresh.pen_sv(t9);
        EXPECT_EQ(wf.np, w.np) << t9;
        EXPECT_EQ(wf.pn, w.pn) << t9;
        EXPECT_EQ(w.np, bbn::cr::exp(d_divdif(cpenltab->pen_ln_np.data(), cpenltab->pen_t9.data(), n_pen_rows, t9, order,
                                          mon)))
            << t9;
        EXPECT_EQ(w.pn, bbn::cr::exp(d_divdif(cpenltab->pen_ln_pn.data(), cpenltab->pen_t9.data(), n_pen_rows, t9, order,
                                          mon)))
            << t9;
        EXPECT_LT(w.pn, w.np) << t9;
        EXPECT_EQ(g.rate_fwd(1), w.pn) << t9;
        EXPECT_EQ(g.rate_rev(1), w.np) << t9;
        EXPECT_GT(g.rate_fwd(1), 0.0);
        EXPECT_GT(g.rate_rev(1), 0.0);
        EXPECT_EQ(g.rate_fwd_eff(1), g.rate_fwd(1));
        EXPECT_EQ(g.rate_rev_eff(1), g.rate_rev(1));
        for (int r = 2; r <= n_slots; ++r) {
            EXPECT_EQ(g.rate_fwd(r), 0.0) << t9 << " slot " << r;
            EXPECT_EQ(g.rate_rev(r), 0.0) << t9 << " slot " << r;
            EXPECT_EQ(g.rate_fwd_eff(r), 0.0) << t9 << " slot " << r;
            EXPECT_EQ(g.rate_rev_eff(r), 0.0) << t9 << " slot " << r;
        }
    }
    EXPECT_EQ(console.lines, std::vector<std::string>{});
}

// Below ten the weak slot is taken from the rates given, whatever the
// temperature, and the density does not enter it.
TEST_F(NuclRates, WeakSlotIsTheGivenPair) {
    const WeakRates w{0.8125, 3.25e-3};
    nucl_rates(0.6, 2.5e-5, w, thermonuclear, g);
    EXPECT_EQ(g.rate_rev(1), 0.8125);
    EXPECT_EQ(g.rate_fwd(1), 3.25e-3);
    EXPECT_EQ(g.rate_rev_eff(1), 0.8125);
    EXPECT_EQ(g.rate_fwd_eff(1), 3.25e-3);
    for (int r = 2; r <= n_slots; ++r) EXPECT_GT(g.rate_fwd(r), 0.0) << r;
}

TEST_F(NuclRates, TenIsStillLookedUp) {
    rates(10.0, 1.0);
    for (int r = 2; r <= n_slots; ++r) EXPECT_LT(rel_err(g.rate_fwd(r), (*tables[r])(n_grid)), 1e-13) << r;
}

// At a grid temperature both interpolating quadratics pass through the
// tabulated logarithm, so the rate is the table entry apart from rounding
// in log, the divided differences and exp; that rounding grows with |ln v|
// (up to 108 for hag), hence the tolerance 1e-15 (1 + |ln v|).
TEST_F(NuclRates, ForwardRatesAtGridTemperaturesAreTheTableEntries) {
    for (int i = 1; i <= n_grid; ++i) {
        rates(t9_tab(i), 1.0);
        for (int r = 2; r <= n_slots; ++r) {
            const double v = (*tables[r])(i);
            EXPECT_NEAR(g.rate_fwd(r), v, v * 1e-15 * (1.0 + std::fabs(bbn::cr::log(v)))) << "row " << i << " slot " << r;
        }
    }
}

// The reverse rates with the widened single-precision coefficients as
// printed, grouped as (exponential x (prefactor x T9^1.5)) x forward, except
// npg: ((forward x prefactor) x T9^1.5) x exponential.
TEST_F(NuclRates, ReverseRatesFromDetailedBalance) {
    for (double t9 : {0.0123, 0.08, 0.5, 1.0, 2.71, 9.99}) {
        rates(t9, 1.0);
        const Vec<double, n_slots>& f = g.rate_fwd;
        const Vec<double, n_slots>& r = g.rate_rev;
        const double t15 = bbn::cr::pow(t9, 1.5);
        EXPECT_EQ(r(2), ((f(2) * 4718799872.0) * t15) * bbn::cr::exp(-25.81599998474121 / t9)) << t9;
        EXPECT_EQ(r(3), (bbn::cr::exp(-63.751800537109375 / t9) * (16348999680.0 * t15)) * f(3)) << t9;
        EXPECT_EQ(r(4), (bbn::cr::exp(-37.93579864501953 / t9) * 1.732300043106079) * f(4)) << t9;
        EXPECT_EQ(r(5), (bbn::cr::exp(-46.799400329589844 / t9) * 1.7344000339508057) * f(5)) << t9;
        EXPECT_EQ(r(7), (bbn::cr::exp(-28.629499435424805 / t9) * (11137999872.0 * t15)) * f(7)) << t9;
        EXPECT_EQ(r(8), (bbn::cr::exp(-8.86359977722168 / t9) * 1.0011999607086182) * f(8)) << t9;
        EXPECT_EQ(r(10), (bbn::cr::exp(-18.412599563598633 / t9) * (11136000000.0 * t15)) * f(10)) << t9;
        EXPECT_EQ(r(12), (bbn::cr::exp(-19.08049964904785 / t9) * 1.0013999938964844) * f(12)) << t9;
        for (int s : {6, 9, 11, 13}) {
            EXPECT_EQ(r(s), 0.0) << t9 << " slot " << s;
            EXPECT_EQ(g.rate_rev_eff(s), 0.0) << t9 << " slot " << s;
        }
    }
}

// The exponentials four a lane (the copy for processors with AVX2) and two
// a lane give every rate the same bits: at the grid temperatures and their
// neighbours, at random ones down to the smallest (where the Boltzmann
// factors underflow into the subnormals and to zero), with and without
// rate factors. Where this processor lacks AVX2 both runs take two lanes.
TEST_F(NuclRates, FourLaneExponentialsGiveTheBitsOfTwo) {
    double factors[n_slots + 1];
    for (int r = 0; r <= n_slots; ++r) factors[r] = r % 3 == 0 ? 1.0 : 0.37 * r;
    std::mt19937_64 gen(20261231);
    std::uniform_real_distribution<double> uni(0.0, 10.0);
    std::uniform_real_distribution<double> expo(-8.0, 1.0);
    for (const double* f : {static_cast<const double*>(nullptr), static_cast<const double*>(factors)}) {
        ThermonuclearRates four(*logs, order, mon, f);
        ThermonuclearRates two(*logs, order, mon, f);
        four.set_four_lanes(true);
        two.set_four_lanes(false);
        for (int n = 0; n < 4000; ++n) {
            double t9;
            if (n < n_grid)
                t9 = t9_tab(n + 1);
            else if (n < 2 * n_grid)
                t9 = std::nextafter(t9_tab(n - n_grid + 1), 0.0);
            else if (n < 3000)
                t9 = uni(gen);
            else
                t9 = std::pow(10.0, expo(gen));
            if (t9 > 10.0) t9 = 10.0;
            Gnurate a{};
            Gnurate b{};
            four.main_sv(t9, a);
            two.main_sv(t9, b);
            for (int r = 2; r <= n_slots; ++r) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a.rate_fwd(r)), std::bit_cast<std::uint64_t>(b.rate_fwd(r)))
                    << "t9 " << t9 << " slot " << r;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a.rate_rev(r)), std::bit_cast<std::uint64_t>(b.rate_rev(r)))
                    << "t9 " << t9 << " slot " << r;
            }
        }
    }
}

TEST_F(NuclRates, DensityEntersTheTwoBodyRatesOnly) {
    const double t9 = 0.83;
    rates(t9, 1.0);
    const Gnurate one = g;
    rates(t9, 2.375e-3);
    const Gnurate other = g;
    EXPECT_EQ(other.rate_fwd_eff(1), one.rate_fwd_eff(1));
    EXPECT_EQ(other.rate_rev_eff(1), one.rate_rev_eff(1));
    for (int r = 2; r <= n_slots; ++r) {
        EXPECT_EQ(other.rate_fwd(r), one.rate_fwd(r)) << r;
        EXPECT_EQ(other.rate_rev(r), one.rate_rev(r)) << r;
        EXPECT_EQ(other.rate_fwd_eff(r), 2.375e-3 * one.rate_fwd(r)) << r;
    }
    for (int r : {2, 3, 7, 10}) {
        EXPECT_GT(one.rate_rev_eff(r), 0.0) << r;
        EXPECT_EQ(other.rate_rev_eff(r), one.rate_rev_eff(r)) << r;
        EXPECT_EQ(other.rate_rev_eff(r), one.rate_rev(r)) << r;
    }
    for (int r : {4, 5, 8, 12}) EXPECT_EQ(other.rate_rev_eff(r), 2.375e-3 * one.rate_rev(r)) << r;
}

TEST_F(NuclRates, ZeroDensityLeavesOnlyPhotodisintegrations) {
    rates(1.3, 0.0);
    for (int r = 2; r <= n_slots; ++r) {
        EXPECT_EQ(g.rate_fwd_eff(r), 0.0) << r;
        const bool photo = r == 2 || r == 3 || r == 7 || r == 10;
        if (photo)
            EXPECT_GT(g.rate_rev_eff(r), 0.0) << r;
        else
            EXPECT_EQ(g.rate_rev_eff(r), 0.0) << r;
    }
}

// main_sv writes the thermonuclear slots of the raw rates and nothing else.
TEST_F(NuclRates, ThermonuclearLookupWritesOnlyItsSlots) {
    for (int r = 1; r <= n_slots; ++r) {
        g.rate_fwd(r) = -1.0 - r;
        g.rate_rev(r) = -100.0 - r;
        g.rate_fwd_eff(r) = -200.0 - r;
        g.rate_rev_eff(r) = -300.0 - r;
    }
    thermonuclear.main_sv(0.37, g);
    EXPECT_EQ(g.rate_fwd(1), -2.0);
    EXPECT_EQ(g.rate_rev(1), -101.0);
    for (int r = 1; r <= n_slots; ++r) {
        EXPECT_EQ(g.rate_fwd_eff(r), -200.0 - r) << r;
        EXPECT_EQ(g.rate_rev_eff(r), -300.0 - r) << r;
    }
    for (int r = 2; r <= n_slots; ++r) {
        EXPECT_GT(g.rate_fwd(r), 0.0) << r;
        EXPECT_GE(g.rate_rev(r), 0.0) << r;
    }
}

// The twelve lookups share one choice of table points; every rate must be
// exactly what a separate interpolation of its logarithm table gives, and
// the bracket kept from call to call (the temperatures jump about here)
// must not change it.
TEST_F(NuclRates, SharedPointChoiceMatchesSeparateInterpolation) {
    std::mt19937_64 gen(20240611);
    std::uniform_real_distribution<double> uni(-0.5, 10.0);
    std::uniform_real_distribution<double> small(0.0, 0.02);
    const RateGrid* const log_tables[n_slots + 1] = {nullptr,        nullptr,        &logs->slm_npg, &logs->slm_dpg,
                                                     &logs->slm_ddn, &logs->slm_ddp, &logs->slm_tdn, &logs->slm_tag,
                                                     &logs->slm_hnp, &logs->slm_hdp, &logs->slm_hag, &logs->slm_lpa,
                                                     &logs->slm_bnp, &logs->slm_tpg};
    for (std::int32_t m : {2, 1, 3, 4, 15}) {
        ThermonuclearRates lookup(*logs, m, mon);
        for (int n = 0; n < 3000; ++n) {
            double t9;
            if (n < n_grid)
                t9 = t9_tab(n + 1);
            else if (n < 2 * n_grid)
                t9 = std::nextafter(t9_tab(n - n_grid + 1), 0.0);
            else if (n < 2500)
                t9 = uni(gen) < 5.0 ? small(gen) : uni(gen);
            else
                t9 = uni(gen);
            if (t9 > 10.0) t9 = 10.0;
            lookup.main_sv(t9, g);
            for (int r = 2; r <= n_slots; ++r) {
                const double expected = bbn::cr::exp(d_divdif(log_tables[r]->data(), t9_tab.data(), n_grid, t9, m, mon));
                ASSERT_EQ(g.rate_fwd(r), expected) << "order " << m << " t9 " << t9 << " slot " << r;
            }
        }
    }
    EXPECT_EQ(console.lines, std::vector<std::string>{});
}

// Entries typed from the source tables: first row, the row at T9 = 0.13
// and the last row of each column.
TEST(RateTables, TranscribedEntries) {
    EXPECT_EQ(t9_tab(1), 0.0010000000474974513);
    EXPECT_EQ(t9_tab(30), static_cast<double>(0.13f));
    EXPECT_EQ(t9_tab(60), 10.0);
    struct Entry {
        const RateGrid* table;
        double first, middle, last;
    };
    const Entry entries[] = {
        {&svm_npg_tab, 44140.0f, 37244.0f, 43958.0f},
        {&svm_dpg_tab, 1.379e-11, 10.41, 5988.0},
        {&svm_ddn_tab, 1.322e-8, 475900.0, 8.437e7},
        {&svm_ddp_tab, 1.364e-8, 451800.0, 7.228e7},
        {&svm_tdn_tab, 1.984e-7f, 8.809e7f, 1.559e8f},
        {&svm_tag_tab, 6.265e-28f, 0.3403f, 6968.0f},
        {&svm_hnp_tab, 6.799e8f, 5.794e8f, 7.282e8f},
        {&svm_hdp_tab, 3.584e-19f, 215700.0f, 1.28e8f},
        {&svm_hag_tab, 1.178e-47, 2.224e-4, 2558.0},
        {&svm_lpa_tab, 1.255e-26f, 187.9f, 1.645e7f},
        {&svm_bnp_tab, 4.81e9f, 2.836e9f, 8.041e8f},
        {&svm_tpg_tab, 3.564e-11f, 71.13f, 65070.0f},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ((*e.table)(1), e.first);
        EXPECT_EQ((*e.table)(30), e.middle);
        EXPECT_EQ((*e.table)(60), e.last);
    }
    for (int i = 2; i <= n_grid; ++i) EXPECT_LT(t9_tab(i - 1), t9_tab(i)) << i;
    // Single precision widened, not the nearest double.
    EXPECT_EQ(svm_tpg_tab(1), 3.564000136679901e-11);
    EXPECT_NE(svm_tpg_tab(1), 3.564e-11);
    EXPECT_EQ(svm_dpg_tab(1), 1.379e-11);
}

TEST(RateTables, SourceTags) {
    const char* const tags[] = {ch_npg, ch_dpg, ch_ddn, ch_ddp, ch_tdn, ch_tag,
                                ch_hnp, ch_hdp, ch_hag, ch_lpa, ch_bnp, ch_tpg};
    const char* const expected[] = {"Rk-01", "Rk-02", "Rk-03", "Rk-03", "Rk-05", "Rk-05",
                                    "Rk-05", "Rk-05", "Rk-02", "Rk-05", "Rk-05", "Rk-04"};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(std::string(tags[k]), expected[k]) << k;
}

const std::vector<std::string> source_lines = {
    "  npg / dpg / ddp / ddn / tpg / tdn / tag / hnp / hdp / hag / lpa / bnp =",
    " Rk-01/Rk-02/Rk-03/Rk-03/Rk-04/Rk-05/Rk-05/Rk-05/Rk-05/Rk-02/Rk-05/Rk-05",
    "",
};

TEST(RateSources, ThreeLinesInPrintingOrder) {
    io::CaptureConsole console;
    print_rate_sources(console);
    EXPECT_EQ(console.lines, source_lines);
}

// The rate lookups print nothing themselves: the source lines belong to the
// network system, at its first thermonuclear lookup.
TEST_F(NuclRates, LookupsPrintNothing) {
    rates(20.0, 1.0);
    rates(0.7, 1.0);
    thermonuclear.main_sv(3.0, g);
    EXPECT_EQ(console.lines, std::vector<std::string>{});
}

// A history that cools from T9 = 30 to T9 = 5 in equal steps of time.
std::unique_ptr<Gprotd> cooling_history() {
    auto g = std::make_unique<Gprotd>();
    for (int i = 1; i <= n_rows; ++i) {
        const double x = i;
        g->hist_time(i) = x;
        g->hist_temp(i) = 1e9 * (30.0 - 25.0 * (x - 1.0) / 999.0);
        g->hist_rho_b(i) = 1e-5 * (1.0 + x);
        g->hist_zplus1(i) = 1e9 * (30.0 - 25.0 * (x - 1.0) / 999.0) / 2.7255;
        g->hist_temp_nu(i) = g->hist_temp(i);
    }
    return g;
}

// The source lines come once, at the first prepare that looks up the
// thermonuclear rates (T9 <= 10), and then no more for any system sharing
// the flag; a fresh flag prints them again. prepare fills the rate record
// as nucl_rates does at the conditions it found.
TEST(NetworkSystemRates, SourceLinesOnceAtTheFirstThermonuclearLookup) {
    const auto gprotd = cooling_history();
    const auto cpenltab = smooth_weak_table();
    auto logs = std::make_unique<RateLogs>();
    take_rate_logs(*logs);
    const RunParams p = default_run_params();
    io::CaptureConsole console;
    ErrorMonitor mon(console);
    Gnurate gnurate{};
    bool printed = false;
    NetworkSystem sys(*gprotd, *cpenltab, *logs, p.g_control, gnurate, console, mon, printed);

    struct Step {
        double time;
        bool lines;  // the source lines are expected at this prepare
    };
    const Step steps[] = {{1.0, false}, {300.0, false}, {900.5, true}, {950.0, false}, {999.0, false}};
    for (const Step& st : steps) {
        console.lines.clear();
        sys.prepare(st.time);
        EXPECT_EQ(console.lines, st.lines ? source_lines : std::vector<std::string>{}) << st.time;
        EXPECT_EQ(printed, st.time > 600.0) << st.time;

        double rho_b = 0.0, t9 = 0.0;
        Background bg(*gprotd, console);
        bg.rhob_t9(rho_b, t9, st.time);
        EXPECT_EQ(sys.t9(), t9) << st.time;
        EXPECT_EQ(sys.rho_b(), rho_b) << st.time;
        EXPECT_EQ(t9 > 10.0, st.time < 600.0) << st.time;

        WeakLookup weak(*cpenltab, p.g_control.interp_order, mon);
        ThermonuclearRates thermonuclear(*logs, p.g_control.interp_order, mon);
        Gnurate expected{};
        nucl_rates(t9, rho_b, weak.pen_sv(t9), thermonuclear, expected);
        EXPECT_EQ(&sys.rates(), &gnurate);
        for (int r = 1; r <= n_slots; ++r) {
            EXPECT_EQ(gnurate.rate_fwd(r), expected.rate_fwd(r)) << st.time << " slot " << r;
            EXPECT_EQ(gnurate.rate_rev(r), expected.rate_rev(r)) << st.time << " slot " << r;
            EXPECT_EQ(gnurate.rate_fwd_eff(r), expected.rate_fwd_eff(r)) << st.time << " slot " << r;
            EXPECT_EQ(gnurate.rate_rev_eff(r), expected.rate_rev_eff(r)) << st.time << " slot " << r;
        }
    }

    console.lines.clear();
    NetworkSystem same_flag(*gprotd, *cpenltab, *logs, p.g_control, gnurate, console, mon, printed);
    same_flag.prepare(990.0);
    EXPECT_EQ(console.lines, std::vector<std::string>{});

    bool fresh = false;
    NetworkSystem fresh_flag(*gprotd, *cpenltab, *logs, p.g_control, gnurate, console, mon, fresh);
    fresh_flag.prepare(5.0);
    EXPECT_EQ(console.lines, std::vector<std::string>{});
    fresh_flag.prepare(995.0);
    EXPECT_EQ(console.lines, source_lines);
    EXPECT_TRUE(fresh);
}

}  // namespace
