// The analytic Jacobian of the network equations, entry by entry, for the
// iteration matrix of the corrector (equations.cpp) and the plain Jacobian
// the tests check it with. Every sum and product in the order of
// equations.cpp: the integrator's step sequence depends on the last bit.
#pragma once
#include "network/nucl_rates.hpp"
#include "network/nuclides.hpp"
#include "platform/array.hpp"

namespace bbn::jacobian_detail {

// The effective rates of the thirteen slots as they lie in gnurate, s^-1
// per unit abundance: read where used rather than copied first (the copy
// would not fit the registers and go through the stack).
struct RateRefs {
    const double &F1, &F2, &F3, &F4, &F5, &F6, &F7, &F8, &F9, &F10, &F11, &F12, &F13;
    const double &R1, &R2, &R3, &R4, &R5, &R6, &R7, &R8, &R9, &R10, &R11, &R12, &R13;
};

inline RateRefs rate_refs(const Gnurate& gnurate) {
    const Vec<double, n_slots>& f = gnurate.rate_fwd_eff;
    const Vec<double, n_slots>& r = gnurate.rate_rev_eff;
    return {f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10), f(11), f(12), f(13),
            r(1), r(2), r(3), r(4), r(5), r(6), r(7), r(8), r(9), r(10), r(11), r(12), r(13)};
}

// The 64 entries d(dY_i/dt)/dy_j at y, each handed to put(i, j, value) as
// soon as it is formed; the pairs that no reaction links as 0.
template <class Put>
[[gnu::always_inline]] inline void jacobian(const Gnurate& gnurate, const Abund& y, Put put) {
    const RateRefs k = rate_refs(gnurate);
    const double yn = y(1), yp = y(2), yd = y(3), yt = y(4);
    const double yh = y(5), ya = y(6), yl = y(7), yb = y(8);
    enum { n = 1, p, D, T, He3, He4, Li7, Be7 };

    put(n, n, -k.R1 - k.F2 * yp - k.R4 * yh - k.R6 * ya - k.F8 * yh - k.F12 * yb);
    put(n, p, k.F1 - k.F2 * yn + k.R8 * yt + k.R12 * yl);
    put(n, D, k.R2 + k.F4 * yd + k.F6 * yt);
    put(n, T, k.F6 * yd + k.R8 * yp);
    put(n, He3, -(k.R4 * yn) - k.F8 * yn);
    put(n, He4, -(k.R6 * yn));
    put(n, Li7, k.R12 * yp);
    put(n, Be7, -(k.F12 * yn));

    put(p, n, k.R1 - k.F2 * yp + k.F8 * yh + k.F12 * yb);
    put(p, p, -k.F1 - k.F2 * yn - k.F3 * yd - k.R5 * yt - k.R8 * yt - k.R9 * ya - k.F11 * yl
              - k.R12 * yl - k.F13 * yt);
    put(p, D, k.R2 - k.F3 * yp + k.F5 * yd + k.F9 * yh);
    put(p, T, -(k.R5 * yp) - k.R8 * yp - k.F13 * yp);
    put(p, He3, k.R3 + k.F8 * yn + k.F9 * yd);
    // Slots 9, 11, 13; the first two terms may stand in either order.
    put(p, He4, k.R11 * ya - k.R9 * yp + k.R13);
    put(p, Li7, -(k.F11 * yp) - k.R12 * yp);
    put(p, Be7, k.F12 * yn);

    put(D, n, k.F2 * yp + 2 * k.R4 * yh + k.R6 * ya);
    put(D, p, k.F2 * yn - k.F3 * yd + 2 * k.R5 * yt + k.R9 * ya);
    put(D, D, -k.R2 - k.F3 * yp - 2 * k.F4 * yd - 2 * k.F5 * yd - k.F6 * yt - k.F9 * yh);
    put(D, T, 2 * k.R5 * yp - k.F6 * yd);
    put(D, He3, k.R3 + 2 * k.R4 * yn - k.F9 * yd);
    put(D, He4, k.R6 * yn + k.R9 * yp);
    put(D, Li7, 0.0);
    put(D, Be7, 0.0);

    put(T, n, k.R6 * ya + k.F8 * yh);
    put(T, p, -(k.R5 * yt) - k.R8 * yt - k.F13 * yt);
    put(T, D, k.F5 * yd - k.F6 * yt);
    put(T, T, -(k.R5 * yp) - k.F6 * yd - k.F7 * ya - k.R8 * yp - k.F13 * yp);
    put(T, He3, k.F8 * yn);
    put(T, He4, k.R6 * yn - k.F7 * yt + k.R13);
    put(T, Li7, k.R7);
    put(T, Be7, 0.0);

    put(He3, n, -(k.R4 * yh) - k.F8 * yh);
    put(He3, p, k.F3 * yd + k.R8 * yt + k.R9 * ya);
    put(He3, D, k.F3 * yp + k.F4 * yd - k.F9 * yh);
    put(He3, T, k.R8 * yp);
    put(He3, He3, -k.R3 - k.R4 * yn - k.F8 * yn - k.F9 * yd - k.F10 * ya);
    put(He3, He4, k.R9 * yp - k.F10 * yh);
    put(He3, Li7, 0.0);
    put(He3, Be7, k.R10);

    put(He4, n, -(k.R6 * ya));
    put(He4, p, -(k.R9 * ya) + 2 * k.F11 * yl + k.F13 * yt);
    put(He4, D, k.F6 * yt + k.F9 * yh);
    put(He4, T, k.F6 * yd - k.F7 * ya + k.F13 * yp);
    put(He4, He3, k.F9 * yd - k.F10 * ya);
    put(He4, He4, -(k.R6 * yn) - k.F7 * yt - k.R9 * yp - k.F10 * yh - 2 * k.R11 * ya - k.R13);
    put(He4, Li7, k.R7 + 2 * k.F11 * yp);
    put(He4, Be7, k.R10);

    put(Li7, n, k.F12 * yb);
    put(Li7, p, -(k.F11 * yl) - k.R12 * yl);
    put(Li7, D, 0.0);
    put(Li7, T, k.F7 * ya);
    put(Li7, He3, 0.0);
    put(Li7, He4, k.F7 * yt + k.R11 * ya);
    put(Li7, Li7, -k.R7 - k.F11 * yp - k.R12 * yp);
    put(Li7, Be7, k.F12 * yn);

    put(Be7, n, -(k.F12 * yb));
    put(Be7, p, k.R12 * yl);
    put(Be7, D, 0.0);
    put(Be7, T, 0.0);
    put(Be7, He3, k.F10 * ya);
    put(Be7, He4, k.F10 * yh);
    put(Be7, Li7, k.R12 * yp);
    put(Be7, Be7, -k.R10 - k.F12 * yn);
}

}  // namespace bbn::jacobian_detail
