#include "numlib/dopri5.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "crmath/crmath.hpp"
#include "platform/errors.hpp"

namespace {

using bbn::Dopri5Settings;
using bbn::dopri5;

// y' = -y y / (1 + x): the solution y = 1 / (1 + ln(1 + x)) for y(0) = 1, a
// non-autonomous problem whose steps grow along the way.
struct Decay {
    static double exact(double x) { return 1.0 / (1.0 + bbn::cr::log(1.0 + x)); }
    void operator()(double x, const double* y, double* f) const { f[0] = -y[0] * y[0] / (1.0 + x); }
};

// The error at the end and at dense-output points shrinks with the
// tolerance, as a fifth-order pair with a fourth-order extension should,
// forwards and backwards.
TEST(Dopri5, EndAndDenseOutputFollowTheTolerance) {
    struct Case {
        double x0, x1;
    };
    for (const Case c : {Case{0.0, 50.0}, Case{50.0, 0.0}}) {
        double prev_worst = 1.0;
        for (double rtol : {1e-6, 1e-9, 1e-12}) {
            std::vector<double> xs;
            for (int k = 1; k < 40; ++k) xs.push_back(c.x0 + (c.x1 - c.x0) * k / 40.0);
            double y[1] = {Decay::exact(c.x0)};
            double worst = 0.0;
            int seen = 0;
            auto emit = [&](int k, double x, const double* yk) {
                EXPECT_EQ(k, seen);
                EXPECT_EQ(x, xs[static_cast<std::size_t>(k)]);
                worst = std::fmax(worst, std::fabs(yk[0] / Decay::exact(x) - 1.0));
                seen = seen + 1;
            };
            Dopri5Settings s;
            s.rtol = rtol;
            s.atol = rtol * 1e-3;
            const auto st = dopri5(1, c.x0, y, c.x1, Decay{}, xs.data(), static_cast<int>(xs.size()), emit, s);
            EXPECT_EQ(seen, 39);
            worst = std::fmax(worst, std::fabs(y[0] / Decay::exact(c.x1) - 1.0));
            // The tolerance holds per step; the global error adds up over
            // some hundred steps.
            EXPECT_LT(worst, 300.0 * rtol) << rtol;
            EXPECT_LT(worst, prev_worst);
            EXPECT_GT(st.accepted, 0);
            EXPECT_EQ(st.evals, 1 + 6 * (st.accepted + st.rejected));
            prev_worst = worst;
        }
    }
}

// A harmonic oscillator over ten periods keeps its energy to the tolerance:
// two coupled components, and a first step far too large that the control
// must reject.
TEST(Dopri5, OscillatorKeepsItsEnergy) {
    const double two_pi = 6.283185307179586;
    double y[2] = {1.0, 0.0};
    auto f = [](double, const double* v, double* d) {
        d[0] = v[1];
        d[1] = -v[0];
    };
    Dopri5Settings s;
    s.rtol = 1e-10;
    s.atol = 1e-12;
    s.h_first = 5.0;
    const auto st = dopri5(2, 0.0, y, 10.0 * two_pi, f, nullptr, 0, [](int, double, const double*) {}, s);
    EXPECT_NEAR(y[0], 1.0, 1e-8);
    EXPECT_NEAR(y[1], 0.0, 1e-8);
    EXPECT_GT(st.rejected, 0);
}

// Limits: a system too large, and too many steps, stop with the library's
// error instead of running on.
TEST(Dopri5, StopsOnItsLimits) {
    double y[1] = {1.0};
    auto none = [](int, double, const double*) {};
    EXPECT_THROW(dopri5(0, 0.0, y, 1.0, Decay{}, nullptr, 0, none), bbn::StopError);
    Dopri5Settings s;
    s.max_steps = 3;
    s.rtol = 1e-12;
    EXPECT_THROW(dopri5(1, 0.0, y, 50.0, Decay{}, nullptr, 0, none, s), bbn::StopError);
    // A right-hand side that turns infinite cannot be followed.
    auto blow = [](double, const double* v, double* d) { d[0] = v[0] * v[0] * 1e300; };
    double z[1] = {1.0};
    EXPECT_THROW(dopri5(1, 0.0, z, 1.0, blow, nullptr, 0, none), bbn::StopError);
}

}  // namespace
