// One classical fourth-order Runge-Kutta step for dy/dx = f(x, y).
#pragma once
#include <cstdint>

#include "numlib/kermtr.hpp"

namespace bbn {

// Cold path of drkstp for n < 1: reports "D209.1" to the monitor, prints the
// step's own message if asked, and throws StopError "ABEND in DRKSTP" if
// the monitor says not to return.
void drkstp_bad_n(ErrorMonitor& mon, std::int32_t n);

// Advances y (n values, pointer at element 1) from x to x + h:
// y += (h/6)(k1 + 2 k2 + 2 k3 + k4). sub(x, y, f) fills f(1..n) with dy/dx;
// it is called exactly four times, in stage order. w is a work array of 3n
// doubles (slope sum, trial solution, stage slopes); on return it holds the
// last stage. n < 1 leaves x, y, w alone (see drkstp_bad_n, which reports
// to mon).
template <class Sub>
void drkstp(std::int32_t n, double h, double& x, double* y, Sub&& sub, double* w, ErrorMonitor& mon) {
    if (n < 1) {
        drkstp_bad_n(mon, n);
        return;
    }
    double* w1 = w;          // accumulated slopes
    double* w2 = w + n;      // trial solution
    double* w3 = w + 2 * n;  // slopes of the current stage
    const double h2 = 0.5 * h;
    const double h6 = h / 6.0;
    const double x_end = x + h;
    const double x_mid = x + h2;
    sub(x, static_cast<const double*>(y), w1);
    for (std::int32_t i = 0; i < n; ++i) w2[i] = y[i] + h2 * w1[i];
    sub(x_mid, static_cast<const double*>(w2), w3);
    for (std::int32_t i = 0; i < n; ++i) {
        w1[i] = w1[i] + 2.0 * w3[i];
        w2[i] = y[i] + h2 * w3[i];
    }
    sub(x_mid, static_cast<const double*>(w2), w3);
    for (std::int32_t i = 0; i < n; ++i) {
        w1[i] = w1[i] + 2.0 * w3[i];
        w2[i] = y[i] + h * w3[i];
    }
    sub(x_end, static_cast<const double*>(w2), w3);
    for (std::int32_t i = 0; i < n; ++i) y[i] = y[i] + h6 * (w1[i] + w3[i]);
    x = x_end;
}

}  // namespace bbn
