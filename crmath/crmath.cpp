// Correctly rounded exp, log, pow and atanh (see crmath.hpp).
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
// |y - (h + l)| <= err, with |l| <= 2^-51 |h| and err including a term
// 2^-100 |h| (which covers the rounding of l - err and l + err), the doubles
// u = RN(h + RN(l - err)) and v = RN(h + RN(l + err)) bracket RN(y), since
// rounding is monotone; u == v therefore proves RN(y) = u. Otherwise the
// interval holds a rounding boundary (a midpoint between two doubles) and the
// slow path decides.
//
// Slow path. GNU MPFR computes the function correctly rounded to 64 bits
// toward zero (MPFR's own functions run Ziv's loop internally, raising their
// working precision until the rounding is settled, so any precision of the
// result settles). The 64-bit value is made round-to-odd (an inexact result
// gets its last bit set) and then rounded once to the double, subnormals
// included, by mpfr_get_d: rounding to odd at p bits and then to nearest at
// q <= p - 2 bits equals rounding the exact value to nearest at q bits
// (Boldo and Melquiond), and a subnormal double has fewer than 53 bits. An
// exact result (pow(2, -1074), pow(x, 2) on a midpoint) is exact at 64 bits
// and rounds once. MPFR's numbers are local; its per-thread constant caches
// are freed after each call.
#include "crmath/crmath.hpp"

#include <mpfr.h>

#include <cstdint>
#include <cstring>

#include "crmath/crmath_tables.hpp"

namespace bbn::cr {

namespace {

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
// exp(x) for x = xh + xl (|xl| <= 2^-43 |xh|, or xl = 0) given with an
// absolute error bound err_in, as 2^K s with s = hi + lo settled by the
// rounding test; false when undecided or when the result is not a normal
// double (K < -1021, the subnormal range, left to the slow path). The
// caller keeps xh within [-746, 709.79].
//
// Reduction. k = nearest integer to x 4096/ln2 (any integer would do: the
// steps below are exact for every |k| < 2^23), k = 4096 K + 64 i + j, and
//   exp(x) = 2^K 2^(i/64) 2^(j/4096) exp(r),   r = x - k ln2/4096.
// ln2/4096 = C1 + C2 + C3 with C1, C2 of 30 bits, so k C1 and k C2 are exact.
// xh - k C1 is exact: both are multiples of min(ulp(xh), 2^-42) and their
// difference is below 2^-13 in size, so it fits 53 bits (for k = 0 it is
// xh). (rh, rl) = two_sum(xh - k C1, -k C2) is exact. The rest, -k C3 + xl,
// rounds with error <= 2^-104 (|k C3| < 2^-56, and xl's own terms carry the
// caller's bound), and C1 + C2 + C3 differs from ln2/4096 by < 2^-127, k
// times that < 2^-104. Then |r| <= rho = 0.5 ln2/4096 (1 + 2^-40) + 2^-43
// < 8.47e-5, and |rl| < 2^-56 (with xl: |rl| <= 2^-53 |rh| after a
// two_sum).
//
// Polynomial. exp(r) = 1 + p, p = r + r^2/2 + r^3/6 + r^4/24 + r^5/120 + E1,
// |E1| <= rho^6/720 (1 + rho) < 5.2e-28. The part beyond r,
//   q = rh^2 (1/2 + rh (1/6 + rh (1/24 + rh/120))),
// is evaluated in double: the bracket is 1/2 + O(rho) with error below
// 1.01 u/2 (the last addition dominates, the coefficients' own rounding is
// below u/4 of each term), rh^2 and the product add 2u, so q has relative
// error < 3.01 u and |q| <= rho^2/2 (1 + rho) < 3.59e-9: error < 1.2e-24.
// The cross term rh rl is added, the omitted rl^2/2 and rl rh^2/2 are below
// 2^-84, and pl = rl + (rh rl + q) rounds twice by at most
// ulp(3.6e-9)/2 = 2^-81 each: p = rh + pl with |p - (rh + pl)| < 2.1e-24.
//
// Tables. 2^(i/64) = T1h + T1l, 2^(j/4096) = T2h + T2l, each to 2^-106
// relative. (Th, t) = two_prod(T1h, T2h) exact; Tl = t + (T1h T2l + T1l T2h)
// rounds three times below 2^-104 each, T1l T2l < 2^-105 is omitted: T =
// Th + Tl within 2^-101.5 relative, 1 <= Th < 2, |Tl| < 2^-50.6.
//
// Product. exp(x) 2^-K = T (1 + p) = Th + Th rh + Th pl + Tl + Tl rh + Tl pl.
// (a, b) = two_prod(Th, rh) and (hi, s) = fast_two_sum(Th, a) are exact
// (|a| < 2 rho < 1 <= Th); lo = ((s + Tl) + (b + Tl rh)) + Th pl: the last
// product and the last sum are at most 2^-26.9 in size and round by at most
// 2^-80 each, the others by at most 2^-104; the omitted Tl pl < 2^-79.2.
// Since hi >= 1 - rho, the relative error of hi + lo is below
// 2.1e-24 (p) + 2 2^-80 + 2^-79.2 + 2^-101 < 5.2e-24 < 2^-77.3; the bound
// used, 2^-76 (plus 2^-100 for the test itself), leaves room. An input
// error err_in changes exp by a factor within exp(+-err_in), i.e. a
// relative error <= err_in (1 + err_in) < 1.0001 err_in.
constexpr double exp_eps = 0x1p-76 + 0x1p-100;

template <bool with_lo>
inline bool exp_core(double xh, double xl, double err_in, double& out) {
    const double shifter = 0x1.8p52;
    const double kd = (xh * t::exp_inv_c + shifter) - shifter;
    const std::int64_t k = static_cast<std::int64_t>(kd);
    const int big_k = static_cast<int>(k >> 12);
    if (big_k < -1021) return false;
    const double a0 = xh - kd * t::exp_c_hi;
    DD r = two_sum(a0, -(kd * t::exp_c_mid));
    if (with_lo) {
        r = two_sum(r.hi, r.lo + (xl - kd * t::exp_c_lo));
    } else {
        r.lo = r.lo - kd * t::exp_c_lo;
    }
    const double rh = r.hi, rl = r.lo;
    const double q = (rh * rh) * (0.5 + rh * (0x1.5555555555555p-3 + rh * (0x1.5555555555555p-5 + rh * 0x1.1111111111111p-7)));
    const double pl = rl + (rh * rl + q);

    const t::DoubleDouble& t1 = t::exp_t1[(k >> 6) & 63];
    const t::DoubleDouble& t2 = t::exp_t2[k & 63];
    const DD tp = two_prod(t1.hi, t2.hi);
    const double th = tp.hi;
    const double tl = tp.lo + (t1.hi * t2.lo + t1.lo * t2.hi);

    const DD ab = two_prod(th, rh);
    const DD hs = fast_two_sum(th, ab.hi);
    const double lo = ((hs.lo + tl) + (ab.lo + tl * rh)) + th * pl;
    const double hi = hs.hi;
    const double err = hi * (with_lo ? exp_eps + 1.0001 * err_in : exp_eps);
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

// ---------------------------------------------------------------- log ----
//
// log(a) for a = ah + al (0 < ah normal, |al| <= 2^-52 ah), as h + l with an
// absolute error bound err for the rounding test (the caller adds the error
// of its own argument).
//
// Reduction. ah = 2^E' M, 1 <= M < 2; j = nearest integer to 256 (M - 1),
// 0 <= j <= 256, and r_j = 1/(1 + j/256) to 20 bits (r_0 = 1, r_256 = 1/2).
// With E = E' + [j >= 107] and Lj = -log r_j - [j >= 107] ln2 (tabulated
// to 2^-106 relative, Lj = 0 for j = 0 and 256),
//   log a = E ln2 + Lj + log1p(z),   z = M r_j - 1 + al 2^-E' r_j.
// M = Mh + Ml with Mh the leading 27 bits: Mh r_j (47 bits) and Ml r_j
// (46 bits) are exact, Mh r_j - 1 is exact (a multiple of 2^-47 below 2^-7),
// and two_sum joins the two exactly. The term of al rounds with error
// < 2^-105 (relative to a, so absolute in log). |M - (1 + j/256)| <= 2^-9
// and r_j is within 2^-20 relative of 1/(1 + j/256), so |z| <= Z = 2^-9 +
// 2^-19 < 0.001955 < 2^-8.99.
//
// log1p(z) = z - z^2/2 + z^3 P(z) + E2, P(z) = 1/3 - z/4 + ... + z^6/9, and
// |E2| <= Z^8 z^2 / 10 / (1 - Z) < 2^-75 z^2. With (sh, sl) = two_prod(zh,
// zh) exact, z^2/2 = sh/2 + (sl/2 + zh zl) + zl^2/2: the bracket rounds by
// < 2^-105 sh and zl^2/2 < 2^-107 sh. The cubic part c = (sh zh) P(zh) has
// relative error < 2^-50.4 (P: its last addition, < 2^-53.4, and the
// rounded coefficients; two products; zh for z: 3u), so its error is below
// 2^-50.4 |z|^3 / 3 (1 + Z) < 2^-60.9 sh. (uh, ul0) = fast_two_sum(zh,
// -sh/2) is exact (|zh| > sh/2); ul = ul0 + ((zl - lo2) + c) adds three
// roundings of at most u times terms below |c| + 2^-52 |z|: < 2^-63 sh +
// 2^-103 |z|. So log1p(z) = uh + ul within 2^-60.3 sh + 2^-103 |z|.
//
// Sum. E ln2hi is exact (|E| < 2^11, ln2hi of 42 bits); (th, tl) =
// fast_two_sum(E ln2hi, Ljh) is exact (|E ln2hi| >= ln2 > |Ljh| or E = 0);
// (h, l0) = two_sum(th, uh) exact; l = l0 + (tl + (E ln2lo + (Ljl + ul)))
// rounds four times, each below u (|E| 2^-43 + 2^-52 |h|), and ln2hi + ln2lo
// is within 2^-97 of ln2: together < |E| 2^-94 + 2^-103 |h|... The table
// entries' own errors are < 2^-107. When j is neither 0 nor 256 or E != 0,
// |h| >= 2^-10, so every absolute term below 2^-102 is below 2^-92 |h|; when
// j is 0 or 256 and E = 0, all those terms vanish and |z| < 2 |h|. Hence
//   err = 2^-60 sh + 2^-92 |h| + 2^-94 |E|
// bounds the error (and covers the 2^-100 |h| of the rounding test).
struct LogResult {
    double h;    // leading part of log(a)
    double l;    // trailing part
    double err;  // absolute error bound of h + l
};

template <bool with_lo>
inline LogResult log_core(double ah, double al, int e_shift) {
    const std::uint64_t b = bits_of(ah);
    int e = static_cast<int>(b >> 52) - 1023 + e_shift;
    const std::uint64_t mant = b & 0x000fffffffffffffULL;
    const int j = static_cast<int>((mant + (1ULL << 43)) >> 44);
    e += (j >= t::log_split) ? 1 : 0;
    const double m = double_of(mant | 0x3ff0000000000000ULL);
    const double mh = double_of((mant | 0x3ff0000000000000ULL) & ~((1ULL << 26) - 1));
    const double ml = m - mh;
    const double r = t::log_r[j];
    DD z = two_sum(mh * r - 1.0, ml * r);
    if (with_lo) {
        // al 2^-E' r_j; 2^-E' is exact for the arguments of atanh (E' <= 56).
        const int e_raw = static_cast<int>(b >> 52) - 1023;
        z = two_sum(z.hi, z.lo + (al * pow2i(-e_raw)) * r);
    }
    const double zh = z.hi, zl = z.lo;
    const DD s = two_prod(zh, zh);
    const double lo2 = s.lo * 0.5 + zh * zl;
    // P by Estrin's scheme (shorter dependency chains than Horner; the
    // last addition, of 1/3, still dominates its rounding error).
    const double z2 = zh * zh;
    const double p01 = 0x1.5555555555555p-2 + zh * -0.25;
    const double p23 = 0.2 + zh * -0x1.5555555555555p-3;
    const double p45 = 0x1.2492492492492p-3 + zh * -0.125;
    const double p = p01 + z2 * (p23 + z2 * (p45 + z2 * 0x1.c71c71c71c71cp-4));
    const double c = (s.hi * zh) * p;
    const DD u0 = fast_two_sum(zh, -(s.hi * 0.5));
    const double ul = u0.lo + ((zl - lo2) + c);

    const double ed = static_cast<double>(e);
    const t::DoubleDouble& lj = t::log_l[j];
    const DD tt = fast_two_sum(ed * t::ln2_hi, lj.hi);
    const DD hv = two_sum(tt.hi, u0.hi);
    const double l = hv.lo + (tt.lo + (ed * t::ln2_lo + (lj.lo + ul)));
    const double err = 0x1p-60 * s.hi + 0x1p-92 * fabs_(hv.hi) + 0x1p-94 * fabs_(ed);
    return {hv.hi, l, err};
}

// ------------------------------------------------------------ slow path --

// y (exact, or rounded toward zero with ternary value tern != 0) made
// round-to-odd, then rounded to the nearest double.
double odd_to_double(mpfr_t y, int tern) {
    if (tern != 0 && mpfr_regular_p(y) && mpfr_min_prec(y) < mpfr_get_prec(y)) {
        if (mpfr_sgn(y) > 0) {
            mpfr_nextabove(y);
        } else {
            mpfr_nextbelow(y);
        }
    }
    return mpfr_get_d(y, MPFR_RNDN);
}

constexpr mpfr_prec_t slow_bits = 64;

template <class F>
double slow1(double x, F f) {
    mpfr_t mx, my;
    mpfr_init2(mx, 53);
    mpfr_init2(my, slow_bits);
    mpfr_set_d(mx, x, MPFR_RNDN);
    const int tern = f(my, mx, MPFR_RNDZ);
    const double res = odd_to_double(my, tern);
    mpfr_clear(mx);
    mpfr_clear(my);
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    return res;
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

}  // namespace

// ------------------------------------------------------------ functions --

namespace detail {

bool exp_fast(double x, double& out) {
    const double ax = fabs_(x);
    if (!(ax < 709.79)) {
        if (x != x) {
            out = x + x;
        } else if (x > 0.0) {
            out = inf;
        } else if (x < -745.2) {
            out = 0.0;  // exp(x) < 2^-1075: rounds to +0
        } else {
            return false;  // subnormal results
        }
        return true;
    }
    // |x| <= 2^-54: exp(x) lies strictly within 2^-54 of 1, below the
    // midpoints 1 - 2^-54 and 1 + 2^-53.
    if (ax <= 0x1p-54) {
        out = 1.0;
        return true;
    }
    return exp_core<false>(x, 0.0, 0.0, out);
}

bool log_fast(double x, double& out) {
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

// pow(x, y) = exp(y log x). With log|x| = Lh + Ll within errL (log_core),
// (th, tl0) = two_prod(y, Lh) is exact and tl = tl0 + y Ll rounds by
// < 2^-105 |t|; so t = y log|x| is known within |y| errL + 2^-104 |t|,
// which enters exp_core as its input error. |y| < 2^70 keeps the products
// finite; larger |y| (with |x| != 1, so |log|x|| > 2^-54) gives |t| > 2^16,
// an overflow or underflow.
bool pow_fast(double x, double y, double& out) {
    const double ax = fabs_(x), ay = fabs_(y);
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
    double a = ax;
    int shift = 0;
    if (a < 0x1p-1022) {
        a = a * 0x1p52;
        shift = -52;
    }
    const LogResult lg = log_core<false>(a, 0.0, shift);
    const DD tp = two_prod(y, lg.h);
    const double th = tp.hi;
    const double tl = tp.lo + y * lg.l;
    const double at = fabs_(th);
    if (at < 0x1p-60) {
        out = sign;  // |t| < 2^-60 (+ its tiny error): exp(t) rounds to 1
        return true;
    }
    if (th > 709.79) {
        out = sign * inf;
        return true;
    }
    if (th < -745.2) {
        out = sign * 0.0;
        return true;
    }
    const double err_t = ay * lg.err + 0x1p-104 * at;
    double r;
    if (!exp_core<true>(th, tl, err_t, r)) return false;
    out = sign * r;
    return true;
}

// atanh(x) = sign(x) log1p(w) / 2, w = 2a / (1 - a), a = |x|.
// For a <= 2^-27, atanh(x) = x (1 + x^2/3 + ...) lies within 2^-55.5 |x| of x,
// below half an ulp: the result is x. Otherwise (dh, dl) = two_sum(1, -a)
// is 1 - a exactly; q1 = RN(2a / dh), the remainder (2a - q1 dh) - q1 dl is
// formed with two_prod (2a - ph is exact by Sterbenz) with error
// < 2^-103 |2a|, and q2 = rem / dh: w = q1 + q2 within 2^-102 |w|.
// (vh, vl0) = two_sum(1, q1) exact, vl = vl0 + q2 rounds by < 2^-104 vh:
// v = 1 + w within 2^-101.6 relative, an absolute error 2^-101.6 in log v,
// which adds to log_core's bound; halving is exact (the result is above
// 2^-28).
bool atanh_fast(double x, double& out) {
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
    const DD d = two_sum(1.0, -a);
    const double n = 2.0 * a;
    const double q1 = n / d.hi;
    const DD p = two_prod(q1, d.hi);
    const double rem = ((n - p.hi) - p.lo) - q1 * d.lo;
    const double q2 = rem / d.hi;
    const DD v0 = two_sum(1.0, q1);
    const double vl = v0.lo + q2;
    const LogResult lg = log_core<true>(v0.hi, vl, 0);
    const double err = lg.err + 0x1p-101 * (1.0 + lg.err);
    double r;
    if (!settle(0.5 * lg.h, 0.5 * lg.l, 0.5 * err, r)) return false;
    out = (x < 0.0) ? -r : r;
    return true;
}

double exp_slow(double x) { return slow1(x, mpfr_exp); }
double log_slow(double x) { return slow1(x, mpfr_log); }
double atanh_slow(double x) { return slow1(x, mpfr_atanh); }

double pow_slow(double x, double y) {
    mpfr_t mx, my, mz;
    mpfr_init2(mx, 53);
    mpfr_init2(my, 53);
    mpfr_init2(mz, slow_bits);
    mpfr_set_d(mx, x, MPFR_RNDN);
    mpfr_set_d(my, y, MPFR_RNDN);
    const int tern = mpfr_pow(mz, mx, my, MPFR_RNDZ);
    const double res = odd_to_double(mz, tern);
    mpfr_clear(mx);
    mpfr_clear(my);
    mpfr_clear(mz);
    mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    return res;
}

}  // namespace detail

double exp(double x) {
    double r;
    if (detail::exp_fast(x, r)) return r;
    return detail::exp_slow(x);
}

double log(double x) {
    double r;
    if (detail::log_fast(x, r)) return r;
    return detail::log_slow(x);
}

double pow(double x, double y) {
    double r;
    if (detail::pow_fast(x, y, r)) return r;
    return detail::pow_slow(x, y);
}

double atanh(double x) {
    double r;
    if (detail::atanh_fast(x, r)) return r;
    return detail::atanh_slow(x);
}

}  // namespace bbn::cr
