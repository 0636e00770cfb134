// The error estimates of the variable-step backward differentiation
// formulas (GearSettings::bdf_error) against the errors the steps really
// make. On a solution that is a polynomial one degree above the order, the
// leading term of the local error is the whole of it, so that an estimate
// right at every step ratio gives the error of the step to rounding: the
// array is set up as the polynomial through the last q + 1 exact values at
// uneven steps, one step is made, and its error is compared with the
// estimate. The estimate at order q - 1 is compared in the same way with
// the error of a step at that order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "gear/gearstep.hpp"

namespace {

using namespace bbn;

constexpr double weight = 1000.0;  // the error weight of both components

// y' = dy/dt of the polynomial solution, for two components that do not
// depend on y (the corrector then converges at its second iteration).
struct Quadrature {
    int degree;     // degree of the solution
    double t_end;   // end of the step being attempted, s
    static double y1(int d, double t) { return 0.3 * std::pow(t + 3.0, d) + 0.1; }
    static double y2(int d, double t) { return 0.2 * std::pow(t + 0.7, d) + 0.05 * (t + 1.0); }
    static double dy1(int d, double t) { return 0.3 * d * std::pow(t + 3.0, d - 1); }
    static double dy2(int d, double t) { return 0.2 * d * std::pow(t + 0.7, d - 1) + 0.05; }
    void rhs(const Vec<double, 2>&, Vec<double, 2>& f, double h) {
        f(1) = h * dy1(degree, t_end);
        f(2) = h * dy2(degree, t_end);
    }
    void iteration_matrix(double, const Vec<double, 2>&, Mat<2, 2>& m) {
        m(1, 1) = 1.0;
        m(2, 2) = 1.0;
        m(1, 2) = 0.0;
        m(2, 1) = 0.0;
    }
};

// The integrator at time t0 at order q with the steps back from t0 in
// past[1..q]: the Nordsieck array (step h) of the polynomial through the
// exact values at t0 and the q points before it.
GearState<2> state_at(int q, int degree, double t0, double h, const double* past) {
    GearState<2> st{};
    st.gearint.order = q;
    st.gearint.steps_at_order = 10;
    st.gear.y_floor = weight;  // the values lie below it: every weight is the floor
    double x[gear_max_order + 2];
    x[0] = 0.0;
    for (int i = 1; i <= q; ++i) {
        st.gear.h_hist(i) = past[i];
        x[i] = x[i - 1] - past[i] / h;
    }
    for (int k = 1; k <= 2; ++k) {
        // Monomial coefficients in x = (t - t0) / h by Gaussian elimination
        // of the Vandermonde system, in long double.
        long double a[gear_max_order + 2][gear_max_order + 3];
        const int n = q + 1;
        for (int i = 0; i < n; ++i) {
            const double t = t0 + x[i] * h;
            long double p = 1;
            for (int j = 0; j < n; ++j) {
                a[i][j] = p;
                p *= x[i];
            }
            a[i][n] = k == 1 ? Quadrature::y1(degree, t) : Quadrature::y2(degree, t);
        }
        for (int c = 0; c < n; ++c)
            for (int r = c + 1; r < n; ++r) {
                const long double f = a[r][c] / a[c][c];
                for (int j = c; j <= n; ++j) a[r][j] -= f * a[c][j];
            }
        for (int r = n - 1; r >= 0; --r) {
            long double s = a[r][n];
            for (int j = r + 1; j < n; ++j) s -= a[r][j] * static_cast<long double>(st.gear.zn(k, j + 1));
            st.gear.zn(k, r + 1) = static_cast<double>(s / a[r][r]);
        }
    }
    return st;
}

struct StepResult {
    double error;          // weighted norm of y_n - y(t_n) over the two components
    Vec<double, 3> errs;   // the squared estimates at orders q, q - 1, q + 1
};

StepResult one_step(int q, int degree, double t0, double h, const double* past) {
    GearState<2> st = state_at(q, degree, t0, h, past);
    NewtonWork<2> nw{};
    Quadrature sys{degree, t0 + h};
    Vec<double, 2> wconv{{1.0, 1.0}};
    Vec<double, 2> yp, yc;
    StepResult r{};
    const auto outcome = gear_detail::attempt(st, nw, sys, h, 1, wconv, yp, yc, r.errs, 1e-6, true, true);
    EXPECT_EQ(outcome, gear_detail::Corrector::converged);
    const double e1 = std::fabs(yc(1) - Quadrature::y1(degree, t0 + h));
    const double e2 = std::fabs(yc(2) - Quadrature::y2(degree, t0 + h));
    r.error = std::sqrt(e1 * e1 + e2 * e2) / weight;
    return r;
}

// Step sequences: equal, growing, shrinking and mixed, the newest first.
struct Steps {
    double h;
    double past[gear_max_order + 2];  // past[i], i = 1..6: the i-th step back, s
};
const Steps step_cases[] = {
    {0.1, {0, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}},
    {0.2, {0, 0.1, 0.05, 0.025, 0.0125, 0.00625, 0.003}},
    {0.02, {0, 0.1, 0.15, 0.2, 0.1, 0.3, 0.1}},
    {0.13, {0, 0.04, 0.21, 0.09, 0.17, 0.02, 0.11}},
};

// The estimate is the square of the weighted norm of the error:
// its square root is the error of the step, whatever the step ratios.
TEST(BdfError, EstimateAtTheOrderIsTheErrorOfTheStep) {
    for (int q = 1; q <= gear_max_order; ++q) {
        for (const Steps& c : step_cases) {
            const StepResult r = one_step(q, q + 1, 0.5, c.h, c.past);
            ASSERT_GT(r.error, 1e-12) << q;
            EXPECT_NEAR(std::sqrt(r.errs(1)) / r.error, 1.0, 1e-5) << q << " h " << c.h << " error " << r.error;
        }
    }
}

// Where the solution has the degree of the order the step is exact, and the
// estimate at order q - 1 is the error of the step that order makes from
// the q latest points.
TEST(BdfError, EstimateOneOrderDownIsTheErrorOfThatOrder) {
    for (int q = 2; q <= gear_max_order; ++q) {
        for (const Steps& c : step_cases) {
            const StepResult at_q = one_step(q, q, 0.5, c.h, c.past);
            const StepResult down = one_step(q - 1, q, 0.5, c.h, c.past);
            ASSERT_GT(down.error, 1e-12) << q;
            EXPECT_LT(at_q.error, 1e-6 * down.error) << q << " h " << c.h;
            EXPECT_NEAR(std::sqrt(at_q.errs(2)) / down.error, 1.0, 1e-5) << q << " h " << c.h << " error " << down.error;
        }
    }
}

}  // namespace
