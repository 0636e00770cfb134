#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "network/background.hpp"
#include "thermo/cosmic_history.hpp"

namespace {

using namespace bbn;

// A history with integer times t(i) = i and columns that make linear
// interpolation exact in binary: temp = 1e9 (i^2 + 2), rho_b = i^2,
// 1 + z = 3 i, T_nu = 1e9 i.
class Background : public ::testing::Test {
protected:
    void SetUp() override {
        saved = gprotd;
        for (int i = 1; i <= n_rows; ++i) {
            const double x = i;
            gprotd.hist_time(i) = x;
            gprotd.hist_temp(i) = 1e9 * (x * x + 2.0);
            gprotd.hist_rho_b(i) = x * x;
            gprotd.hist_zplus1(i) = 3.0 * x;
            gprotd.hist_temp_nu(i) = 1e9 * x;
        }
    }
    void TearDown() override { gprotd = saved; }
    Gprotd saved;
};

struct Conditions {
    double temp, rho_b, tnu, zred, t9, rho_b_t9;
};

Conditions look_up(double t, std::string& out) {
    Conditions c{};
    ::testing::internal::CaptureStdout();
    rhotnuz(c.temp, c.rho_b, c.tnu, c.zred, t);
    rhob_t9(c.rho_b_t9, c.t9, t);
    std::fflush(stdout);
    out = ::testing::internal::GetCapturedStdout();
    return c;
}

TEST_F(Background, LinearInterpolationInTime) {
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
        std::string out;
        const Conditions got = look_up(c.t, out);
        EXPECT_EQ(out, "") << c.t;
        EXPECT_EQ(got.temp, c.temp) << c.t;
        EXPECT_EQ(got.rho_b, c.rho_b) << c.t;
        EXPECT_EQ(got.tnu, c.tnu) << c.t;
        EXPECT_EQ(got.zred, c.zred) << c.t;
        EXPECT_EQ(got.rho_b_t9, c.rho_b) << c.t;
        EXPECT_EQ(got.t9, 1e-9 * c.temp) << c.t;
    }
}

TEST_F(Background, OutsideTheTableWarnsAndUsesTheBoundaryRow) {
    std::string out;
    look_up(500.0, out);  // remember a row in the middle
    Conditions got = look_up(1003.0, out);
    EXPECT_EQ(out,
              " warning : hazardous extrapolation t > table .. 1.00E+03 1.00E+03\n"
              " warning : hazardous extrapolation t > table .. 1.00E+03 1.00E+03\n");
    EXPECT_EQ(got.temp, 1000002e9);
    EXPECT_EQ(got.rho_b, 1e6);
    EXPECT_EQ(got.tnu, 1e12);
    EXPECT_EQ(got.zred, 3000.0);
    EXPECT_EQ(got.rho_b_t9, 1e6);
    EXPECT_EQ(got.t9, 1e-9 * 1000002e9);

    got = look_up(0.0625, out);
    EXPECT_EQ(out,
              " warning : hazardous extrapolation t < table .. 6.25E-02 1.00E+00\n"
              " warning : hazardous extrapolation t < table .. 6.25E-02 1.00E+00\n");
    EXPECT_EQ(got.temp, 3e9);
    EXPECT_EQ(got.rho_b, 1.0);
    EXPECT_EQ(got.tnu, 1e9);
    EXPECT_EQ(got.zred, 3.0);
    EXPECT_EQ(got.t9, 1e-9 * 3e9);

    // The remembered rows are untouched by the warnings: a later time still
    // finds its interval.
    got = look_up(501.5, out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(got.rho_b, 251502.5);
}

TEST_F(Background, WarningShowsBothTimesInScientificForm) {
    gprotd.hist_time(n_rows) = 3.4523e3;
    std::string out;
    look_up(3.4561e3, out);
    EXPECT_EQ(out,
              " warning : hazardous extrapolation t > table .. 3.46E+03 3.45E+03\n"
              " warning : hazardous extrapolation t > table .. 3.46E+03 3.45E+03\n");
}

// On a history of realistic shape (times growing geometrically) the two
// lookups give the same temperature, and the row 1000 values at its time.
TEST_F(Background, BothLookupsAgreeOnTheTemperature) {
    for (int i = 1; i <= n_rows; ++i) {
        const double x = i;
        gprotd.hist_time(i) = 1e-5 * std::exp(0.02 * (x - 1.0));
        gprotd.hist_temp(i) = 1.0003e11 * std::exp(-0.01 * (x - 1.0));
        gprotd.hist_rho_b(i) = 2.1e5 * std::exp(-0.03 * (x - 1.0));
        gprotd.hist_zplus1(i) = 3.7e10 * std::exp(-0.01 * (x - 1.0));
        gprotd.hist_temp_nu(i) = 0.99 * gprotd.hist_temp(i);
    }
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(std::log(1e-5), std::log(gprotd.hist_time(n_rows)));
    for (int n = 0; n < 500; ++n) {
        const double t = std::exp(u(gen));
        if (t < gprotd.hist_time(1) || t > gprotd.hist_time(n_rows)) continue;
        std::string out;
        const Conditions c = look_up(t, out);
        EXPECT_EQ(c.t9, 1e-9 * c.temp) << t;
        EXPECT_EQ(c.rho_b_t9, c.rho_b) << t;
    }
    std::string out;
    const Conditions last = look_up(gprotd.hist_time(n_rows), out);
    EXPECT_EQ(out, "");
    EXPECT_NEAR(last.temp, gprotd.hist_temp(n_rows), 1e-14 * gprotd.hist_temp(n_rows));
    EXPECT_NEAR(last.rho_b, gprotd.hist_rho_b(n_rows), 1e-14 * gprotd.hist_rho_b(n_rows));
    const Conditions first = look_up(gprotd.hist_time(1), out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(first.temp, gprotd.hist_temp(1));
    EXPECT_EQ(first.rho_b, gprotd.hist_rho_b(1));
    EXPECT_EQ(first.zred, gprotd.hist_zplus1(1));
    EXPECT_EQ(first.tnu, gprotd.hist_temp_nu(1));
}

}  // namespace
