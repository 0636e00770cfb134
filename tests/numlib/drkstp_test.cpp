/*
 * Pins down one step of the classical fourth-order Runge-Kutta method, which advances x and y in
 * place and takes a scratch array of three values per equation. The results are held against
 * closed forms: a Taylor polynomial, exact binary fractions, Simpson's rule and an oscillator
 * followed over a hundred steps. The last test passes equation counts below one, which must print
 * an error message and never reach the slope callback.
 */
#include "numlib/drkstp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using bbn::drkstp;

TEST(Drkstp, ExponentialGrowthOneStep) {
    double x = 0.0;
    double y[1] = {1.0};
    double w[3] = {-9.0, -9.0, -9.0};
    const double h = 0.1;
    drkstp(1, h, x, y, [](double, const double* yy, double* f) { f[0] = yy[0]; }, w);
    EXPECT_EQ(x, 0.1);
    // For y' = y the four stages add up to the Taylor series of e^h cut after h^4. That is about
    // 8.5e-8 below the true e^0.1, so std::exp would be the wrong reference at this tolerance.
    EXPECT_NEAR(y[0], 1.0 + h + h * h / 2.0 + h * h * h / 6.0 + h * h * h * h / 24.0, 2e-16);
    // The work array ends with the last stage: trial solution and its slope.
    EXPECT_EQ(w[1], w[2]);
}

TEST(Drkstp, StagesInOrderAtTheRightAbscissae) {
    std::vector<double> xs;
    double x = 1.25;
    double y[2] = {0.5, -0.25};
    double w[6];
    drkstp(2, -0.75, x, y,
           [&xs](double xx, const double*, double* f) {
               xs.push_back(xx);
               f[0] = 1.0;
               f[1] = 2.0;
           },
           w);
    // The stages sit at the start, twice at the midpoint and at the end: 1.25 - 0.375 = 0.875 and
    // 1.25 - 0.75 = 0.5. All are exact in binary, which permits plain equality.
    EXPECT_EQ(xs, (std::vector<double>{1.25, 0.875, 0.875, 0.5}));
    EXPECT_EQ(x, 0.5);
    // h/6 = -0.125 is exact: y += h/6 (k1 + 2 k2 + 2 k3 + k4).
    EXPECT_EQ(y[0], 0.5 - 0.125 * 6.0);
    EXPECT_EQ(y[1], -0.25 - 0.125 * 12.0);
}

TEST(Drkstp, SlopeIndependentOfYIsSimpsonsRule) {
    double x = 0.3;
    double y[1] = {2.0};
    double w[3];
    const double h = 0.4;
    drkstp(1, h, x, y, [](double xx, const double*, double* f) { f[0] = std::cos(3.0 * xx); }, w);
    // The cosines are taken at 3x for x = 0.3, 0.5 and 0.7. Without y in the slope both midpoint
    // stages agree, so their weights 2 + 2 merge into Simpson's 4.
    const double simpson = h / 6.0 * (std::cos(0.9) + 4.0 * std::cos(1.5) + std::cos(2.1));
    EXPECT_NEAR(y[0], 2.0 + simpson, 1e-15);
    EXPECT_EQ(x, 0.3 + 0.4);
}

TEST(Drkstp, OscillatorBackwardSteps) {
    // y1' = y2, y2' = -y1 from (cos 1, -sin 1) at x = 1, stepping back to 0.
    double x = 1.0;
    double y[2] = {std::cos(1.0), -std::sin(1.0)};
    double w[6];
    for (int i = 0; i < 100; ++i)
        drkstp(2, -0.01, x, y, [](double, const double* yy, double* f) {
            f[0] = yy[1];
            f[1] = -yy[0];
        }, w);
    // The step 0.01 has no exact binary form, so a hundred additions bring x close to 0 but not
    // surely onto it.
    EXPECT_NEAR(x, 0.0, 1e-14);
    // Global error of the fourth-order method: about 1e-10 for h = 0.01.
    EXPECT_NEAR(y[0], 1.0, 2e-10);
    EXPECT_NEAR(y[1], 0.0, 2e-10);
}

TEST(Drkstp, NoEquationsReportsAndLeavesStateAlone) {
    for (int n : {0, -3}) {
        double x = 2.5;
        double y[1] = {7.0};
        double w[3] = {1.0, 2.0, 3.0};
        int calls = 0;
        testing::internal::CaptureStdout();
        drkstp(n, 0.1, x, y, [&calls](double, const double*, double*) { ++calls; }, w);
        const std::string out = testing::internal::GetCapturedStdout();
        char own[64];
        std::snprintf(own, sizeof own, "       SUBROUTINE DRKSTP ... N =%6d IS LESS THAN 1.\n", n);
        // The error monitor's line comes first, then the routine's own line with n right-aligned
        // in six columns.
        EXPECT_EQ(out, std::string("\n ***** ORVA LIBRARY ERROR CONDITION D209.1\n") + own);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(x, 2.5);
        EXPECT_EQ(y[0], 7.0);
        EXPECT_EQ(w[0], 1.0);
        EXPECT_EQ(w[2], 3.0);
    }
}

}  // namespace
