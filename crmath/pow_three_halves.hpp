// x^1.5 correctly rounded, as pow(x, 1.5) gives it, by a shorter road (the
// T9^1.5 of the reverse rates): x sqrt(x) with the product and the root's
// rounding error carried exactly, and a rounding test; whatever that test
// leaves open goes to pow.
#pragma once

#include <cmath>

#include "crmath/crmath.hpp"

namespace bbn::cr {

// pow(x, 1.5), bit for bit. For 2^-500 <= x <= 2^500:
//   s = RN(sqrt(x)), and sqrt(x) = s + r with r = (x - s^2) / (sqrt(x) + s);
//   x - s^2 = (x - sh) - sl for s^2 = sh + sl exactly, x - sh exact (sh lies
//   within a factor 2 of x), so r ~ d / (2 s) to a relative 2^-50;
//   x^1.5 = x s + x r = (ph + pl) + x r with x s = ph + pl exactly.
// |x r| <= x ulp(s) / 2 <= x^1.5 2^-53, so forming x r (2^-49 relative) and
// lo = pl + x r (|lo| <= x^1.5 2^-52, one rounding) errs by less than
// x^1.5 2^-100 in all. ph + lo is then within E = |ph| 2^-90 of x^1.5 (ph is
// x^1.5 to 2^-52). Rounding is monotonic, so if ph + (lo - 2E) and
// ph + (lo + 2E), each rounded once, agree (the shifts of lo round by far
// less than E), every value within E of ph + lo rounds to that double, and
// x^1.5 among them. Otherwise (near a midpoint or an exact case), and for
// x outside the range, NaN or infinite, cr::pow decides.
inline double pow_three_halves(double x) {
    if (!(x >= 0x1p-500 && x <= 0x1p500)) return pow(x, 1.5);
    const double s = std::sqrt(x);
    const detail::DD s2 = detail::two_prod(s, s);  // s^2 = sh + sl exactly
    const double sh = s2.hi, sl = s2.lo;
    const double d = (x - sh) - sl;
    const double r = d / (2.0 * s);
    const detail::DD xs = detail::two_prod(x, s);  // x s = ph + pl exactly
    const double ph = xs.hi, pl = xs.lo;
    const double lo = pl + x * r;
    const double e2 = 2.0 * (ph * 0x1p-90);
    const double up = ph + (lo + e2);
    const double down = ph + (lo - e2);
    if (up == down) return up;
    return pow(x, 1.5);
}

}  // namespace bbn::cr
