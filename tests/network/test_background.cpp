#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "network/background.hpp"
#include "platform/io.hpp"
#include "thermo/cosmic_history.hpp"

namespace {

using namespace bbn;

// A history with integer times t(i) = i and columns that make linear
// interpolation exact in binary: temp = 1e9 (i^2 + 2), rho_b = i^2,
// 1 + z = 3 i, T_nu = 1e9 i.
std::unique_ptr<Gprotd> exact_history() {
    auto g = std::make_unique<Gprotd>();
    for (int i = 1; i <= n_rows; ++i) {
        const double x = i;
        g->hist_time(i) = x;
        g->hist_temp(i) = 1e9 * (x * x + 2.0);
        g->hist_rho_b(i) = x * x;
        g->hist_zplus1(i) = 3.0 * x;
        g->hist_temp_nu(i) = 1e9 * x;
    }
    return g;
}

struct Conditions {
    double temp, rho_b, tnu, zred, t9, rho_b_t9;
};

// Both lookups of bg at t; lines receives what they wrote on the console.
Conditions look_up(Background& bg, io::CaptureConsole& console, double t, std::vector<std::string>& lines) {
    Conditions c{};
    console.lines.clear();
    bg.rhotnuz(c.temp, c.rho_b, c.tnu, c.zred, t);
    bg.rhob_t9(c.rho_b_t9, c.t9, t);
    lines = console.lines;
    return c;
}

using Lines = std::vector<std::string>;

TEST(Background, LinearInterpolationInTime) {
    const auto gprotd = exact_history();
    io::CaptureConsole console;
    Background bg(*gprotd, console);
    EXPECT_EQ(&bg.history(), gprotd.get());
    struct Case {
        double t, temp, rho_b, tnu, zred;
    };
    const Case cases[] = {
        {1.0, 3e9, 1.0, 1e9, 3.0},                        // first row, no warning
        {41.5, 1724.5e9, 1722.5, 41.5e9, 124.5},          // between rows 41 and 42
        {999.75, 999502.25e9, 999500.25, 999.75e9, 2999.25},
        {1000.0, 1000002e9, 1000000.0, 1000e9, 3000.0},  // last row, through (999, 1000)
        {7.0, 51e9, 49.0, 7e9, 21.0},                     // back in time: the search restarts
        {7.0, 51e9, 49.0, 7e9, 21.0},                     // the same time again
        {8.25, 70.25e9, 68.25, 8.25e9, 24.75},
    };
    for (const Case& c : cases) {
        Lines out;
        const Conditions got = look_up(bg, console, c.t, out);
        EXPECT_EQ(out, Lines{}) << c.t;
        EXPECT_EQ(got.temp, c.temp) << c.t;
        EXPECT_EQ(got.rho_b, c.rho_b) << c.t;
        EXPECT_EQ(got.tnu, c.tnu) << c.t;
        EXPECT_EQ(got.zred, c.zred) << c.t;
        EXPECT_EQ(got.rho_b_t9, c.rho_b) << c.t;
        EXPECT_EQ(got.t9, 1e-9 * c.temp) << c.t;
    }
}

TEST(Background, OutsideTheTableWarnsAndUsesTheBoundaryRow) {
    const auto gprotd = exact_history();
    io::CaptureConsole console;
    Background bg(*gprotd, console);
    Lines out;
    look_up(bg, console, 500.0, out);  // remember a row in the middle
    Conditions got = look_up(bg, console, 1003.0, out);
    EXPECT_EQ(out, (Lines{" warning : hazardous extrapolation t > table .. 1.00E+03 1.00E+03",
                          " warning : hazardous extrapolation t > table .. 1.00E+03 1.00E+03"}));
    EXPECT_EQ(got.temp, 1000002e9);
    EXPECT_EQ(got.rho_b, 1e6);
    EXPECT_EQ(got.tnu, 1e12);
    EXPECT_EQ(got.zred, 3000.0);
    EXPECT_EQ(got.rho_b_t9, 1e6);
    EXPECT_EQ(got.t9, 1e-9 * 1000002e9);

    got = look_up(bg, console, 0.0625, out);
    EXPECT_EQ(out, (Lines{" warning : hazardous extrapolation t < table .. 6.25E-02 1.00E+00",
                          " warning : hazardous extrapolation t < table .. 6.25E-02 1.00E+00"}));
    EXPECT_EQ(got.temp, 3e9);
    EXPECT_EQ(got.rho_b, 1.0);
    EXPECT_EQ(got.tnu, 1e9);
    EXPECT_EQ(got.zred, 3.0);
    EXPECT_EQ(got.t9, 1e-9 * 3e9);

    // The remembered rows are untouched by the warnings: a later time still
    // finds its interval.
    got = look_up(bg, console, 501.5, out);
    EXPECT_EQ(out, Lines{});
    EXPECT_EQ(got.rho_b, 251502.5);
}

TEST(Background, WarningShowsBothTimesInScientificForm) {
    const auto gprotd = exact_history();
    gprotd->hist_time(n_rows) = 3.4523e3;
    io::CaptureConsole console;
    Background bg(*gprotd, console);
    Lines out;
    look_up(bg, console, 3.4561e3, out);
    EXPECT_EQ(out, (Lines{" warning : hazardous extrapolation t > table .. 3.46E+03 3.45E+03",
                          " warning : hazardous extrapolation t > table .. 3.46E+03 3.45E+03"}));
}

// Each lookup object keeps its own remembered rows: one that has moved far
// into the table and a fresh one give the same doubles at every time, and
// the two lookups of one object do not disturb each other.
TEST(Background, RememberedRowsDoNotChangeTheResult) {
    const auto gprotd = exact_history();
    io::CaptureConsole console;
    Background travelled(*gprotd, console);
    Lines out;
    look_up(travelled, console, 950.5, out);
    double temp = 0.0, rho_b = 0.0, tnu = 0.0, zred = 0.0;
    travelled.rhotnuz(temp, rho_b, tnu, zred, 20.5);  // only the rhotnuz row goes back
    for (double t : {3.5, 640.125, 999.5, 12.0, 12.0, 1.5}) {
        Background fresh(*gprotd, console);
        Lines out_fresh, out_travelled;
        const Conditions a = look_up(fresh, console, t, out_fresh);
        const Conditions b = look_up(travelled, console, t, out_travelled);
        EXPECT_EQ(out_fresh, Lines{}) << t;
        EXPECT_EQ(out_travelled, Lines{}) << t;
        EXPECT_EQ(a.temp, b.temp) << t;
        EXPECT_EQ(a.rho_b, b.rho_b) << t;
        EXPECT_EQ(a.tnu, b.tnu) << t;
        EXPECT_EQ(a.zred, b.zred) << t;
        EXPECT_EQ(a.t9, b.t9) << t;
        EXPECT_EQ(a.rho_b_t9, b.rho_b_t9) << t;
        const double i = std::floor(t);
        EXPECT_EQ(a.rho_b, i * i + (2.0 * i + 1.0) * (t - i)) << t;  // exact on this history
    }
}

// On a history of realistic shape (times growing geometrically) the two
// lookups give the same temperature, and the row 1000 values at its time.
TEST(Background, BothLookupsAgreeOnTheTemperature) {
    auto gprotd = std::make_unique<Gprotd>();
    for (int i = 1; i <= n_rows; ++i) {
        const double x = i;
        gprotd->hist_time(i) = 1e-5 * std::exp(0.02 * (x - 1.0));
        gprotd->hist_temp(i) = 1.0003e11 * std::exp(-0.01 * (x - 1.0));
        gprotd->hist_rho_b(i) = 2.1e5 * std::exp(-0.03 * (x - 1.0));
        gprotd->hist_zplus1(i) = 3.7e10 * std::exp(-0.01 * (x - 1.0));
        gprotd->hist_temp_nu(i) = 0.99 * gprotd->hist_temp(i);
    }
    io::CaptureConsole console;
    Background bg(*gprotd, console);
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(std::log(1e-5), std::log(gprotd->hist_time(n_rows)));
    for (int n = 0; n < 500; ++n) {
        const double t = std::exp(u(gen));
        if (t < gprotd->hist_time(1) || t > gprotd->hist_time(n_rows)) continue;
        Lines out;
        const Conditions c = look_up(bg, console, t, out);
        EXPECT_EQ(out, Lines{}) << t;
        EXPECT_EQ(c.t9, 1e-9 * c.temp) << t;
        EXPECT_EQ(c.rho_b_t9, c.rho_b) << t;
    }
    Lines out;
    const Conditions last = look_up(bg, console, gprotd->hist_time(n_rows), out);
    EXPECT_EQ(out, Lines{});
    EXPECT_NEAR(last.temp, gprotd->hist_temp(n_rows), 1e-14 * gprotd->hist_temp(n_rows));
    EXPECT_NEAR(last.rho_b, gprotd->hist_rho_b(n_rows), 1e-14 * gprotd->hist_rho_b(n_rows));
    const Conditions first = look_up(bg, console, gprotd->hist_time(1), out);
    EXPECT_EQ(out, Lines{});
    EXPECT_EQ(first.temp, gprotd->hist_temp(1));
    EXPECT_EQ(first.rho_b, gprotd->hist_rho_b(1));
    EXPECT_EQ(first.zred, gprotd->hist_zplus1(1));
    EXPECT_EQ(first.tnu, gprotd->hist_temp_nu(1));
}

}  // namespace
