// The fast paths of the correctly rounded functions (crmath/crmath.hpp),
// inline so that a call costs no more than its arithmetic; the slow paths
// (multi-limb arithmetic of our own) are out of line in crmath/crmath.cpp.
//
// Arithmetic. Everything below is plain IEEE double arithmetic in
// round-to-nearest; the build forbids contraction into FMA
// (-ffp-contract=off) and no fma() is called, so each operation rounds once,
// the same on every machine. u = 2^-53 is the unit roundoff: an operation
// whose exact result is v returns v (1 + d), |d| <= u, and its error is at
// most ulp(v)/2 <= u |v|. Error-free transformations (exact, barring
// overflow and underflow, which the ranges below exclude):
//   two_sum(a, b)       s + e = a + b exactly (Knuth, 6 operations);
//   fast_two_sum(a, b)  the same when |a| >= |b| or a = 0 (Dekker, 3);
//   two_prod(a, b)      p + e = a b exactly, by Veltkamp's splitting into
//                       26-bit halves and Dekker's product (no FMA).
//
// Rounding test (Ziv). When the exact value y satisfies
// |y - (h + l)| <= e and err >= e + u (|l| + err) (the last term covers the
// roundings of l - err and l + err), the doubles a = RN(h + RN(l - err)) and
// b = RN(h + RN(l + err)) bracket RN(y), since rounding is monotone; a == b
// therefore proves RN(y) = a. Otherwise the interval may hold a rounding
// boundary (a midpoint between two doubles) and the slow path decides. Each
// function's bound below says how it covers the term u (|l| + err).
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstdint>
#include <cstring>

#include "crmath/crmath_tables.hpp"

namespace bbn::cr::detail {

namespace t = tables;

constexpr double inf = __builtin_huge_val();
constexpr double nan = __builtin_nan("");

inline std::uint64_t bits_of(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
inline double double_of(std::uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}
inline double fabs_(double x) { return double_of(bits_of(x) & 0x7fffffffffffffffULL); }
// 2^k for -1022 <= k <= 1023.
inline double pow2i(int k) { return double_of(static_cast<std::uint64_t>(k + 1023) << 52); }

struct DD {
    double hi;  // leading part
    double lo;  // trailing part, |lo| <= ulp(hi) (normalised where stated)
};

inline DD two_sum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    const double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}
inline DD fast_two_sum(double a, double b) {
    const double s = a + b;
    const double e = b - (s - a);
    return {s, e};
}
// Veltkamp: a = h + l, h with at most 26 significant bits, |a| < 2^995.
inline void split(double a, double& h, double& l) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    h = c - (c - a);
    l = a - h;
}
inline DD two_prod(double a, double b) {
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    const double e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, e};
}

// Ziv's rounding test on h + l with absolute error bound err (see above).
inline bool settle(double h, double l, double err, double& out) {
    const double a = h + (l - err);
    const double b = h + (l + err);
    if (a != b) return false;
    out = a;
    return true;
}

// ---------------------------------------------------------------- exp ----
//
// exp(x) for x = xh + xl (xl = 0, or |xl| <= 2^-40) known within err_in
// (absolute), as 2^K s with s = hi + lo settled by the rounding
// test, or for K < -1021 (results near or below 2^-1022) as a subnormal by
// exp_tiny below; false when undecided. The caller keeps xh within [-745.2,
// 709.79].
//
// Reduction. k = nearest integer to xh 512/ln2 (any integer would do: the
// steps below are exact for every |k| < 2^20; here |k| <= 550600), k = 512 K
// + j with 0 <= j < 512, and
//   exp(x) = 2^K 2^(j/512) exp(r),   r = x - k c,   c = ln2/512.
// c = C1 + C2 + C3 + d3 with C1, C2 of at most 33 bits (k C1, k C2 exact),
// |C2| < 2^-43.4, |C3| < 2^-77.6, |d3| < 2^-129. The guess of k is off by at
// most 0.5 + 2^-32 (the rounding of xh 512/ln2 and of the constant), so
// |xh - k c| <= c (0.5 + 2^-32), and |r| <= rho = 6.7693e-4 < 2^-10.52 (xl
// adds at most 2^-40).
//   a0 = xh - k C1 is exact: for k = 0 it is xh; otherwise |xh| > 2^-11, so
//     xh and k C1 are multiples of 2^-63, and |a0| <= rho + 2^20 2^-43.4 <
//     2^-10 fits 53 bits.
//   tt = k C2 is exact, |tt| < 2^-23.4; rh = RN(a0 - tt), |rh| < 2^-10.
//   r1 = (rh + 1.5 2^16) - 1.5 2^16 is rh rounded to a multiple of 2^-36
//     (|rh - r1| <= 2^-37): r1 has at most 26 significant bits (|r1| <
//     2^-10), so r1 r1 and Th r1 below are exact.
//   r2 = (a0 - r1) - tt is exact. For k != 0, a0 - r1 is a multiple of 2^-63
//     below 2^-22.9, and subtracting tt, a multiple of 2^-76, leaves a0 - tt
//     - r1 = (rh - r1) + (a0 - tt - rh), at most 2^-37 + 2^-64, a multiple
//     of 2^-76. For k = 0, tt = 0 and r2 = xh - r1: r1 = 0 when |xh| <
//     2^-37, and otherwise xh - r1 is a multiple of ulp(xh) >= 2^-89 below
//     2^-37.
// So r1 + r2 = xh - k (C1 + C2) exactly, and r = r1 + r2 + xl - k C3 - k d3.
// dl = RN(RN(-k C3) + xl) and d = RN(r2 + dl): |d| < 2^-36.8, rounding errors
// below 2^-109 + 2^-93 + 2^-90; with k d3 < 2^-109, d = r - r1 within
// 2^-89.9. The higher terms take rv = rh (exp) or rv = RN(rh + xl) (pow):
// r - rv = (a0 - tt - rh) - k C3 - k d3 (- the rounding of rh + xl), below
// 2^-64 + 2^-57.7 + 2^-109 + 2^-64 < 2^-57.5, and |rv| < 2^-10.
//
// Polynomial. exp(r) = 1 + r1 + r1^2/2 + B + E1 with
//   B = (r - r1) (1 + (r + r1)/2) + r^3/6 + r^4/24 + r^5/120 + r^6/720,
// |E1| <= rho^7/5040 (1 + rho) < 2^-86.0. B is evaluated as
//   b = RN(f + RN(RN(rv^2 rv) P(rv))),  f = RN(d + RN(d RN(RN(rv + r1)/2))),
//   P(v) = 1/6 + v/24 + v^2 (1/120 + v/720) (Estrin).
// Using d for r - r1 costs < 2^-89.8, and rv for r < 2^-37 2^-57.5 / 2 in the
// first term and, through the derivative r^2/2 (1 + rho) < 2^-22 of the
// others, < 2^-79.5. Rounding: P has relative error < 2.1 u (its last
// addition, the coefficients and the inner terms, which are below rho/4 of
// 1/6), rv^2 rv 2 u and the product u, so the cubic part (below rho^3/6 1.001
// < 2^-34.1) is within 5.1 u of its value, < 2^-84.8; f rounds by < 2^-90 +
// 2^-100 and b by < 2^-87.1. So |b - B| < 2^-79.5 + 2^-84.8 + 2^-87.1 +
// 2^-89 < 2^-79.4, and with E1, < 2^-79.35.
//
// Tables. T = 2^(j/512) = Th + Tl + dT: Th of 27 bits (|Th - T| <= 2^-27),
// Tl = RN(T - Th), |Tl| <= 2^-27, |dT| <= 2^-80 <= 2^-80 T.
//
// Product. exp(x) 2^-K = T (1 + r1 + r1^2/2 + B + E1) is formed as
//   Th + a1 + b1 + Th b + Tl (1 + pd),
// a1 = Th r1 exact (27 + 26 bits, |a1| < 2^-9), sq2 = (r1/2) r1 exact
// (r1^2 has 52 bits), b1 = RN(Th sq2) within u Th r1^2/2 <= Th 2^-75.06
// (|r1| <= rho + 2^-37), pd = RN(rv + RN(rv^2/2 + RN(rv^2 rv) P(rv))) =
// exp(r) - 1 within 2^-57.5 (1 + rho) + 2^-64 + 2^-75 < 2^-57.4 (|pd| <
// 2^-10.5), so Tl (1 + pd) is within 2^-27 2^-57.4 = 2^-84.4 plus the
// rounding of Tl pd (< 2^-89.5). (h1, s1) = fast_two_sum(Th, a1)
// and (hi, s2) = fast_two_sum(h1, b1) are exact (Th >= 1 > 2^-9 > |a1|,
// |h1| > 1/2 > |b1|); lo = RN(Tl + RN(RN(RN(Th b) + RN(s1 + s2)) + RN(Tl pd))):
// |s1|, |s2| <= 2^-52, |Th b| < 2^-33.1, |Tl pd| < 2^-37.5, so the inner sums
// round by < 2^-104, 2^-86, 2^-86 (and Th b itself by < 2^-86), and the last
// one (|lo| < 2^-26.8) by <= 2^-80. Adding up, relative to exp(x) 2^-K >= T
// (1 - rho) >= 1 - rho:
//   2^-75.06 (b1) + 2^-79.35 (B, E1) + 2^-80 (dT) + 2^-80 (lo) + 2^-83 (Tl
//   pd and the other roundings) < 2^-74.85.
// lo is not normalised (|lo| < 2^-26.7 |hi|), so the rounding test's own
// roundings of lo -+ err add u (|lo| + err) < 2^-79.6 |hi|; with that, and
// RN(hi eps) >= hi eps (1 - u), the bound eps = 2^-74 covers every term. An
// input error err_in changes exp by a factor within exp(+-err_in), i.e. a
// relative error <= err_in (1 + err_in) < 1.0001 err_in.
constexpr double exp_eps = 0x1p-74;

// Results near and below 2^-1022: RN(y) for y = exp(x) = 2^K s*, K <= -1022,
// from exp_core's hi + lo, known within err of s* (err covers the error and
// the rounding test's own roundings, see above; |lo| < 2^-26.8, 0.9993 < hi
// < 1.9987, as 2^(511/512) exp(rho) < 1.9987). Returns false when undecided.
//
// Subnormals. For 0 < y < 2^-1022, RN(y) = RN(2^-1022 + y) - 2^-1022: the
// doubles in [0, 2^-1022] are m 2^-1074 and those in [2^-1022, 2^-1021] are
// (2^52 + m) 2^-1074, m = 0 .. 2^52, so adding 2^-1022 maps the one grid
// onto the other, in order and with the parity of the last bit kept (ties
// to even agree), and 2^-1022 + y lies strictly inside the second one; the
// subtraction is exact. With f = 2^(K+1022) (a normal power of two, K >=
// -1076 for xh >= -745.2), 2^-1022 + y = 2^-1022 Y, Y = 1 + f s*, and
// scaling by 2^-1022 maps the doubles of [1, 2] onto those of [2^-1022,
// 2^-1021], so RN(y) = 2^-1022 (RN(Y) - 1) whenever f s* < 1.
//
// Rounding test on Y. (Yh, Yl0) = fast_two_sum(1, f hi) is exact (f hi < 2,
// so its exponent is at most that of 1); f hi and f lo are exact (powers of
// two; f lo could underflow only below 2^-1022, an error below 2^-1075), so
// |Y - (Yh + Yl0 + f lo)| <= f err + 2^-1075. Yl = RN(Yl0 + f lo): |Yl0| <=
// 2^-52 (Yh < 4), |f lo| < 2^-26.8 (f <= 1), so |Yl| < 2^-26.7 and it rounds
// by < 2^-79.7; the test's own roundings add u (|Yl| + err') < 2^-79.6
// (err' < 2^-73.8). So err' = RN(f err + 2^-77) >= (f err + 2^-77) (1 - u)
// > f err + 2^-77.01 bounds them all (< f err + 2^-78.6) with room. The
// absolute term 2^-77 against Y's ulp 2^-52 leaves about 1 in 2^24 of these
// inputs undecided: not worth a finer split.
// R = RN(Y) lies in [1, 2], R = 1 + m 2^-52 with 0 <= m <= 2^52, and RN(y)
// = m 2^-1074: +0 when y rounds to 0 (at and below about x = -745.13),
// 2^-1074 the least subnormal, 2^-1022 for R = 2. Its bits are those of R
// less those of 1 (the integer m, or 1 << 52 for R = 2, the bits of
// 2^-1022), formed without a floating-point operation on a subnormal
// (which costs some machines a microcode assist of a hundred cycles).
//
// K = -1022 (s* within (0.9993, 2)): f = 1, and f s* < 1 holds only for s* <
// 1, so s* is settled first at 53 bits as for a normal result, s = RN(s*).
// If s >= 1, RN(y) = 2^-1022 s: either s* >= 1 and y is normal, or s* lies
// within 2^-54 below 1 and y within 2^-1076 below the double 2^-1022, which
// is then its nearest double. If s < 1, then s* < 1 (RN is monotone and RN(1)
// = 1) and the test on Y above applies with f = 1. If s* is not settled
// (about 1 in 2^20 of these inputs), the slow path decides.
[[gnu::noinline]] inline bool exp_tiny(double hi, double lo, double err, int big_k, double& out) {
    if (big_k == -1022) {
        double s;
        if (!settle(hi, lo, err, s)) return false;
        if (s >= 1.0) {
            out = s * 0x1p-1022;
            return true;
        }
    }
    const double f = pow2i(big_k + 1022);
    const DD y = fast_two_sum(1.0, f * hi);
    const double yl = y.lo + f * lo;
    double r;
    if (!settle(y.hi, yl, f * err + 0x1p-77, r)) return false;
    out = double_of(bits_of(r) - bits_of(1.0));  // (R - 1) 2^-1022
    return true;
}

template <bool with_lo>
[[gnu::always_inline]] inline bool exp_core(double xh, double xl, double err_in, double& out) {
    const double shifter = 0x1.8p52;
    const double kd = (xh * t::exp_inv_c + shifter) - shifter;
    const std::int64_t k = static_cast<std::int64_t>(kd);
    const int big_k = static_cast<int>(k >> 9);
    const t::DoubleDouble& tj = t::exp_t[k & 511];
    const double a0 = xh - kd * t::exp_c_hi;
    const double tt = kd * t::exp_c_mid;
    const double rh = a0 - tt;
    const double r1 = (rh + 0x1.8p16) - 0x1.8p16;
    const double r2 = (a0 - r1) - tt;
    double dl = -(kd * t::exp_c_lo);
    if (with_lo) dl = dl + xl;
    const double d = r2 + dl;
    // The variable of the higher terms: rh, or RN(rh + xl) (available long
    // before r1 + d, and as close to r).
    const double rv = with_lo ? rh + xl : rh;

    const double rv2 = rv * rv;
    const double p = (0x1.5555555555555p-3 + rv * 0x1.5555555555555p-5) +
                     rv2 * (0x1.1111111111111p-7 + rv * 0x1.6c16c16c16c17p-10);
    const double cubic = (rv2 * rv) * p;
    const double f = d + d * (0.5 * (rv + r1));
    const double b = f + cubic;

    const double th = tj.hi, tl = tj.lo;
    const double sq2 = (0.5 * r1) * r1;
    const double a1 = th * r1;
    const double b1 = th * sq2;
    const double pd = rv + (0.5 * rv2 + cubic);
    const DD h1 = fast_two_sum(th, a1);
    const DD h2 = fast_two_sum(h1.hi, b1);
    const double lo = tl + ((th * b + (h1.lo + h2.lo)) + tl * pd);
    const double hi = h2.hi;
    const double err = hi * (with_lo ? exp_eps + 1.0001 * err_in : exp_eps);
    if (big_k < -1021) [[unlikely]] return exp_tiny(hi, lo, err, big_k, out);
    double s;
    if (!settle(hi, lo, err, s)) return false;
    // Scaling by 2^K is exact for a normal result; for K = 1024 the product
    // overflows to +inf exactly when RN(y) 2^1024 does not fit.
    if (big_k > 1000) {
        out = (s * pow2i(big_k - 24)) * 0x1p24;
    } else {
        out = s * pow2i(big_k);
    }
    return true;
}

// ------------------------------------------------------- exp, quick stage --
//
// A cheaper first try at exp(x) for |x| <= 708, with a relative error bound
// of 2^-61.7 (2^-61.2 with the roundings of its own rounding test) instead
// of 2^-74; the inputs it leaves undecided (about 0.5% of them: those whose
// exact value lies within about 2^-61.2 y of a midpoint) go to exp_core
// above, and only those that stage leaves undecided to the slow path. Both stages prove their rounding, so
// they give the same double whenever both settle. The same operations serve
// one double and two lanes of a GCC vector (V = double or Lanes below): each
// lane of a vector operation rounds as the scalar operation does, so every
// lane's result is bit for bit the scalar one.
//
// Reduction. As in exp_core: z = RN(RN(x 512/ln2) + 1.5 2^52) holds the
// integer k (nearest to x 512/ln2 within 0.5 + 2^-32) in its last bits, kd =
// z - 1.5 2^52 = k exactly, k = 512 K + j, 0 <= j < 512; |k| <= 522971 <
// 2^19 for |x| <= 708, and |r| <= rho = 6.7693e-4 < 2^-10.52 for r = x - k c,
// c = ln2/512. With the same C1 (33 bits), a0 = x - k C1 is exact (see
// exp_core; k = 0 gives a0 = x). Here c = C1 + Cq + dq with Cq = RN(c - C1),
// |Cq| < 2^-43.4, |dq| < 2^-98.3; tq = RN(k Cq) rounds by < u |k Cq| <
// 2^-77.47, k dq < 2^-79.31, and rh = RN(a0 - tq) (|rh| < 2^-10) by <= 2^-64.
// So |rh - r| <= e_r = 2^-64 + 2^-77.47 + 2^-79.31 (rh = x exactly for k =
// 0, which covers every |x| < 6.7e-4, zeros and subnormals included).
//
// Polynomial. exp(rh) - 1 = rh + rh^2 P(rh) + E, P(v) = 1/2 + v/6 + v^2 (1/24
// + v/120), |E| <= rho^6/720 (1 + rho) < 2^-72.66. It is evaluated as q =
// RN(RN(r2 pa) + RN(r4 pb)), r2 = RN(rh^2), r4 = RN(r2^2), pa = RN(1/2 +
// RN(rh/6)), pb = RN(1/24 + RN(rh/120)) (two short chains instead of one
// long one). pa lies within 1/2 +- 2^-13, so its addition rounds by <=
// 2^-54 and pa is within 1.001 u of 1/2 + rh/6; RN(r2 pa) is then within
// 3.002 u of rh^2 (1/2 + rh/6), which is below rho^2/2 1.0002 < 2^-22.06;
// the second term, below 2^-46.6, is within 6 u of rh^4 (1/24 + rh/120);
// the sum rounds by u |q|, and the rounded coefficients 1/6, 1/24, 1/120
// add below 2^-87. So q is within 4.04 u of rh^2 P (< rho^2/2 (1 + rho/3 +
// rho^2/12) < 2^-22.05), an error < 2^-73.04. (For |rh| < 2^-500 the
// products underflow, with absolute errors below 2^-1000 instead.) p =
// RN(rh + q) (|p| < 2^-10.52) rounds by <= 2^-64. So p = exp(rh) - 1 within
// 2^-64 + 2^-73.04 + 2^-72.66, and exp(r) - 1 within that plus e_r exp(rho)
// (the derivative of exp):
//   e_p = 2^-64 (1 + 1.00068) + (2^-77.47 + 2^-79.31) 1.0007 + 2^-73.04 +
//   2^-72.66 < 2^-62.996.
//
// Product. T = 2^(j/512) = Th + Tl + dT (the table of exp_core, |dT| <=
// 2^-80 T, |Tl| <= 2^-27, 1 <= T < 2). tv = RN(Th + Tl) is within u T +
// 2^-80 T of T; m = RN(tv p) (|tv p| < 2^-9.5) is within |tv - T| |p| + u
// |tv p| <= 2 u |p| T (1 + 2^-26) < 2^-62.52 T of T p. So, with y' = exp(x)
// 2^-K = T exp(r) = Th + Tl + dT + T (exp(r) - 1), the unrounded sum V = Th
// + Tl + m is within
//   E = T (2^-80 + 2^-62.52 (1 + 2^-26) + e_p) < 2^-61.738 T
// of y'. V is never formed as a double-double: the rounding test reads it.
// Rounding test. err = RN(Th eps), eps = 1.75 2^-62, and
//   a = RN(Th + RN(m + RN(Tl - err))),  b = RN(Th + RN(m + RN(Tl + err))).
// RN(Tl -+ err) (below 2^-26.99) rounds by <= 2^-80 and the sum with m
// (below 2^-9.49) by <= 2^-63, so the arguments of the outer roundings are
// V - err and V + err within 2^-63 + 2^-80 each. err >= Th eps (1 - u) >=
// T eps (1 - 2^-26.9) (Th >= T - 2^-27) = 1.7499 2^-62 T exceeds E + 2^-63
// + 2^-80 < 1.6987 2^-62 T, so the first argument lies below y' and the
// second above; rounding is monotone, so a <= RN(y') <= b, and a == b proves
// RN(y') = a. (Two roundings after m instead of a fast_two_sum, the sum of
// the trailing parts and the test's own two: a shorter dependency chain for a
// coarser test. The interval between the two arguments has a width of about
// 2 err = 3.5 2^-62 T, so it holds a midpoint, and the test fails, for about
// 3.5 2^-10 T of the inputs: 0.34% to 0.68%, 0.49% measured over uniform
// arguments.)
//
// Scaling. s = a, 0.9993 < s < 2. RN(exp(x)) = s 2^K when s 2^K is normal,
// and it is: K >= -1022, and K = -1022 only for k >= -522971, i.e. j >= 293
// and s >= 2^(293/512) (1 - rho) > 1; K <= 1021. So s 2^K is
// formed exactly by adding K to the exponent field of s: (bits(z) << 43)
// holds (k mod 2^21) << 43 = (K << 52) + (j << 43) modulo 2^64 (the high bits
// of 1.5 2^52 shift out), and masking the 12 top bits leaves K << 52.
constexpr double exp_quick_eps = 0x1.cp-62;
constexpr double exp_quick_max = 708.0;  // |x| above this: exp_core and the special cases

// c as a V: the double itself, or both lanes of a Lanes (a 16-byte constant,
// which the vector instructions read from memory as it is).
template <class V>
[[gnu::always_inline]] constexpr V splat(double c) {
    if constexpr (sizeof(V) == sizeof(double)) {
        return c;
    } else if constexpr (sizeof(V) == 2 * sizeof(double)) {
        return V{c, c};
    } else {
        return V{c, c, c, c};
    }
}

// The quick stage's m = RN(tv p) (see above) for kd = k and the table entry
// (th, tl) of j; V is double or Lanes.
template <class V>
[[gnu::always_inline]] inline V exp_quick_m(V x, V kd, V th, V tl) {
    const V a0 = x - kd * splat<V>(t::exp_c_hi);
    const V rh = a0 - kd * splat<V>(t::exp_c_q);
    const V r2 = rh * rh;
    const V r4 = r2 * r2;
    const V pa = splat<V>(0.5) + rh * splat<V>(0x1.5555555555555p-3);
    const V pb = splat<V>(0x1.5555555555555p-5) + rh * splat<V>(0x1.1111111111111p-7);
    const V p = rh + (r2 * pa + r4 * pb);
    return (th + tl) * p;
}

// The rounding test's bracket a, b of RN(exp(x) 2^-K) (see above).
template <class V>
[[gnu::always_inline]] inline void exp_quick_bracket(V m, V th, V tl, V& a, V& b) {
    const V err = th * splat<V>(exp_quick_eps);
    a = th + (m + (tl - err));
    b = th + (m + (tl + err));
}

// K << 52 from the bits of z = RN(RN(x 512/ln2) + 1.5 2^52) (see above).
template <class U>
[[gnu::always_inline]] inline U exp_quick_scale(U zbits) {
    return (zbits << 43) & 0xfff0000000000000ULL;
}

// The quick stage for one double: true with out = RN(exp(x)) when |x| <= 708
// and the rounding test settles, false otherwise (out is then unspecified).
[[gnu::always_inline]] inline bool exp_quick(double x, double& out) {
    if (!(__builtin_fabs(x) <= exp_quick_max)) return false;  // also NaN
    const double shifter = 0x1.8p52;
    const double z = x * t::exp_inv_c + shifter;
    const double kd = z - shifter;
    const std::uint64_t zb = bits_of(z);
    const t::DoubleDouble& tj = t::exp_t[zb & 511];
    double a, b;
    exp_quick_bracket(exp_quick_m(x, kd, tj.hi, tj.lo), tj.hi, tj.lo, a, b);
    if (a != b) return false;
    out = double_of(bits_of(a) + exp_quick_scale(zb));
    return true;
}

// ---------------------------------------------------------------- log ----
//
// log(a) for a = ah + al (0 < ah normal; al = 0, or |al| <= 2^-52 (1 +
// 2^-50) ah with 2^-53 <= ah < 2^56 and |ah - 1| >= 2^-27, as for the
// argument of atanh),
// as h + l with an absolute error bound err for the rounding test (the
// caller adds the error of its own argument).
//
// Reduction. ah = 2^E' M, 1 <= M < 2; j = nearest integer to 256 (M - 1),
// 0 <= j <= 256, and r_j = 1/(1 + j/256) to 9 bits (r_0 = 1, r_256 = 1/2).
// With E = E' + [j >= 107] and Lj = -log r_j - [j >= 107] ln2 (tabulated as
// Ljh + Ljl, Ljh a multiple of 2^-42, within 2^-107; Lj = 0 for j = 0 and
// 256),
//   log a = E ln2 + Lj + log1p(z),   z = M r_j - 1 + al 2^-E' r_j.
// |M - (1 + j/256)| <= 2^-9 and |r_j - 1/(1 + j/256)| <= 2^-10, so (checked
// for every j by a test) |M r_j - 1| <= Z = 0.0029259 < 2^-8.41. M = Mh + Ml
// with Mh = M rounded to 26 bits (a multiple of 2^-25; 1 and 2 are among
// them) and |Ml| <= 2^-26, exact: z1 = Mh r_j - 1 is exact (Mh r_j has 35
// bits and lies within Z + 2^-26 of 1: Sterbenz), a multiple of 2^-34 below
// 2^-8.4, so of at most 26 bits; z2 = Ml r_j (35 bits) is exact, |z2| <=
// 2^-26; zh = z1 + z2 = M r_j - 1 is a multiple of 2^-61 below 2^-8, so it
// rounds to itself: zh is exact, with no error term. "Near 1" below means
// E = 0 and j = 0 or 256 (r_j = 1 or 1/2, a within [1 - 2^-10, 1 + 2^-9));
// there Mh lies between 1 (or 2) and M or is the grid point just past M, so
// |z1| <= 3 |zh| (z1 = 0 when |zh| < 2^-27). Elsewhere |log a| >= 2^-10.
// With al, zl = RN(RN(al 2^-E') r_j): al 2^-E' is exact (a power of two),
// the product by r_j is exact near 1 and otherwise rounds by < u (1 + Z)
// 2^-52 (1 + 2^-50) < 2^-104; |zl| < 2^-51.9.
//
// log1p(zh) = zh - zh^2/2 + zh^3 P(zh) + E2, P(z) = 1/3 - z/4 + ... + z^6/9,
// |E2| <= |zh|^10 / 10 / (1 - Z) < 2^-70.6 zh^2. The square is split without
// a product: hz = (z1/2) z1 is exact (z1 has 26 bits) and zh^2/2 = hz + z2
// (z1 + zh)/2. With q = RN(zh^2), the cubic part c = RN(RN(q zh) P(zh)) has
// relative error < 5.6 u (P, by Estrin's scheme: 2.6 u, its last addition,
// of 1/3, dominating; q, q zh and the product: 3 u), so its error is below
// 1.9 u |zh|^3 (1 + Z) < 2^-60.5 q. The rest, rs = RN(z2 RN(RN(z1 + zh)/2)),
// is below 2^-27 (|z1| + |zh|) and rounds by < 2^-79 (|z1| + |zh|).
// With al, log1p(z) = log1p(zh) + log1p(zl / (1 + zh)), and zl / (1 + zh) =
// zl (1 - zh + zh^2) within |zl| |zh|^3 / (1 - Z) < 2^-60.4 q; the omitted
// square is below 2^-105; lin = RN(zl RN(RN(1 - zh) + q)) rounds by < 3.1 u
// |zl| < 2^-103.3, and rs is replaced by RN(rs - lin), which rounds by <
// u (|rs| + |lin|) < 2^-80 (|z1| + |zh|) + 2^-104.9. ul = RN(c - rs) rounds
// by < u (|c| + |rs|), |c| < 2^-9.9 q: < 2^-62.9 q + 2^-80 (|z1| + |zh|).
// With |z1| <= 3 |zh| near 1 and |z1| <= |zh| + 2^-26 elsewhere, log1p(z) =
// zh - hz + ul within 2^-59.8 q + 2^-77.4 |zh| + 2^-104 (al = 0), and within
// 2^-59.07 q + 2^-77.4 |zh| + 2^-102 (with al).
//
// Sum. th = E ln2hi + Ljh is exact: ln2hi has 42 bits, so both terms are
// multiples of 2^-42, and |th| < 2^10. th = 0 near 1; otherwise |th| >= 0.34
// |E| when E != 0 and |th| >= 0.0038 when E = 0. (h1, s1) = fast_two_sum(th,
// zh) is exact: th = 0, or |th| >= ln2 - 0.35 > Z (E != 0), or E = 0 and
// |Ljh| >= 1.33 max |M r_j - 1| over the inputs of index j (checked for
// every j by the test). (h, s2) = fast_two_sum(h1, -hz) is exact: near 1,
// h1 = zh and hz <= 4.5 zh^2 < |zh|; otherwise |h1| >= |log a| - hz - 2^-60
// > 2^-11 > 2^-17.8 > hz. So h + s1 + s2 = E ln2hi + Ljh + zh - hz exactly,
// and when th != 0, |h| >= 0.24 |th| (|zh| <= |th| / 1.33).
// l = ((s1 + s2) + (E ln2lo + Ljl)) + ul rounds three times; the partial
// sums before ul are below 2^-51 (|h| + |th|) + |E| 2^-44 + 2^-43 (|Ljl|),
// all zero near 1 but for s2, so those roundings are below 2^-101.6 |h| +
// |E| 2^-97 + 2^-96 each (2^-104 |h| near 1); the last one adds u |ul| <
// 2^-62.9 q + 2^-78 |zh| + 2^-104. ln2hi + ln2lo is within 2^-97 of ln2
// (|E| 2^-97) and Ljh + Ljl within 2^-107 of Lj. Away from 1, |h| >= 2^-10
// and |th| >= 0.0038, so every absolute term below 2^-93 is below 2^-85
// |th|, and |E| 2^-94 <= 2^-92.4 |th|. Hence
//   err = 2^-59 q + 2^-77 (|th| + |zh|)     (+ 2^-101 with al)
// bounds the error, with room for the rounding test's u (|l| + err): l is
// not normalised (Ljl and E ln2lo may reach 2^-32.5 |h|), but u |l| <
// 2^-85.5 |h| <= 2^-84.5 (|th| + |zh|) (|h| <= 1.01 (|th| + |zh|)) fits in
// what 2^-77 (|th| + |zh|) leaves. err is formed from th, zh and q, off the
// path to h and l.
struct LogResult {
    double h;    // leading part of log(a)
    double l;    // trailing part
    double err;  // absolute error bound of h + l
};

// The exact reduction of log (see above), shared by log_core and the quick
// stage log_quick_core below.
struct LogReduced {
    int e_raw;  // exponent of ah (unbiased, without e_shift)
    double ed;  // E (with e_shift and the extra power of two from j >= log_split)
    int j;      // table index, 0..256
    double r;   // r_j
    double z1;  // Mh r_j - 1 (exact, at most 26 bits)
    double z2;  // Ml r_j (exact)
    double zh;  // z1 + z2 = M r_j - 1 (exact)
};

[[gnu::always_inline]] inline LogReduced log_reduce(double ah, int e_shift) {
    const std::uint64_t b = bits_of(ah);
    const int e_raw = static_cast<int>(b >> 52) - 1023;
    int e = e_raw + e_shift;
    const std::uint64_t mant = b & 0x000fffffffffffffULL;
    const int j = static_cast<int>((mant + (1ULL << 43)) >> 44);
    e += (j >= t::log_split) ? 1 : 0;
    const std::uint64_t mbits = mant | 0x3ff0000000000000ULL;
    const double m = double_of(mbits);
    // M rounded to 26 bits (a carry into the exponent gives 2 exactly).
    const double mh = double_of((mbits + (1ULL << 26)) & ~((1ULL << 27) - 1));
    const double ml = m - mh;
    const double r = t::log_r[j];
    const double z1 = mh * r - 1.0;
    const double z2 = ml * r;
    return {e_raw, static_cast<double>(e), j, r, z1, z2, z1 + z2};
}

template <bool with_lo>
[[gnu::always_inline]] inline LogResult log_core(double ah, double al, int e_shift) {
    const LogReduced rd = log_reduce(ah, e_shift);
    const double z1 = rd.z1, z2 = rd.z2, zh = rd.zh, r = rd.r;
    const double hz = (0.5 * z1) * z1;
    // P by Estrin's scheme (short dependency chains; the last addition, of
    // 1/3, still dominates its rounding error).
    const double q = zh * zh;
    const double q2 = q * q;
    const double p01 = 0x1.5555555555555p-2 + zh * -0.25;
    const double p23 = 0.2 + zh * -0x1.5555555555555p-3;
    const double p45 = 0x1.2492492492492p-3 + zh * -0.125;
    const double p = (p01 + q * p23) + q2 * (p45 + q * 0x1.c71c71c71c71cp-4);
    const double c = (q * zh) * p;
    double rs = z2 * (0.5 * (z1 + zh));
    if (with_lo) {
        const double zl = (al * pow2i(-rd.e_raw)) * r;
        rs = rs - zl * ((1.0 - zh) + q);
    }
    const double ul = c - rs;

    const double ed = rd.ed;
    const t::DoubleDouble& lj = t::log_l[rd.j];
    const double th = ed * t::ln2_hi + lj.hi;
    const DD h1 = fast_two_sum(th, zh);
    const DD hv = fast_two_sum(h1.hi, -hz);
    const double l = ((h1.lo + hv.lo) + (ed * t::ln2_lo + lj.lo)) + ul;
    double err = 0x1p-59 * q + 0x1p-77 * (fabs_(th) + fabs_(zh));
    if (with_lo) err = err + 0x1p-101;
    return {hv.hi, l, err};
}

// ------------------------------------------------------- log, quick stage --
//
// A cheaper first try at log(a), same arguments and result as log_core, with
// a coarser bound: the square zh^2/2 is not split exactly but taken into the
// plain-double polynomial, and one fast_two_sum goes. The reduction is
// log_core's (exact zh, th = E ln2hi + Ljh exact, (h, s1) =
// fast_two_sum(th, zh) exact under the same conditions).
//
// Polynomial. log1p(zh) - zh = zh^2 Q(zh) + E2, Q(z) = -1/2 + z/3 - z^2/4 +
// ... + z^7/9, |E2| <= |zh|^10 / 10 / (1 - Z) < 2^-70.6 zh^2 (Z = 0.0029259
// bounds |zh|). q = RN(zh^2); Q by Estrin's scheme in q and q2 = RN(q^2):
// its last additions, of values within 2^-8 of -1/2, round by <= 2^-54
// each, and the inner terms (below 2^-10, 2^-18.8, 2^-36.3) with the
// rounded coefficients by less than 2^-62, so Q is within 1.51 2^-53 of its
// value (> 0.499 in magnitude), a relative 3.03 u; c = RN(q Q) is then
// within 5.03 u of zh^2 Q, an error < 2.53 u zh^2 (|Q| < 0.501).
// With al, log1p(z) = log1p(zh) + zl (1 - zh + zh^2) within 2^-60.4 q +
// 2^-105 (log_core's analysis), zl = RN(RN(al 2^-E') r_j) and lin = RN(zl
// RN(RN(1 - zh) + q)) within 2^-103.3; lin is added to s1, exactly near 1
// (s1 = 0) and elsewhere with a rounding below u (|s1| + |lin|) < 2^-104 |h|
// + 2^-104.8.
//
// Sum. l = RN(RN(s1 (+ lin) + RN(RN(E ln2lo) + Ljl)) + c). The roundings
// before c are log_core's (each below 2^-101.6 |h| + |E| 2^-97 + 2^-96;
// none near 1, where th = 0, E = 0, Ljl = 0 and s1 = 0); the last adds u |l|
// <= u (2^-53 |h| + |E| 2^-44 + 2^-43 + 0.5011 zh^2 (+ 2^-51.8)). With ln2
// within |E| 2^-97 and Lj within 2^-107 (as in log_core), h + l = log a
// within
//   (2.53 + 0.502 + 2^-17.6) u zh^2 + 2^-99.9 |h| + 6 |E| 2^-97 + 5 2^-96
//   (+ 2^-102 with al),
// and the rounding test's own roundings of l -+ err add u (|l| + err), the
// same terms once more with 0.5011 u zh^2 and u err. q >= zh^2 (1 - u), and
// 2^-51 = 4 u exceeds (2.53 + 0.502 + 0.502 + 2^-17) u (1 + u) (+ u err). Away
// from 1 (|h| >= 2^-10, |th| >= 0.0038, |th| >= 0.34 |E| for E != 0) the
// other terms are below 2^-85 (|th| + |zh|) (|h| <= 1.01 (|th| + |zh|)).
// So
//   err = 2^-51 q + 2^-84 (|th| + |zh|)     (+ 2^-101 with al)
// bounds the error with the test's roundings included. Relative to log a
// this is about 2^-51 |zh| near 1 (below 2^-59.4) and below 2^-59.8 away
// from it (at worst for |log a| near 0.0038); for most arguments, whose
// |log a| is not small, far less. The inputs left undecided go to log_core.
template <bool with_lo>
[[gnu::always_inline]] inline LogResult log_quick_core(double ah, double al, int e_shift) {
    const LogReduced rd = log_reduce(ah, e_shift);
    const double zh = rd.zh;
    const double q = zh * zh;
    const double q2 = q * q;
    const double p01 = -0.5 + zh * 0x1.5555555555555p-2;
    const double p23 = -0.25 + zh * 0.2;
    const double p45 = -0x1.5555555555555p-3 + zh * 0x1.2492492492492p-3;
    const double p67 = -0.125 + zh * 0x1.c71c71c71c71cp-4;
    const double pq = (p01 + q * p23) + q2 * (p45 + q * p67);
    const double c = q * pq;
    const double ed = rd.ed;
    const t::DoubleDouble& lj = t::log_l[rd.j];
    const double th = ed * t::ln2_hi + lj.hi;
    const DD h1 = fast_two_sum(th, zh);
    double s1 = h1.lo;
    if (with_lo) {
        const double zl = (al * pow2i(-rd.e_raw)) * rd.r;
        s1 = s1 + zl * ((1.0 - zh) + q);
    }
    const double l = (s1 + (ed * t::ln2_lo + lj.lo)) + c;
    double err = 0x1p-51 * q + 0x1p-84 * (fabs_(th) + fabs_(zh));
    if (with_lo) err = err + 0x1p-101;
    return {h1.hi, l, err};
}

// ------------------------------------------------------------ pow helpers --

// 2 for an odd integer y, 1 for an even integer, 0 otherwise (y finite).
inline int integer_kind(double y) {
    const std::uint64_t b = bits_of(y);
    const int e = static_cast<int>((b >> 52) & 0x7ff) - 1023;
    if (e < 0) return y == 0.0 ? 1 : 0;
    if (e > 52) return 1;
    const std::uint64_t mant = (b & 0x000fffffffffffffULL) | (1ULL << 52);
    const int frac_bits = 52 - e;
    if (frac_bits > 0 && (mant & ((1ULL << frac_bits) - 1)) != 0) return 0;
    return ((mant >> frac_bits) & 1) ? 2 : 1;
}


// ------------------------------------------------------------ fast paths --

// exp's accurate stage with the special cases, for every x: true with out =
// RN(exp(x)) when settled (subnormal results included), false for the slow
// path (the inputs exp_core leaves undecided).
[[gnu::always_inline]] inline bool exp_accurate(double x, double& out) {
    const double ax = fabs_(x);
    if (!(ax < 709.79)) {
        // NaN, overflow, and results below 2^-1075; -745.2 <= x <= -709.79
        // (subnormal results) goes on to exp_core, inlined only once.
        if (x != x || x > 0.0 || x < -745.2) {
            out = (x != x) ? x + x : (x > 0.0 ? inf : 0.0);  // exp(x < -745.2) < 2^-1075: +0
            return true;
        }
    } else if (ax <= 0x1p-54) {
        // |x| <= 2^-54: exp(x) lies strictly within 2^-54 of 1, below the
        // midpoints 1 - 2^-54 and 1 + 2^-53.
        out = 1.0;
        return true;
    }
    return exp_core<false>(x, 0.0, 0.0, out);
}

// Both stages: the quick one, then the accurate one.
[[gnu::always_inline]] inline bool exp_fast(double x, double& out) {
    if (exp_quick(x, out)) [[likely]] return true;
    return exp_accurate(x, out);
}

// ------------------------------------------------------------------ lanes --

// Two doubles in one SSE2 register (GCC vector extension), and their bits;
// four in one AVX register (split into two SSE2 halves where AVX is not
// enabled). The functions that take the four-lane ones are inline, so the
// ABI of passing them, of which GCC warns, does not arise (the warning is off
// for this whole header, whose templates take them).
typedef double Lanes __attribute__((vector_size(16)));
typedef std::uint64_t LaneBits __attribute__((vector_size(16)));
typedef double Lanes4 __attribute__((vector_size(32)));
typedef std::uint64_t LaneBits4 __attribute__((vector_size(32)));

// The quick stage in all lanes at once (V = Lanes with B = LaneBits, or
// Lanes4 with LaneBits4), the same operations as exp_quick (see "exp, quick
// stage"): returns the lanes' results and sets ok to all ones in each lane
// that settled (|x[i]| <= 708 and the rounding test passed) and to 0 in the
// others, which hold unspecified values.
template <class V, class B>
[[gnu::always_inline]] inline V exp_quick_vec(V x, B& ok) {
    constexpr int n = sizeof(V) / sizeof(double);
    const V shifter = splat<V>(0x1.8p52);
    const V ax = (V)((B)x & 0x7fffffffffffffffULL);
    const V z = x * splat<V>(t::exp_inv_c) + shifter;
    const V kd = z - shifter;
    const B zb = (B)z;
    // Any index of 0..511, even for a lane out of range (NaN, inf).
    V th, tl;
    for (int i = 0; i < n; ++i) {
        const t::DoubleDouble& tj = t::exp_t[zb[i] & 511];
        th[i] = tj.hi;
        tl[i] = tj.lo;
    }
    V a, b;
    exp_quick_bracket(exp_quick_m(x, kd, th, tl), th, tl, a, b);
    ok = (B)((a == b) & (ax <= splat<V>(exp_quick_max)));
    return (V)((B)a + exp_quick_scale(zb));
}

[[gnu::always_inline]] inline Lanes exp_quick_lanes(Lanes x, LaneBits& ok) { return exp_quick_vec(x, ok); }
[[gnu::always_inline]] inline Lanes4 exp_quick_lanes4(Lanes4 x, LaneBits4& ok) { return exp_quick_vec(x, ok); }

// log's quick stage for positive normal finite x: true with out = RN(log x)
// when settled, false otherwise (other x included).
[[gnu::always_inline]] inline bool log_quick(double x, double& out) {
    if (!(x >= 0x1p-1022 && x < inf)) return false;  // also NaN
    const LogResult q = log_quick_core<false>(x, 0.0, 0);
    return settle(q.h, q.l, q.err, out);
}

// log's accurate stage with the special cases, for every x: true with out =
// RN(log x) when settled, false for the slow path.
inline bool log_accurate(double x, double& out) {
    if (!(x > 0.0) || x == inf) {
        if (x == 0.0) {
            out = -inf;
        } else if (x == inf) {
            out = inf;
        } else {
            out = nan;  // negative or NaN
        }
        return true;
    }
    int shift = 0;
    if (x < 0x1p-1022) {
        x = x * 0x1p52;
        shift = -52;
    }
    const LogResult r = log_core<false>(x, 0.0, shift);
    return settle(r.h, r.l, r.err, out);
}

// Both stages: the quick one, then the accurate one.
[[gnu::always_inline]] inline bool log_fast(double x, double& out) {
    if (log_quick(x, out)) [[likely]] return true;
    return log_accurate(x, out);
}

// pow(x, y) = exp(y log x). log_core gives log|x| within errL as h + l,
// which fast_two_sum turns exactly into Lh + Ll with |Ll| <= 2^-53 |Lh|;
// (th, tl0) = two_prod(y, Lh) is exact and tl = tl0 + y Ll (|tl0| <= 2^-53
// |th|, |y Ll| <= 2^-53 |t| (1 + 2^-52)) rounds by < 2^-104.9 |t|, |tl| <
// 2^-51.9 |t| < 2^-42 (|t| <= 745.2 past the range checks); so t = y log|x|
// is known within |y| errL + 2^-104 |t|, which enters exp_core as its
// (absolute) input error. |y| < 2^70 keeps the products
// finite; larger |y| (with |x| != 1, so |log|x|| > 2^-54) gives |t| > 2^16,
// an overflow or underflow.
// The main path of pow for a = |x| (scaled by 2^-shift into the normal
// range), |y| = ay < 2^70, the result's sign given.
[[gnu::always_inline]] inline bool pow_core(double a, int shift, double y, double ay, double sign, double& out) {
    const LogResult lg = log_core<false>(a, 0.0, shift);
    const DD ln = fast_two_sum(lg.h, lg.l);
    const DD tp = two_prod(y, ln.hi);
    const double th = tp.hi;
    const double tl = tp.lo + y * ln.lo;
    const double at = fabs_(th);
    if (!(at >= 0x1p-60 && th <= 709.79 && th >= -745.2)) [[unlikely]] {
        if (at < 0x1p-60) {
            out = sign;  // |t| < 2^-60 (+ its tiny error): exp(t) rounds to 1
        } else {
            out = sign * (th > 0.0 ? inf : 0.0);
        }
        return true;
    }
    const double err_t = ay * lg.err + 0x1p-104 * at;
    double r;
    if (!exp_core<true>(th, tl, err_t, r)) return false;
    out = sign * r;
    return true;
}

[[gnu::always_inline]] inline bool pow_fast(double x, double y, double& out) {
    const double ax = fabs_(x), ay = fabs_(y);
    // The common case first: x positive, normal and not 1; y finite,
    // non-zero and below 2^70 (NaN fails the comparisons).
    if (x >= 0x1p-1022 && x < inf && x != 1.0 && ay > 0.0 && ay < 0x1p70) [[likely]] {
        return pow_core(x, 0, y, ay, 1.0, out);
    }
    if (y == 0.0 || x == 1.0) {
        out = 1.0;
        return true;
    }
    if (x != x || y != y) {
        out = x + y;
        return true;
    }
    const int kind = (ay == inf) ? 1 : integer_kind(y);
    const bool neg = bits_of(x) >> 63;
    const double sign = (neg && kind == 2) ? -1.0 : 1.0;
    if (ay == inf) {
        if (ax == 1.0) {
            out = 1.0;  // pow(-1, +-inf)
        } else {
            out = ((ax < 1.0) == (y < 0.0)) ? inf : 0.0;
        }
        return true;
    }
    if (x == 0.0 || ax == inf) {
        // pow(+-0, y) and pow(+-inf, y): zero or infinity, signed for odd y.
        const bool big = (x == 0.0) == (y < 0.0);
        out = sign * (big ? inf : 0.0);
        return true;
    }
    if (neg && kind == 0) {
        out = nan;
        return true;
    }
    if (ax == 1.0) {
        out = sign;
        return true;
    }
    if (ay >= 0x1p70) {
        out = ((ax > 1.0) == (y > 0.0)) ? inf : 0.0;
        return true;
    }
    if (ax < 0x1p-1022) return pow_core(ax * 0x1p52, -52, y, ay, sign, out);
    return pow_core(ax, 0, y, ay, sign, out);
}

// atanh(x) = sign(x) log1p(w) / 2, w = 2a / (1 - a), a = |x|.
// For a <= 2^-27, atanh(x) = x (1 + x^2/3 + ...) lies within 2^-55.5 |x| of x,
// below half an ulp: the result is x. Otherwise (dh, dl) = fast_two_sum(1,
// -a) is 1 - a exactly (1 > a); q1 = RN(2a / dh), the remainder (2a - q1 dh)
// - q1 dl is formed with two_prod (2a - ph is exact by Sterbenz) with error
// < 2^-103 |2a|, and q2 = rem / dh: w = q1 + q2 within 2^-102 |w|.
// (vh, vl0) = two_sum(1, q1) exact, vl = vl0 + q2 rounds by < 2^-104 vh:
// v = 1 + w within 2^-101.6 relative, an absolute error 2^-101.6 in log v,
// which adds to log_core's bound. v is what log_core asks of an argument
// with a low part: |vl| <= 2^-52 (1 + 2^-50) vh (|vl0| <= 2^-53 vh, |q2| <=
// 2^-53 q1 (1 + 2^-50)), 1 + 2^-26 < vh < 2^55. Halving is exact (the result
// is above 2^-28). (Two logarithms, of 1 + a and 1 - a, would avoid the
// divisions but cost more.)
// v = 1 + 2a / (1 - a) as vh + vl (see above), for 2^-27 < a < 1.
[[gnu::always_inline]] inline DD atanh_arg(double a) {
    const DD d = fast_two_sum(1.0, -a);
    const double n = 2.0 * a;
    const double q1 = n / d.hi;
    const DD p = two_prod(q1, d.hi);
    const double rem = ((n - p.hi) - p.lo) - q1 * d.lo;
    const double q2 = rem / d.hi;
    const DD v0 = two_sum(1.0, q1);
    return {v0.hi, v0.lo + q2};
}

// sign(x) (h + l) / 2 rounded, for log v = h + l within lg.err and v's own
// error (see above): true when the rounding test settles it.
[[gnu::always_inline]] inline bool atanh_round(double x, const LogResult& lg, double& out) {
    const double err = lg.err + 0x1p-101 * (1.0 + lg.err);
    double r;
    if (!settle(0.5 * lg.h, 0.5 * lg.l, 0.5 * err, r)) return false;
    out = (x < 0.0) ? -r : r;
    return true;
}

// atanh's quick stage (log_quick_core on v) for 2^-27 < |x| < 1: true with
// out = RN(atanh x) when settled, false otherwise (other x included).
[[gnu::always_inline]] inline bool atanh_quick(double x, double& out) {
    const double a = fabs_(x);
    if (!(a > 0x1p-27 && a < 1.0)) return false;  // also NaN
    const DD v = atanh_arg(a);
    return atanh_round(x, log_quick_core<true>(v.hi, v.lo, 0), out);
}

// atanh's accurate stage (log_core on v) with the special cases, for every
// x: true with out = RN(atanh x) when settled, false for the slow path.
inline bool atanh_accurate(double x, double& out) {
    const double a = fabs_(x);
    if (!(a < 1.0)) {
        if (a == 1.0) {
            out = x * inf;
        } else {
            out = nan;  // |x| > 1 or NaN
        }
        return true;
    }
    if (a <= 0x1p-27) {
        out = x;
        return true;
    }
    const DD v = atanh_arg(a);
    return atanh_round(x, log_core<true>(v.hi, v.lo, 0), out);
}

// Both stages on one v: the quick one, then the accurate one. (Inline as a
// whole: v, with its two divisions, is not formed twice, and an out-of-line
// rest measured slower here.)
[[gnu::always_inline]] inline bool atanh_fast(double x, double& out) {
    const double a = fabs_(x);
    if (!(a < 1.0) || a <= 0x1p-27) return atanh_accurate(x, out);  // also NaN
    const DD v = atanh_arg(a);
    if (atanh_round(x, log_quick_core<true>(v.hi, v.lo, 0), out)) [[likely]] return true;
    return atanh_round(x, log_core<true>(v.hi, v.lo, 0), out);
}

}  // namespace bbn::cr::detail

#pragma GCC diagnostic pop
