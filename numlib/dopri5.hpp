// Adaptive explicit Runge-Kutta integration of a small system dy/dx = f(x, y)
// by the Dormand-Prince 5(4) pair (Hairer, Norsett and Wanner, Solving
// Ordinary Differential Equations I, II.5), with its continuous extension of
// order four for values between the steps.
//
// The step size follows the embedded error estimate in the weighted RMS norm
// with weights atol + rtol |y| (a standard PI-free controller with safety
// 0.9 and step ratios within [0.2, 10]). x may run either way. The solution
// is handed to the caller at requested abscissae through the dense output,
// so the steps never bend to the output points.
#pragma once
#include <cmath>
#include <cstdint>

#include "crmath/crmath.hpp"
#include "platform/errors.hpp"

namespace bbn {

inline constexpr int dopri5_max_n = 8;  // largest system the work arrays hold

// Tolerances and limits of one integration.
struct Dopri5Settings {
    double rtol = 1e-9;             // relative tolerance per component
    double atol = 1e-12;            // absolute tolerance per component
    double h_first = 0.0;           // first trial step (signed); 0: 1e-3 of the span
    std::int64_t max_steps = 100000;  // attempted steps before the integration stops
};

// What one integration did.
struct Dopri5Stats {
    std::int64_t accepted = 0;  // accepted steps
    std::int64_t rejected = 0;  // rejected steps
    std::int64_t evals = 0;     // calls of the right-hand side
};

// Integrates n <= dopri5_max_n equations from x0 (state y, overwritten with
// the state at x_end) to x_end. f(x, y, dydx) fills dydx[0..n-1].
// out_x[0..n_out-1] are abscissae between x0 and x_end in the direction of
// integration, in order; at each the continuous extension's state goes to
// emit(k, x, y). Throws StopError when the step underflows, the state turns
// non-finite or max_steps is reached.
template <class F, class Emit>
Dopri5Stats dopri5(int n, double x0, double* y, double x_end, F&& f, const double* out_x, int n_out, Emit&& emit,
                   const Dopri5Settings& s = Dopri5Settings{}) {
    // Butcher tableau of the pair and the coefficients of the continuous
    // extension (Hairer's contd5).
    constexpr double c2 = 1.0 / 5.0, c3 = 3.0 / 10.0, c4 = 4.0 / 5.0, c5 = 8.0 / 9.0;
    constexpr double a21 = 1.0 / 5.0;
    constexpr double a31 = 3.0 / 40.0, a32 = 9.0 / 40.0;
    constexpr double a41 = 44.0 / 45.0, a42 = -56.0 / 15.0, a43 = 32.0 / 9.0;
    constexpr double a51 = 19372.0 / 6561.0, a52 = -25360.0 / 2187.0, a53 = 64448.0 / 6561.0,
                     a54 = -212.0 / 729.0;
    constexpr double a61 = 9017.0 / 3168.0, a62 = -355.0 / 33.0, a63 = 46732.0 / 5247.0, a64 = 49.0 / 176.0,
                     a65 = -5103.0 / 18656.0;
    constexpr double a71 = 35.0 / 384.0, a73 = 500.0 / 1113.0, a74 = 125.0 / 192.0, a75 = -2187.0 / 6784.0,
                     a76 = 11.0 / 84.0;
    constexpr double e1 = 71.0 / 57600.0, e3 = -71.0 / 16695.0, e4 = 71.0 / 1920.0, e5 = -17253.0 / 339200.0,
                     e6 = 22.0 / 525.0, e7 = -1.0 / 40.0;
    constexpr double d1 = -12715105075.0 / 11282082432.0, d3 = 87487479700.0 / 32700410799.0,
                     d4 = -10690763975.0 / 1880347072.0, d5 = 701980252875.0 / 199316789632.0,
                     d6 = -1453857185.0 / 822651844.0, d7 = 69997945.0 / 29380423.0;

    Dopri5Stats st;
    if (n < 1 || n > dopri5_max_n) throw StopError("dopri5: system size");
    double k1[dopri5_max_n], k2[dopri5_max_n], k3[dopri5_max_n], k4[dopri5_max_n], k5[dopri5_max_n],
        k6[dopri5_max_n], k7[dopri5_max_n], yt[dopri5_max_n], y1[dopri5_max_n];
    double r1[dopri5_max_n], r2[dopri5_max_n], r3[dopri5_max_n], r4[dopri5_max_n], r5[dopri5_max_n];
    const double span = x_end - x0;
    const double dir = span >= 0.0 ? 1.0 : -1.0;
    double h = s.h_first != 0.0 ? s.h_first : 1e-3 * span;
    double x = x0;
    int next_out = 0;
    f(x, static_cast<const double*>(y), k1);
    st.evals = st.evals + 1;
    auto abs_ = [](double v) { return v < 0.0 ? -v : v; };
    while (next_out < n_out && out_x[next_out] == x) {
        emit(next_out, x, static_cast<const double*>(y));
        next_out = next_out + 1;
    }
    bool last = false;
    while (!last) {
        if (st.accepted + st.rejected >= s.max_steps) throw StopError("dopri5: too many steps");
        if ((x + h - x_end) * dir >= 0.0) {
            h = x_end - x;
            last = true;
        }
        if (abs_(h) <= 1e-14 * (abs_(x) + abs_(span))) throw StopError("dopri5: step size underflow");
        for (int i = 0; i < n; ++i) yt[i] = y[i] + h * (a21 * k1[i]);
        f(x + c2 * h, static_cast<const double*>(yt), k2);
        for (int i = 0; i < n; ++i) yt[i] = y[i] + h * (a31 * k1[i] + a32 * k2[i]);
        f(x + c3 * h, static_cast<const double*>(yt), k3);
        for (int i = 0; i < n; ++i) yt[i] = y[i] + h * (a41 * k1[i] + a42 * k2[i] + a43 * k3[i]);
        f(x + c4 * h, static_cast<const double*>(yt), k4);
        for (int i = 0; i < n; ++i) yt[i] = y[i] + h * (a51 * k1[i] + a52 * k2[i] + a53 * k3[i] + a54 * k4[i]);
        f(x + c5 * h, static_cast<const double*>(yt), k5);
        for (int i = 0; i < n; ++i)
            yt[i] = y[i] + h * (a61 * k1[i] + a62 * k2[i] + a63 * k3[i] + a64 * k4[i] + a65 * k5[i]);
        const double x_new = last ? x_end : x + h;
        f(x_new, static_cast<const double*>(yt), k6);
        for (int i = 0; i < n; ++i)
            y1[i] = y[i] + h * (a71 * k1[i] + a73 * k3[i] + a74 * k4[i] + a75 * k5[i] + a76 * k6[i]);
        f(x_new, static_cast<const double*>(y1), k7);
        st.evals = st.evals + 6;

        double err = 0.0;
        bool finite = true;
        for (int i = 0; i < n; ++i) {
            const double e = h * (e1 * k1[i] + e3 * k3[i] + e4 * k4[i] + e5 * k5[i] + e6 * k6[i] + e7 * k7[i]);
            const double big = abs_(y[i]) > abs_(y1[i]) ? abs_(y[i]) : abs_(y1[i]);
            const double sc = s.atol + s.rtol * big;
            const double q = e / sc;
            err = err + q * q;
            if (!(y1[i] - y1[i] == 0.0)) finite = false;
        }
        err = std::sqrt(err / static_cast<double>(n));
        if (!finite || !(err == err)) {
            // A non-finite trial state: retry with a much smaller step.
            last = false;
            h = 0.1 * h;
            st.rejected = st.rejected + 1;
            continue;
        }
        // Next step from the error: factor (1/err)^(1/5) with safety.
        double fac = err > 0.0 ? 0.9 * cr::pow(err, -0.2) : 10.0;
        fac = fac < 0.2 ? 0.2 : (fac > 10.0 ? 10.0 : fac);
        if (err > 1.0) {
            last = false;
            h = h * (fac < 1.0 ? fac : 1.0);
            st.rejected = st.rejected + 1;
            continue;
        }
        // Accepted: the continuous extension between x and x_new.
        if (next_out < n_out && (out_x[next_out] - x_new) * dir <= 0.0) {
            for (int i = 0; i < n; ++i) {
                const double dy = y1[i] - y[i];
                const double bspl = h * k1[i] - dy;
                r1[i] = y[i];
                r2[i] = dy;
                r3[i] = bspl;
                r4[i] = dy - h * k7[i] - bspl;
                r5[i] = h * (d1 * k1[i] + d3 * k3[i] + d4 * k4[i] + d5 * k5[i] + d6 * k6[i] + d7 * k7[i]);
            }
            while (next_out < n_out && (out_x[next_out] - x_new) * dir <= 0.0) {
                const double th = (out_x[next_out] - x) / h;
                const double th1 = 1.0 - th;
                for (int i = 0; i < n; ++i)
                    yt[i] = r1[i] + th * (r2[i] + th1 * (r3[i] + th * (r4[i] + th1 * r5[i])));
                emit(next_out, out_x[next_out], static_cast<const double*>(yt));
                next_out = next_out + 1;
            }
        }
        for (int i = 0; i < n; ++i) {
            y[i] = y1[i];
            k1[i] = k7[i];  // first same as last
        }
        x = x_new;
        st.accepted = st.accepted + 1;
        h = h * fac;
    }
    return st;
}

}  // namespace bbn
