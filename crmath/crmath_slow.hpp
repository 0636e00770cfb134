// The pieces of the slow paths of the correctly rounded functions
// (crmath/crmath.cpp), declared for the tests: each evaluation at a given
// number of limbs with its proven error bound, the rounding test, and the
// constant table they use.
#pragma once

#include <cstdint>

#include "crmath/mp_arith.hpp"

namespace bbn::cr::detail::slow {

// ln2 = 0.L 2^0 truncated to mp::max_limbs + 1 limbs (most significant first);
// a test compares it with GNU MPFR.
extern const std::uint64_t ln2_limbs[mp::max_limbs + 1];

// An approximation v of an exact value y and its bound:
//   |v - y| <= 2^(v.ex - 64 n + err_pos)
// (err_pos counts in units of the last mantissa bit of v); exact means v = y.
struct Approx {
    mp::Num v;     // the approximation
    int n;         // limbs of v in use
    int err_pos;   // error bound, as above (unused when exact)
    bool exact;    // v is the exact value
};

// The working precisions of Ziv's loop, in limbs, tried in this order.
inline constexpr int levels[] = {2, 4, 8, 16, 24};

// exp(x) for a finite double with 2^-54 < |x| <= 745.2.
Approx exp_approx(double x, int n);
// log(x) for a finite double x > 0, x != 1.
Approx log_approx(double x, int n);
// atanh(x) for a double with 0 < |x| < 1.
Approx atanh_approx(double x, int n);
// pow(x, y) for finite non-zero doubles with |x| != 1, x > 0 or y an
// integer, when the result is neither an overflow nor an underflow
// settled in advance (pow_range below returns 0).
Approx pow_approx(double x, double y, int n);
// For the same arguments: +1 when |pow(x, y)| is certainly above the
// overflow threshold (the result rounds to inf), -1 when certainly below
// 2^-1075 (it rounds to zero), 0 otherwise (then pow_approx applies).
int pow_range(double x, double y);
// pow(x, y) exactly, when it is a dyadic number of at most 54 significant
// bits (an exact double or a midpoint between two) or a power of two: true
// and out set; false when it is neither (for |x| != 1 finite non-zero, y
// finite non-zero, x > 0 or y an integer). The sign is that of the result.
bool pow_exact(double x, double y, Approx& out);

// Rounds a to the nearest double (ties to even), subnormals, overflow and
// underflow included: true and out set when the error bound leaves no
// rounding boundary (a midpoint between two doubles) within reach, false
// when it may.
bool round_approx(const Approx& a, double& out);

}  // namespace bbn::cr::detail::slow
