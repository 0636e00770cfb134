// Network equations, their analytic Jacobian and the Newton iteration matrix.
// Every sum is accumulated left to right in the order of the reactions and
// every product left to right (see equations.cpp): the integrator's step
// sequence depends on the last bit of these values.
#pragma once
#include "network/nucl_rates.hpp"
#include "network/nuclides.hpp"
#include "platform/array.hpp"

namespace bbn {

namespace equations_detail {

// Effective rates of the thirteen slots, s^-1 per unit abundance.
struct Rates {
    double F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13;
    double R1, R2, R3, R4, R5, R6, R7, R8, R9, R10, R11, R12, R13;
};

inline Rates current_rates(const Gnurate& gnurate) {
    const Vec<double, n_slots>& f = gnurate.rate_fwd_eff;
    const Vec<double, n_slots>& r = gnurate.rate_rev_eff;
    return {f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10), f(11), f(12), f(13),
            r(1), r(2), r(3), r(4), r(5), r(6), r(7), r(8), r(9), r(10), r(11), r(12), r(13)};
}

}  // namespace equations_detail

// f(k) = h dY_k/dt at y with the effective rates of gnurate. Reads gnurate;
// writes f. Negative trial abundances are taken as they are. Defined here
// so that it inlines into the corrector, which reads f at once: the values
// then go on in registers rather than through memory.
[[gnu::always_inline]] inline void rhs(const Gnurate& gnurate, const Abund& y, Abund& f, double h) {
    const equations_detail::Rates k = equations_detail::current_rates(gnurate);
    const double yn = y(1), yp = y(2), yd = y(3), yt = y(4);
    const double yh = y(5), ya = y(6), yl = y(7), yb = y(8);

    const double dn = k.F1 * yp - k.R1 * yn - k.F2 * yn * yp + k.R2 * yd + k.F4 * (yd * yd) / 2
                      - k.R4 * yn * yh + k.F6 * yd * yt - k.R6 * yn * ya - k.F8 * yn * yh
                      + k.R8 * yp * yt - k.F12 * yn * yb + k.R12 * yp * yl;
    const double dp = -(k.F1 * yp) + k.R1 * yn - k.F2 * yn * yp + k.R2 * yd - k.F3 * yp * yd
                      + k.R3 * yh + k.F5 * (yd * yd) / 2 - k.R5 * yp * yt + k.F8 * yn * yh
                      - k.R8 * yp * yt + k.F9 * yd * yh - k.R9 * yp * ya - k.F11 * yp * yl
                      + k.R11 * (ya * ya) / 2 + k.F12 * yn * yb - k.R12 * yp * yl
                      - k.F13 * yp * yt + k.R13 * ya;
    const double dd = k.F2 * yn * yp - k.R2 * yd - k.F3 * yp * yd + k.R3 * yh - k.F4 * (yd * yd)
                      + 2 * k.R4 * yn * yh - k.F5 * (yd * yd) + 2 * k.R5 * yp * yt
                      - k.F6 * yd * yt + k.R6 * yn * ya - k.F9 * yd * yh + k.R9 * yp * ya;
    const double dt = k.F5 * (yd * yd) / 2 - k.R5 * yp * yt - k.F6 * yd * yt + k.R6 * yn * ya
                      - k.F7 * yt * ya + k.R7 * yl + k.F8 * yn * yh - k.R8 * yp * yt
                      - k.F13 * yp * yt + k.R13 * ya;
    const double dh = k.F3 * yp * yd - k.R3 * yh + k.F4 * (yd * yd) / 2 - k.R4 * yn * yh
                      - k.F8 * yn * yh + k.R8 * yp * yt - k.F9 * yd * yh + k.R9 * yp * ya
                      - k.F10 * yh * ya + k.R10 * yb;
    const double da = k.F6 * yd * yt - k.R6 * yn * ya - k.F7 * yt * ya + k.R7 * yl
                      + k.F9 * yd * yh - k.R9 * yp * ya - k.F10 * yh * ya + k.R10 * yb
                      + 2 * k.F11 * yp * yl - k.R11 * (ya * ya) + k.F13 * yp * yt - k.R13 * ya;
    const double dl = k.F7 * yt * ya - k.R7 * yl - k.F11 * yp * yl + k.R11 * (ya * ya) / 2
                      + k.F12 * yn * yb - k.R12 * yp * yl;
    const double db = k.F10 * yh * ya - k.R10 * yb - k.F12 * yn * yb + k.R12 * yp * yl;

    f(1) = h * dn;
    f(2) = h * dp;
    f(3) = h * dd;
    f(4) = h * dt;
    f(5) = h * dh;
    f(6) = h * da;
    f(7) = h * dl;
    f(8) = h * db;
}

// iter_matrix = I - gamma J(y), the iteration matrix of the corrector;
// iter_matrix must not overlap gnurate or y.
void makejac(const Gnurate& gnurate, double gamma, const Abund& y, Mat<n_nuc, n_nuc>& iter_matrix);

}  // namespace bbn
