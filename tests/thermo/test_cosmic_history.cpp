#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "crmath/crmath.hpp"
#include "numlib/divdif.hpp"
#include "numlib/drkstp.hpp"
#include "numlib/ipow.hpp"
#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/io.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"

namespace {

using namespace bbn;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

template <class T>
bool same_bytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Cwredtab plasma_table(double n_nu) {
    Cwredtab t{};
    Cbbnwk w{};
    set_thermo(GNeutrinos{n_nu}, t, w);
    return t;
}

// The default run's plasma table and history, computed once and never
// written afterwards.
struct DefaultRun {
    Cwredtab table;
    Gprotd hist;
    std::vector<std::string> console;  // what the history wrote on the monitor's console
};
const DefaultRun& default_run() {
    static const DefaultRun d = [] {
        DefaultRun r{};
        r.table = plasma_table(3.0);
        io::CaptureConsole console;
        ErrorMonitor mon(console);
        cosmic_history(default_run_params(), r.table, r.hist, mon);
        r.console = console.lines;
        return r;
    }();
    return d;
}

Gprotd history(const RunParams& p, const Cwredtab& table) {
    io::NullConsole quiet;
    ErrorMonitor mon(quiet);
    Gprotd g{};
    cosmic_history(p, table, g, mon);
    return g;
}

class CosmicHistory : public ::testing::Test {
protected:
    const Gprotd& hist = default_run().hist;
};

double s_init() { return bbn::cr::log(1e11 / 2.7255 * 1.401019665); }
double step() { return (bbn::cr::log(4e7 / 2.7255) - s_init()) / 3999.0; }

TEST_F(CosmicHistory, FirstRow) {
    EXPECT_EQ(hist.hist_time(1), 1e-5);
    EXPECT_GT(hist.hist_temp(1), 1e11);
    EXPECT_LT(hist.hist_temp(1), 1.001e11);
    EXPECT_NEAR(hist.hist_temp_nu(1), 1e11, 1e11 * 1e-13);
    EXPECT_EQ(hist.hist_zplus1(1), bbn::cr::exp(s_init()));
}

TEST_F(CosmicHistory, LastRowLiesThreeStepsShortOfTheEnd) {
    const double s_last = (s_init() + 3995.0 * step()) + step();
    EXPECT_EQ(hist.hist_zplus1(1000), bbn::cr::exp(s_last));
    EXPECT_NEAR(hist.hist_temp(1000) / 4e7, bbn::cr::exp(-3.0 * step()), 1e-12);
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

TEST_F(CosmicHistory, WritesNothingOnTheConsole) { EXPECT_TRUE(default_run().console.empty()); }

// cosmic_history writes every byte of gprotd from its inputs: a record that
// held anything before, and another monitor, give the same bytes.
TEST_F(CosmicHistory, RewritesEveryByteFromItsInputs) {
    io::NullConsole quiet;
    ErrorMonitor mon(quiet);
    Gprotd g;
    std::memset(static_cast<void*>(&g), 0x5a, sizeof g);
    cosmic_history(default_run_params(), default_run().table, g, mon);
    EXPECT_TRUE(same_bytes(g, hist));
}

// The history rows sit at fixed ln(1+z), and the temperatures there come
// from the plasma table's temperature and entropy columns alone: neither
// the baryon and dark-matter densities nor the neutron lifetime nor the
// number of neutrino species moves them (the weak-rate integrals, which
// read only the temperatures, are shared by such runs). The times do
// depend on the densities.
TEST_F(CosmicHistory, TemperaturesDoNotDependOnDensitiesLifetimeOrNeutrinos) {
    struct Case {
        double obh2, omega_c, tau_n, n_nu;
    } cases[] = {{0.0073, -1.0, 879.5, 3.0}, {0.0365, 0.5, 879.5, 3.0}, {0.02225, -1.0, 600.0, 3.0},
                 {0.02225, -1.0, 879.5, 2.5}, {0.02225, -1.0, 879.5, 0.0}};
    for (const Case& c : cases) {
        RunParams p = default_run_params();
        p.g_cosmo.omega_b_h2 = c.obh2;
        if (c.omega_c >= 0.0) p.g_cosmo.omega_c = c.omega_c;
        p.g_param.tau_n = c.tau_n;
        p.g_neutrinos.n_nu = c.n_nu;
        const Gprotd g = history(p, plasma_table(c.n_nu));
        EXPECT_TRUE(same_bytes(g.hist_temp, hist.hist_temp)) << c.obh2 << " " << c.n_nu;
        EXPECT_TRUE(same_bytes(g.hist_temp_nu, hist.hist_temp_nu)) << c.obh2 << " " << c.n_nu;
        EXPECT_TRUE(same_bytes(g.hist_zplus1, hist.hist_zplus1)) << c.obh2 << " " << c.n_nu;
        if (c.tau_n == 879.5) {
            EXPECT_NE(g.hist_time(1000), hist.hist_time(1000)) << c.obh2 << " " << c.n_nu;
        } else {
            EXPECT_TRUE(same_bytes(g, hist)) << "tau_n enters no column";
        }
    }
}

TEST(CosmicHistoryHot, StartAboveTheTableUsesTheHotLimit) {
    RunParams p = default_run_params();
    p.g_temp.temp_init = 3e12;
    const Gprotd g = history(p, default_run().table);
    EXPECT_NEAR(g.hist_temp(1), 3e12, 3e12 * 1e-14);
    EXPECT_EQ(g.hist_temp(1), 2.7255 * g.hist_zplus1(1) / 1.401019665);
}

// The rows as four plain right_hs calls per Runge-Kutta step and one
// get_thermo per row give them, each lookup from an object of its own.
TEST(CosmicHistoryPlain, RowsEqualPlainRungeKutta) {
    for (double obh2 : {0.02225, 0.0073, 0.0365}) {
        for (double t_init : {1e11, 3e12}) {
            RunParams p = default_run_params();
            p.g_cosmo.omega_b_h2 = obh2;
            p.g_temp.temp_init = t_init;
            const Cwredtab& table = default_run().table;
            const Gprotd g = history(p, table);
            io::NullConsole quiet;
            ErrorMonitor mon(quiet);
            ThermoLookup rk(p, table, mon);
            ThermoLookup rows(p, table, mon);
            const double s0 = bbn::cr::log(p.g_temp.temp_init / 2.7255 * 1.401019665);
            const double h = (bbn::cr::log(p.g_temp.temp_final / 2.7255) - s0) / 3999.0;
            double x = s0;
            double t = 1e-5;
            double w[3];
            auto rhs = [&rk](double s, const double* y, double* f) { rk.right_hs(s, y, f); };
            for (int i = 1; i <= n_rows - 1; ++i) {
                for (int k = 0; k < 4; ++k) drkstp(1, h, x, &t, rhs, w, mon);
                ASSERT_EQ(bits(g.hist_time(i + 1)), bits(t)) << obh2 << " " << t_init << " row " << i + 1;
                const double s = (s0 + static_cast<double>(4 * i - 1) * h) + h;
                double temp, rho_1, rho_cdm;
                rows.get_thermo(s, temp, rho_1, rho_cdm);
                ASSERT_EQ(bits(g.hist_temp(i + 1)), bits(temp)) << obh2 << " " << t_init << " row " << i + 1;
                ASSERT_EQ(bits(g.hist_zplus1(i + 1)), bits(bbn::cr::exp(s))) << obh2 << " " << t_init << " row " << i + 1;
            }
        }
    }
}

// get_thermo interpolates both columns from one search; the values are
// those of two separate lookups, wherever s lies and in whatever order the
// calls come (a lookup that has seen other arguments gives the bits of a
// fresh one). Outside the table the plasma is in its cool or hot limit.
TEST(CosmicHistoryPlain, ThermoEqualsSeparateLookups) {
    const Cwredtab& c = default_run().table;
    RunParams p = default_run_params();
    p.g_cosmo.omega_c = 0.2637;  // a dark-matter term of its own
    const double a_rad = 7.565767381646406e-15;
    const double emat0_ord = p.g_cosmo.omega_b_h2 * 1.8784710832006987e-29 * 8.987551787368177e20;
    const double emat0_drk =
        p.g_cosmo.hubble_h * p.g_cosmo.hubble_h * (p.g_cosmo.omega_c * 1.8784710832006987e-29) * 8.987551787368177e20;
    std::vector<double> ss;
    for (int j = 1; j <= n_thermo_rows; j += 7) {
        ss.push_back(c.tab_lnz(j));
        ss.push_back(std::nextafter(c.tab_lnz(j), 0.0));
        if (j < n_thermo_rows) ss.push_back(0.5 * (c.tab_lnz(j) + c.tab_lnz(j + 1)));
    }
    for (int j = n_thermo_rows; j >= 1; j -= 13) ss.push_back(c.tab_lnz(j) + 1e-9);
    ss.push_back(c.tab_lnz_hot);
    ss.push_back(c.tab_lnz_hot + 0.5);
    ss.push_back(c.tab_lnz_cool);
    ss.push_back(c.tab_lnz_cool - 2.0);
    io::NullConsole quiet;
    ErrorMonitor mon(quiet);
    ThermoLookup kept(p, c, mon);
    int inside = 0;
    for (double s : ss) {
        double temp, rho_1, rho_cdm;
        kept.get_thermo(s, temp, rho_1, rho_cdm);
        ThermoLookup fresh(p, c, mon);
        double temp_f, rho_1_f, rho_cdm_f;
        fresh.get_thermo(s, temp_f, rho_1_f, rho_cdm_f);
        EXPECT_EQ(bits(temp), bits(temp_f)) << s;
        EXPECT_EQ(bits(rho_1), bits(rho_1_f)) << s;
        EXPECT_EQ(bits(rho_cdm), bits(rho_cdm_f)) << s;
        EXPECT_EQ(bits(rho_cdm), bits(bbn::cr::exp(3.0 * s) * emat0_drk)) << s;
        double t_ref, ew_ref;
        if (s <= c.tab_lnz_cool) {
            t_ref = 2.7255 * bbn::cr::exp(s);
            ew_ref = ew_low_limit(3.0);
        } else if (s >= c.tab_lnz_hot) {
            t_ref = 2.7255 * bbn::cr::exp(s) / 1.401019665;
            ew_ref = ew_high_limit(3.0);
        } else {
            t_ref = d_divdif(c.tab_temp.data(), c.tab_lnz.data(), n_thermo_rows, s, 2, mon);
            ew_ref = d_divdif(c.tab_ew.data(), c.tab_lnz.data(), n_thermo_rows, s, 2, mon);
            ++inside;
        }
        EXPECT_EQ(bits(temp), bits(t_ref)) << s;
        EXPECT_EQ(bits(rho_1), bits(bbn::cr::exp(3.0 * s) * emat0_ord + ipow(t_ref, 4) * (ew_ref * a_rad))) << s;
    }
    EXPECT_GT(inside, 400);
}

// right_hs is -1/H from the densities of get_thermo; the time it is given
// is not read.
TEST(CosmicHistoryPlain, RightHandSideIsMinusInverseHubbleRate) {
    const Cwredtab& c = default_run().table;
    const RunParams p = default_run_params();
    io::NullConsole quiet;
    ErrorMonitor mon(quiet);
    ThermoLookup lookup(p, c, mon);
    for (double s : {c.tab_lnz_cool - 1.0, c.tab_lnz(300), 0.5 * (c.tab_lnz(700) + c.tab_lnz(701)), c.tab_lnz_hot + 1.0}) {
        double temp, rho_1, rho_cdm;
        lookup.get_thermo(s, temp, rho_1, rho_cdm);
        const double y1[1] = {1e-5};
        const double y2[1] = {1e300};
        double f1[1], f2[1];
        lookup.right_hs(s, y1, f1);
        lookup.right_hs(s, y2, f2);
        EXPECT_EQ(bits(f1[0]), bits(-1.0 / std::sqrt(6.22089669838726e-28 * (rho_1 + rho_cdm)))) << s;
        EXPECT_EQ(bits(f2[0]), bits(f1[0])) << s;
    }
}

}  // namespace
