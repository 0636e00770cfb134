#include "numlib/drkstp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.hpp"
#include "platform/io.hpp"

namespace {

using bbn::drkstp;

// Each test owns its error monitor; a regular step writes nothing on its
// console.
class Drkstp : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(console.lines.empty()); }
    bbn::io::CaptureConsole console;
    bbn::ErrorMonitor mon{console};
};

TEST_F(Drkstp, ExponentialGrowthOneStep) {
    double x = 0.0;
    double y[1] = {1.0};
    double w[3] = {-9.0, -9.0, -9.0};
    const double h = 0.1;
    drkstp(1, h, x, y, [](double, const double* yy, double* f) { f[0] = yy[0]; }, w, mon);
    EXPECT_EQ(x, 0.1);
    EXPECT_NEAR(y[0], 1.0 + h + h * h / 2.0 + h * h * h / 6.0 + h * h * h * h / 24.0, 2e-16);
    // The work array ends with the last stage: trial solution and its slope.
    EXPECT_EQ(w[1], w[2]);
}

TEST_F(Drkstp, StagesInOrderAtTheRightAbscissae) {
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
           w, mon);
    EXPECT_EQ(xs, (std::vector<double>{1.25, 0.875, 0.875, 0.5}));
    EXPECT_EQ(x, 0.5);
    // h/6 = -0.125 is exact: y += h/6 (k1 + 2 k2 + 2 k3 + k4).
    EXPECT_EQ(y[0], 0.5 - 0.125 * 6.0);
    EXPECT_EQ(y[1], -0.25 - 0.125 * 12.0);
}

TEST_F(Drkstp, SlopeIndependentOfYIsSimpsonsRule) {
    double x = 0.3;
    double y[1] = {2.0};
    double w[3];
    const double h = 0.4;
    drkstp(1, h, x, y, [](double xx, const double*, double* f) { f[0] = std::cos(3.0 * xx); }, w, mon);
    const double simpson = h / 6.0 * (std::cos(0.9) + 4.0 * std::cos(1.5) + std::cos(2.1));
    EXPECT_NEAR(y[0], 2.0 + simpson, 1e-15);
    EXPECT_EQ(x, 0.3 + 0.4);
}

TEST_F(Drkstp, OscillatorBackwardSteps) {
    // y1' = y2, y2' = -y1 from (cos 1, -sin 1) at x = 1, stepping back to 0.
    double x = 1.0;
    double y[2] = {std::cos(1.0), -std::sin(1.0)};
    double w[6];
    for (int i = 0; i < 100; ++i)
        drkstp(2, -0.01, x, y, [](double, const double* yy, double* f) {
            f[0] = yy[1];
            f[1] = -yy[0];
        }, w, mon);
    EXPECT_NEAR(x, 0.0, 1e-14);
    // Global error of the fourth-order method: about 1e-10 for h = 0.01.
    EXPECT_NEAR(y[0], 1.0, 2e-10);
    EXPECT_NEAR(y[1], 0.0, 2e-10);
}

// The slot of a code in the monitor's count arrays, found from the count that
// one report takes (every message count set to a limited value first).
int slot_of(const char* code) {
    bbn::io::NullConsole null;
    bbn::ErrorMonitor m(null);
    for (std::int32_t& c : m.kntm) c = 100;
    std::int32_t lg = 0, mf = 0, rf = 0;
    bbn::kermtr(m, code, lg, mf, rf);
    for (int i = 0; i < bbn::kermtr_n_codes; ++i)
        if (m.kntm[i] == 99) return i;
    return -1;
}

// n < 1: the monitor's lines and the step's own message as the monitor's
// counts allow, x, y and w untouched and the right-hand side never called;
// the run stops when the monitor does not allow a return.
TEST(DrkstpBadN, ReportsAndLeavesStateAlone) {
    const int s = slot_of("D209.1");
    ASSERT_GE(s, 0);
    struct Case {
        std::int32_t kntm, kntr;  // counts of D209.1 before the call
        bool message, stops;
    };
    const Case cases[] = {{255, 255, true, false}, {0, 255, false, false}, {255, 0, true, true}, {0, 0, false, true}};
    for (const Case& c : cases) {
        // n in the step's I6 field (too wide a number fills it with stars).
        const std::pair<int, const char*> ns[] = {
            {0, "     0"}, {-3, "    -3"}, {-99999, "-99999"}, {-123456, "******"}};
        for (const auto& [n, field] : ns) {
            bbn::io::CaptureConsole console;
            bbn::ErrorMonitor mon(console);
            mon.kntm[s] = c.kntm;
            mon.kntr[s] = c.kntr;
            double x = 2.5;
            double y[1] = {7.0};
            double w[3] = {1.0, 2.0, 3.0};
            int calls = 0;
            bool stopped = false;
            try {
                drkstp(n, 0.1, x, y, [&calls](double, const double*, double*) { ++calls; }, w, mon);
            } catch (const bbn::StopError& e) {
                stopped = true;
                EXPECT_EQ(e.text(), "ABEND in DRKSTP");
                EXPECT_STREQ(e.what(), "STOP ABEND in DRKSTP");
                EXPECT_TRUE(e.lines().empty());
            }
            const std::string what = "n = " + std::to_string(n) + ", counts " + std::to_string(c.kntm) + "/" +
                                     std::to_string(c.kntr);
            EXPECT_EQ(stopped, c.stops) << what;
            const std::string own = std::string("       SUBROUTINE DRKSTP ... N =") + field + " IS LESS THAN 1.";
            std::vector<std::string> expected;
            if (c.stops) {
                expected = {"", " ***** RUN TERMINATED BY ORVA LIBRARY ERROR CONDITION D209.1"};
            } else if (c.message) {
                expected = {"", " ***** ORVA LIBRARY ERROR CONDITION D209.1"};
            }
            if (c.message) expected.push_back(own);
            EXPECT_EQ(console.lines, expected) << what;
            EXPECT_EQ(calls, 0) << what;
            EXPECT_EQ(x, 2.5) << what;
            EXPECT_EQ(y[0], 7.0) << what;
            EXPECT_EQ(w[0], 1.0) << what;
            EXPECT_EQ(w[1], 2.0) << what;
            EXPECT_EQ(w[2], 3.0) << what;
        }
    }
}

}  // namespace
