#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "gear/gearstep.hpp"
#include "network/equations.hpp"
#include "network/nucl_rates.hpp"
#include "thermo/cosmic_history.hpp"

namespace {

using namespace bbn;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The integrator as at process start, rates cleared, and a history table
// that ends at t_end.
void fresh_start(double t_end) {
    gear = Gear{};
    gearfact = Gearfact{};
    gearint = Gearint{};
    gequa = Gequa{};
    gnurate = Gnurate{};
    gprotd.hist_time(n_rows) = t_end;
}

// Only the weak slot: y_n relaxes to f1 / (f1 + r1) at the rate f1 + r1.
void weak_only(double f1, double r1) {
    gnurate = Gnurate{};
    gnurate.rate_fwd_eff(1) = f1;
    gnurate.rate_rev_eff(1) = r1;
}

Abund abund(double yn, double yp) {
    Abund y{};
    y(1) = yn;
    y(2) = yp;
    return y;
}

// |actual - exact| within n units of the last place of exact.
void expect_ulps(double actual, double exact, double n, const char* what) {
    EXPECT_NEAR(actual, exact, n * DBL_EPSILON * std::fabs(exact)) << what;
}

// Every case starts from a fresh integrator and leaves the shared tables
// (history end time, rates, integrator records) as it found them.
class GearFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved_time_f = gprotd.hist_time(n_rows);
        saved_rates = gnurate;
        saved_gear = gear;
        saved_fact = gearfact;
        saved_int = gearint;
        saved_equa = gequa;
        fresh_start(1.0);
    }
    void TearDown() override {
        gprotd.hist_time(n_rows) = saved_time_f;
        gnurate = saved_rates;
        gear = saved_gear;
        gearfact = saved_fact;
        gearint = saved_int;
        gequa = saved_equa;
    }

private:
    double saved_time_f = 0.0;
    Gnurate saved_rates{};
    Gear saved_gear{};
    Gearfact saved_fact{};
    Gearint saved_int{};
    Gequa saved_equa{};
};

class GearCalcel : public GearFixture {};
class GearPredict : public GearFixture {};
class GearReduceord : public GearFixture {};
class GearSteplimiter : public GearFixture {};
class GearStep : public GearFixture {};

// ---------------------------------------------------------------- calcel

struct EqualStepRow {
    int q;
    double el[6];
    double coef_xi, coef_err_q, coef_err_down, coef_err_up, coef_d;
};

const EqualStepRow equal_step_table[] = {
    {1, {1, 1}, 2, -1.0 / 2, 0, -1.0 / 6, 1},
    {2, {1, 2, 1}, 3, -1.0 / 6, -1.0 / 2, -1.0 / 24, 1.0 / 2},
    {3, {1, 5.0 / 2, 2, 1.0 / 2}, 4, -1.0 / 10, -1.0 / 5, -1.0 / 50, 1.0 / 3},
    {4, {1, 17.0 / 6, 17.0 / 6, 7.0 / 6, 1.0 / 6}, 5, -6.0 / 85, -4.0 / 17, -1.0 / 85, 1.0 / 4},
    {5, {1, 37.0 / 12, 85.0 / 24, 15.0 / 8, 11.0 / 24, 1.0 / 24}, 6, -2.0 / 37, -18.0 / 37, -2.0 / 259, 1.0 / 5},
};

void calcel_equal_steps(int q, double h) {
    fresh_start(1.0);
    gearint.order = q;
    for (int i = 1; i <= gear_n_hist; ++i) gear.h_hist(i) = h;
    gearfact.coef_d = equal_step_table[q - 1].coef_d;  // so that coef_corr is 1
    calcel(h, 1);
}

TEST_F(GearCalcel, EqualStepsGiveTheTabulatedCoefficients) {
    for (double h : {1.0, 3.7e-4, 2.385e3}) {
        for (const EqualStepRow& row : equal_step_table) {
            SCOPED_TRACE(::testing::Message() << "q = " << row.q << ", h = " << h);
            calcel_equal_steps(row.q, h);
            EXPECT_EQ(gear.el(1), 1.0);
            for (int m = 2; m <= row.q + 1; ++m) expect_ulps(gear.el(m), row.el[m - 1], 4, "el");
            expect_ulps(gearfact.coef_xi, row.coef_xi, 4, "coef_xi");
            expect_ulps(gearfact.coef_err_q, row.coef_err_q, 8, "coef_err_q");
            expect_ulps(gearfact.coef_err_down, row.coef_err_down, 8, "coef_err_down");
            expect_ulps(gearfact.coef_err_up, row.coef_err_up, 8, "coef_err_up");
            expect_ulps(gearfact.coef_d, row.coef_d, 8, "coef_d");
            expect_ulps(gearfact.coef_corr, 1.0, 16, "coef_corr");
        }
    }
}

// With unit steps up to order 3 every intermediate is exact, so each
// coefficient is its rational rounded once.
TEST_F(GearCalcel, UnitStepsUpToOrderThreeAreCorrectlyRounded) {
    for (int q = 1; q <= 3; ++q) {
        SCOPED_TRACE(q);
        const EqualStepRow& row = equal_step_table[q - 1];
        calcel_equal_steps(q, 1.0);
        for (int m = 1; m <= q + 1; ++m) EXPECT_EQ(gear.el(m), row.el[m - 1]);
        EXPECT_EQ(gearfact.coef_xi, row.coef_xi);
        EXPECT_EQ(gearfact.coef_err_q, row.coef_err_q);
        EXPECT_EQ(gearfact.coef_err_down, row.coef_err_down);
        EXPECT_EQ(gearfact.coef_err_up, row.coef_err_up);
        EXPECT_EQ(gearfact.coef_d, row.coef_d);
        EXPECT_EQ(gearfact.coef_corr, 1.0);
    }
}

TEST_F(GearCalcel, WithoutFlagTheOrderChangeConstantsAreZeroAndCoefCorrIsKept) {
    calcel_equal_steps(3, 0.5);
    gearfact.coef_corr = 2.385;
    calcel(0.5, 0);
    EXPECT_EQ(gearfact.coef_err_down, 0.0);
    EXPECT_EQ(gearfact.coef_err_up, 0.0);
    EXPECT_EQ(gearfact.coef_corr, 2.385);
    EXPECT_EQ(gearfact.coef_err_q, -1.0 / 10);
}

// Unequal steps: the current step is not part of T_i.
TEST_F(GearCalcel, UnequalStepsAtOrderTwo) {
    fresh_start(1.0);
    gearint.order = 2;
    gear.h_hist(1) = 0.25;
    gear.h_hist(2) = 0.125;
    gearfact.coef_d = 1.0;
    calcel(1.0, 1);
    // alpha = h / H1 = 4, xi = (h + H1) / H1 = 5, prod = 4.
    EXPECT_EQ(gear.el(2), 5.0);
    EXPECT_EQ(gear.el(3), 4.0);
    EXPECT_EQ(gearfact.coef_xi, 6.0);
    EXPECT_EQ(gearfact.coef_err_q, -1.0 / 30);
    EXPECT_EQ(gearfact.coef_d, 6.0 / 24);
    EXPECT_EQ(gearfact.coef_err_down, -1.0 / 5);                 // -(4/4) / (1 x 5)
    EXPECT_EQ(gearfact.coef_err_up, -(1.375 / 1.0) / 360.0);     // (h + H1 + H2) / h over 4 x 3 x 5 x 6
    EXPECT_EQ(gearfact.coef_corr, 64.0 * 0.25);                  // (h / H1)^3 coef_d / d_old
}

// ------------------------------------------------- prediction, reduceord

TEST_F(GearPredict, PascalTriangleAndExactRetraction) {
    fresh_start(1.0);
    gearint.order = 3;
    for (int j = 1; j <= 4; ++j) gear.zn(5, j) = 1.0;
    gearpredict();
    EXPECT_EQ(gear.zn(5, 1), 4.0);
    EXPECT_EQ(gear.zn(5, 2), 6.0);
    EXPECT_EQ(gear.zn(5, 3), 4.0);
    EXPECT_EQ(gear.zn(5, 4), 1.0);
    gearretract();
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(gear.zn(5, j), 1.0);
}

void fill_zn() {
    for (int k = 1; k <= n_nuc; ++k)
        for (int j = 1; j <= gear_n_cols; ++j) gear.zn(k, j) = 0.125 * k + 0.5 * j;
}

TEST_F(GearReduceord, OrderTwoChangesNothing) {
    fresh_start(1.0);
    gearint.order = 2;
    gear.h_hist(1) = 0.3;
    fill_zn();
    const Mat<n_nuc, gear_n_cols> before = gear.zn;
    reduceord(0.7);
    for (int k = 1; k <= n_nuc; ++k)
        for (int j = 1; j <= gear_n_cols; ++j) EXPECT_EQ(gear.zn(k, j), before(k, j)) << k << "," << j;
    EXPECT_EQ(gearint.order, 2);
}

TEST_F(GearReduceord, OrderFourSubtractsTheProductCoefficients) {
    fresh_start(1.0);
    gearint.order = 4;
    gear.h_hist(1) = 0.5;   // T_1 / h = 0.5
    gear.h_hist(2) = 0.25;  // T_2 / h = 0.75
    fill_zn();
    const Mat<n_nuc, gear_n_cols> before = gear.zn;
    reduceord(1.0);
    // (x + 0.5)(x + 0.75) = x^2 + 1.25 x + 0.375
    for (int k = 1; k <= n_nuc; ++k) {
        EXPECT_EQ(gear.zn(k, 1), before(k, 1));
        EXPECT_EQ(gear.zn(k, 2), before(k, 2));
        EXPECT_EQ(gear.zn(k, 3), before(k, 3) - 0.375 * before(k, 5));
        EXPECT_EQ(gear.zn(k, 4), before(k, 4) - 1.25 * before(k, 5));
        EXPECT_EQ(gear.zn(k, 5), before(k, 5));
    }
}

// ------------------------------------------------------------ steplimiter

struct LimiterCase {
    double ratio_in, t, h, t_end;
    std::int32_t change_in;
    double ratio_out;
    std::int32_t change_out;
};

TEST_F(GearSteplimiter, BoundsAndEndOfTable) {
    const LimiterCase cases[] = {
        {3.5, 0.0, 1.0, 100.0, +1, 3.5, +1},
        {nan, 0.0, 1.0, 100.0, -1, 10.0, -1},
        {inf, 0.0, 1.0, 100.0, 0, 10.0, 0},
        {25.0, 0.0, 1.0, 100.0, +1, 10.0, +1},
        {0.05, 0.0, 1.0, 100.0, 0, 0.1, 0},
        {0.0, 0.0, 1.0, 100.0, 0, 0.1, 0},
        {-4.0, 0.0, 1.0, 100.0, -1, 0.1, -1},
        // the cut: 0.5 + 0.25 + 2 x 0.25 > 1, ratio = 0.25 / 0.25
        {2.0, 0.5, 0.25, 1.0, +1, 1.0, 0},
        // the cut can go far below 0.1: 1 - (0.5 + 0.5) = 0
        {0.05, 0.5, 0.5, 1.0, -1, 0.0, 0},
        {nan, 0.5, 0.25, 1.0, -1, 1.0, 0},
        // landing exactly on the end is not a cut
        {2.0, 0.25, 0.25, 1.0, +1, 2.0, +1},
    };
    for (const LimiterCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ratio " << c.ratio_in << " t " << c.t << " h " << c.h);
        gprotd.hist_time(n_rows) = c.t_end;
        double ratio = c.ratio_in;
        std::int32_t change = c.change_in;
        steplimiter(ratio, c.t, c.h, change);
        EXPECT_EQ(ratio, c.ratio_out);
        EXPECT_EQ(change, c.change_out);
    }
}

// ------------------------------------------------------------- gearstep

// What a run starts from, and what it inherits from the run before.
TEST_F(GearStep, InitGearResetsOnlyTheStartOfARun) {
    for (int j = 1; j <= gear_n_hist; ++j) gear.h_hist(j) = 0.5 * j;
    for (int k = 1; k <= n_nuc; ++k) {
        gear.corr(k) = 1.5 * k;
        gear.corr_prev(k) = -2.5 * k;
        for (int j = 1; j <= gear_n_cols; ++j) gear.zn(k, j) = 3.0;
    }
    gearint = Gearint{4, 17, 6};
    gearfact = Gearfact{1.1, 2.2, 3.3, -4.4, -5.5, -6.6};
    Abund y = abund(0.25, 0.75);
    y(6) = 1e-3;
    init_gear(y, 2.385e-6);

    EXPECT_EQ(gearint.order, 1);
    EXPECT_EQ(gearint.steps_at_order, 17);
    EXPECT_EQ(gearint.fail_count, 6);
    EXPECT_EQ(gear.h_cur, 2.385e-6);
    EXPECT_EQ(gear.h_hist(1), 0.5);
    for (int j = 2; j <= gear_n_hist; ++j) EXPECT_EQ(gear.h_hist(j), 0.0);
    for (int k = 1; k <= n_nuc; ++k) {
        EXPECT_EQ(gear.zn(k, 1), y(k));
        for (int j = 2; j <= gear_n_cols; ++j) EXPECT_EQ(gear.zn(k, j), 0.0);
        EXPECT_EQ(gear.corr(k), 1.5 * k);
        EXPECT_EQ(gear.corr_prev(k), -2.5 * k);
    }
    EXPECT_EQ(gearfact.coef_xi, 1.1);
    EXPECT_EQ(gearfact.coef_d, 2.2);
    EXPECT_EQ(gearfact.coef_corr, 3.3);
    EXPECT_EQ(gearfact.coef_err_up, -6.6);
}

TEST_F(GearStep, FirstStepOfARunIsBackwardEuler) {
    fresh_start(1e3);
    const double f1 = 6.0, r1 = 4.0, h0 = 1e-6;
    weak_only(f1, r1);
    const Abund y0 = abund(0.3, 0.7);
    Abund y = y0;
    init_gear(y, h0);
    double h = h0, dt = 0.0;
    std::int32_t status = 0;
    gearstep(y, h, dt, 0.0, status);

    ASSERT_EQ(status, 0);
    EXPECT_EQ(dt, h0);
    EXPECT_EQ(gearint.order, 1);
    EXPECT_EQ(gearint.steps_at_order, 1);
    EXPECT_EQ(gearint.fail_count, 0);
    EXPECT_EQ(gear.h_hist(1), h0);

    // yc = y + h dY/dt(yc), solved for the linear weak system.
    const double yn_be = (0.3 + h0 * f1 * (0.3 + 0.7)) / (1.0 + h0 * (f1 + r1));
    EXPECT_NEAR(y(1), yn_be, 1e-15);
    EXPECT_NEAR(y(2), 1.0 - yn_be, 1e-15);
    for (int k = 3; k <= n_nuc; ++k) EXPECT_EQ(y(k), 0.0);

    // zn(., 2) = yc - y, rescaled by the next ratio; err_q with weights
    // max(y, 1e-8) and coefficient 1/2.
    double sum = 0.0;
    for (int k = 1; k <= n_nuc; ++k) {
        const double w = y0(k) > 1e-8 ? y0(k) : 1e-8;
        const double e = (y(k) - y0(k)) / w;
        sum = sum + e * e;
    }
    const double err_q = 0.5 * sum;
    double ratio = 0.25 * std::pow(1e-7 / err_q, 0.25);
    ASSERT_GT(ratio, 0.1);
    ASSERT_LT(ratio, 10.0);
    EXPECT_EQ(h, ratio * h0);
    EXPECT_EQ(gear.h_cur, h);
    for (int k = 1; k <= n_nuc; ++k) {
        EXPECT_EQ(gear.zn(k, 1), y(k));
        EXPECT_EQ(gear.zn(k, 2), (y(k) - y0(k)) * ratio);
        EXPECT_EQ(gear.corr_prev(k), y(k) - y0(k));
    }
}

// The corrector rejects corrected abundances below -1e-20; 7Be takes part
// in no reaction here, so it keeps its start value through the iteration.
TEST_F(GearStep, NegativeAbundanceLimit) {
    struct Case {
        double y_be;
        std::int32_t status;
        std::int32_t fail_count;
        double h_factor;
    };
    const Case cases[] = {
        {-2e-20, -1, 2, 0.5},  // fails, is retried at once, fails again: err_q = 0 gives the largest shrink
        {-1e-20, 0, 0, 10.0},  // not below the limit; zero error gives the largest growth
        {-1e-21, 0, 0, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y_be);
        fresh_start(1e3);
        Abund y = abund(0.5, 0.5);
        y(8) = c.y_be;
        init_gear(y, 1e-3);
        double h = 1e-3, dt = -1.0;
        std::int32_t status = 0;
        gearstep(y, h, dt, 0.0, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(gearint.fail_count, c.fail_count);
        EXPECT_EQ(h, c.h_factor * 1e-3);
        EXPECT_EQ(y(8), c.y_be);
        EXPECT_EQ(dt, c.status == -1 ? h : 1e-3);
    }
}

// A converged step with an enormous error estimate shrinks by the smallest
// ratio and keeps the start abundances.
TEST_F(GearStep, RejectionRatioHasALowerBound) {
    fresh_start(1e3);
    weak_only(4e3, 6e3);
    const Abund y0 = abund(0.0, 1.0);
    Abund y = y0;
    init_gear(y, 1.0);
    double h = 1.0, dt = 0.0;
    std::int32_t status = 0;
    gearstep(y, h, dt, 0.0, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(gearint.fail_count, 1);  // converged, so no repeat within the call
    EXPECT_EQ(h, 1e-4);
    EXPECT_EQ(dt, 1e-4);
    for (int k = 1; k <= n_nuc; ++k) {
        EXPECT_EQ(y(k), y0(k));
        EXPECT_EQ(gear.zn(k, 1), y0(k));
    }
}

TEST_F(GearStep, EndOfTableCutsTheNextStep) {
    const double h0 = 1e-6, t = 0.5;
    const double t_end = t + h0 + 0.8e-6;  // shorter than the step the error would allow
    fresh_start(t_end);
    weak_only(6.0, 4.0);
    Abund y = abund(0.3, 0.7);
    init_gear(y, h0);
    double h = h0, dt = 0.0;
    std::int32_t status = 0;
    gearstep(y, h, dt, t, status);
    ASSERT_EQ(status, 0);
    // (t_end - (t + h0)) / h0 x h0: exact up to the rounding of that product
    EXPECT_NEAR(h, t_end - (t + h0), 1.0 * DBL_EPSILON * (t_end - (t + h0)));
    EXPECT_EQ(gearint.order, 1);
}

// Ten failures of one step: retry at once, shrink, fall back to order 1,
// shrink, then give up with the line and status 0, leaving the prediction in
// zn and h, dt_taken and y as they were.
TEST_F(GearStep, FailureSequenceAndGiveUp) {
    fresh_start(1e3);
    weak_only(nan, nan);
    // Dyadic values so that prediction and retraction are exact.
    Abund y0 = abund(0.5, 0.25);
    y0(6) = 0.0625;
    init_gear(y0, 0.5);
    gearint.order = 3;
    gearint.steps_at_order = 1;  // flag stays 0
    gear.h_hist(1) = 0.5;
    gear.h_hist(2) = 0.5;
    for (int j = 2; j <= 4; ++j) {
        gear.zn(1, j) = 0.125;
        gear.zn(2, j) = -0.0625;
    }
    Abund y = y0;
    double h = 0.5, dt = 0.0;
    std::int32_t status = 0;

    // 1st and 2nd failure in the first call; NaN error gives ratio 0.5.
    gearstep(y, h, dt, 0.0, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(gearint.fail_count, 2);
    EXPECT_EQ(h, 0.25);
    EXPECT_EQ(dt, 0.25);
    EXPECT_EQ(gearint.order, 3);

    // 3rd: order 1, h unchanged.
    gearstep(y, h, dt, 0.0, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(gearint.fail_count, 3);
    EXPECT_EQ(gearint.order, 1);
    EXPECT_EQ(gearint.steps_at_order, 1);
    EXPECT_EQ(h, 0.25);
    EXPECT_EQ(dt, 0.25);

    // 4th to 9th: halving.
    double h_expected = 0.25;
    for (int n = 4; n <= 9; ++n) {
        gearstep(y, h, dt, 0.0, status);
        h_expected = 0.5 * h_expected;
        EXPECT_EQ(status, -1);
        EXPECT_EQ(gearint.fail_count, n);
        EXPECT_EQ(h, h_expected);
        EXPECT_EQ(dt, h_expected);
    }
    for (int k = 1; k <= n_nuc; ++k) EXPECT_EQ(y(k), y0(k)) << k;

    // 10th: give up.
    Abund zn2;
    for (int k = 1; k <= n_nuc; ++k) zn2(k) = gear.zn(k, 2);
    dt = 2.385;
    ::testing::internal::CaptureStdout();
    gearstep(y, h, dt, 0.0, status);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "NO CONVERGENCE     10 ITERATIONS\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(gearint.fail_count, 10);
    EXPECT_EQ(h, h_expected);
    EXPECT_EQ(dt, 2.385);
    for (int k = 1; k <= n_nuc; ++k) {
        EXPECT_EQ(y(k), y0(k)) << k;
        EXPECT_EQ(gear.zn(k, 1), y0(k) + zn2(k)) << k;  // the prediction stays
    }
}

// Mirrors the driver's loop with fixed rates: the weak system relaxing to
// y_n = f1 / (f1 + r1) at the rate f1 + r1 = 1e4 s^-1, over a hundred
// relaxation times.
TEST_F(GearStep, StiffRelaxationFollowsTheExponential) {
    const double f1 = 4e3, r1 = 6e3, lambda = f1 + r1, y_eq = f1 / lambda;
    const double t_end = 1e-2;
    fresh_start(t_end);
    weak_only(f1, r1);
    Abund y = abund(0.9, 0.1);
    init_gear(y, 1e-6);
    double t = 0.0, h = 1e-6, dt = 1e-6;
    std::int32_t status = 0;
    int accepted = 0, rejected = 0, order_ups = 0, order_downs = 0, calls = 0;
    double worst = 0.0;
    while (t < t_end && calls < 100000) {
        ++calls;
        const double h_in = h;
        const int q_in = gearint.order;
        gearstep(y, h, dt, t, status);
        const double ratio = h / h_in;
        const int q = gearint.order;
        if (status == -1) {
            ++rejected;
            if (gearint.fail_count == 3) {
                EXPECT_EQ(h, h_in);
                EXPECT_EQ(q, 1);
            } else {
                EXPECT_GE(ratio, 1e-4 * (1 - 1e-15));
                EXPECT_LE(ratio, 0.5 * (1 + 1e-15));
                EXPECT_EQ(q, q_in);
            }
            continue;
        }
        ++accepted;
        EXPECT_EQ(dt, h_in);
        t = t + dt;
        EXPECT_LE(std::abs(q - q_in), 1);
        EXPECT_GE(q, 1);
        EXPECT_LE(q, 5);
        if (q > q_in) {
            ++order_ups;
            for (int k = 1; k <= n_nuc; ++k) EXPECT_EQ(gear.zn(k, q + 1), 0.0);
        }
        if (q < q_in) ++order_downs;
        if (t + h < t_end * (1 - 1e-12)) {  // not cut by the end of the table
            EXPECT_GE(ratio, 0.1 * (1 - 1e-15));
            EXPECT_LE(ratio, 10.0 * (1 + 1e-15));
        }
        const double exact = y_eq + (0.9 - y_eq) * std::exp(-lambda * t);
        worst = std::fmax(worst, std::fabs(y(1) - exact));
        EXPECT_NEAR(y(1) + y(2), 1.0, 1e-13);  // rounding accumulates over the steps
    }
    EXPECT_NEAR(t, t_end, 1e-15);
    EXPECT_LT(worst, 5e-5);  // local error test at 1e-7 on weighted squares
    EXPECT_NEAR(y(1), y_eq, 1e-9);
    EXPECT_GT(rejected, 0);
    EXPECT_GT(order_ups, 0);
    EXPECT_GT(order_downs, 0);
    RecordProperty("accepted", accepted);
    RecordProperty("rejected", rejected);
}

}  // namespace
