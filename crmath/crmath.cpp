// The slow paths of the correctly rounded exp, log, pow and atanh (see
// crmath.hpp; the fast paths and their error analysis are in
// crmath/crmath_fast.hpp), in the multi-limb arithmetic of
// crmath/mp_arith.hpp, whose error model the analysis below uses: u =
// 2^(1 - 64 n) at n limbs, each product, division by an integer and
// conversion of a ratio of integers within (1 + 2^-64) u relative, each sum
// within u |a + b| + 2^-64 u max(|a|, |b|).
//
// Ziv's loop. Each function is evaluated at n = 2, 4, 8, 16, 24 limbs (128
// to 1536 bits) with a proven bound 2^-c on its relative error;
// round_approx then decides whether the interval the bound allows holds a
// rounding boundary. exp, log and atanh of a double are transcendental
// except at the trivial arguments (exp(0), log(1), atanh(0), answered
// before the loop), so they are never a midpoint and some precision settles
// them. The first level (2^-111 to 2^-123) settles nearly every input the
// fast path (2^-74 or so) declines; the known worst cases of exp and log,
// about 2^-120 from a midpoint, are settled by the second (2^-240). pow has exact results and exact midpoints: pow_exact finds every
// one by integer arithmetic before the loop, so the loop only meets
// transcendental or irrational values. Were a value still undecided at 1536
// bits, the rounding of the approximation itself is returned (never seen;
// the call never fails).
//
// Everything is local to the call: no table is written, no memory is
// allocated, so the functions are safe to call from any number of threads.
#include "crmath/crmath.hpp"

#include <bit>
#include <cmath>

#include "crmath/crmath_slow.hpp"

namespace bbn::cr::detail {

namespace slow {

// ln2 truncated to 26 limbs (ln2 = 0.b17217f7... in hexadecimal).
const std::uint64_t ln2_limbs[mp::max_limbs + 1] = {
    0xb17217f7d1cf79abULL, 0xc9e3b39803f2f6afULL, 0x40f343267298b62dULL,
    0x8a0d175b8baafa2bULL, 0xe7b876206debac98ULL, 0x559552fb4afa1b10ULL,
    0xed2eae35c1382144ULL, 0x27573b291169b825ULL, 0x3e96ca16224ae8c5ULL,
    0x1acbda11317c387eULL, 0xb9ea9bc3b136603bULL, 0x256fa0ec7657f74bULL,
    0x72ce87b19d6548caULL, 0xf5dfa6bd38303248ULL, 0x655fa1872f20e3a2ULL,
    0xda2d97c50f3fd5c6ULL, 0x07f4ca11fb5bfb90ULL, 0x610d30f88fe551a2ULL,
    0xee569d6dfc1efa15ULL, 0x7d2e23de1400b396ULL, 0x17460775db8990e5ULL,
    0xc943e732b479cd33ULL, 0xcccc4e659393514cULL, 0x4c1a1e0bd1d6095dULL,
    0x25669b333564a337ULL, 0x6a9c7f8a5e148e82ULL,
};

namespace {

using mp::Num;
using mp::u128;
using mp::u64;

// ln2 at n limbs: the table truncated, relative error < u.
void ln2_num(Num& r, int n) {
    r.zero = false;
    r.neg = false;
    r.ex = 0;
    for (int i = 0; i < n; ++i) r.m[i] = ln2_limbs[i];
}

// A positive double a = M 2^e, M the integer significand (53 bits for a
// normal number, fewer for a subnormal one).
void decompose(double a, u64& m, std::int64_t& e) {
    const u64 b = bits_of(a) & 0x7fffffffffffffffULL;
    const int be = static_cast<int>(b >> 52);
    m = b & 0x000fffffffffffffULL;
    if (be != 0) m |= 1ULL << 52;
    e = (be == 0 ? 1 : be) - 1075;
}

// a = m 2^e with m odd, for a finite a != 0.
void odd_part(double a, u64& m, std::int64_t& e) {
    decompose(a, m, e);
    const int tz = __builtin_ctzll(m);
    m >>= tz;
    e += tz;
}

// ---------------------------------------------------------------- exp ----
//
// y = exp(t) for an exactly known t with |t| <= 746; returns c such that
// |y - exp(t)| <= 2^-c exp(t).
//
// Reduction. k = nearest integer to RN(RN(t) / ln2) (|k| <= 1077), and r = t
// - k ln2, computed at n + 1 limbs: ln2 within 2^-64 u (relative, the table
// truncated at n + 1 limbs), k ln2 by mul_u64 within 2 (2^-64 u) 748, and the
// difference within 2^-64 u (0.35 + 748): together below 2^10.6 2^-64 u <
// 2^-53 u. The double estimates of t and t / ln2 are off by far less than
// 10^-12 in k, so |r| <= ln2/2 + 10^-12 < 2^-1.5. Keeping n limbs of r adds
// u |r| < 0.36 u: |r~ - r| <= 0.36 u (absolute). For k = 0, r = t exactly.
// The error of r changes exp by a factor within exp(+-0.36 u): 0.37 u.
//
// Series. r' = r 2^-s (exact), s = 4 n + 4, |r'| < 2^-(s + 1.5); E =
// sum_{j <= T} r'^j / j!, T the least with (s + 1.5) (T + 1) + lg (T + 1)! >=
// 64 n, so the remainder is below 2^-64 n / (1 - |r'|) < 0.51 u. Horner's
// scheme h_{T+1} = 1, h_i = 1 + (r' h_{i+1}) / i: each step multiplies the
// error of h_{i+1} by |r'| / i < 2^-17.5 and adds the product's and the
// quotient's rounding (< 2.02 u |r' h_{i+1} / i| < 2^-16 u) and the sum's
// (< u (1 + 2^-17) + 2^-64 u), so the error of E stays below 1.002 u, and
// with the remainder 1.52 u absolute, 1.53 u relative to exp(r') > 1 -
// 2^-17.
//
// Squarings. E^(2^s) = exp(r): a square of a value within e (relative) is
// within 2 e + e^2 + u (1 + e)^2 <= (2 + 2^-100) e + 1.0001 u while e <=
// 2^-100 (true for n >= 2: below), so after s squarings the error is below
// 2^s (1 + 2^-90) (1.53 u + 1.0001 u) < 2^(s + 1.35) u. With the 0.37 u of
// r and the cross terms, below 2^(s + 1.4) u = 2^(s + 2.4 - 64 n): c = 64 n
// - s - 3 (for n = 2, 2^-113; n = 4, 2^-233). The scaling by 2^k is exact.
int exp_core(const Num& t, int n, Num& y) {
    const double kd = std::nearbyint(mp::approx(t) * 1.4426950408889634);
    const std::int64_t k = static_cast<std::int64_t>(kd);
    Num r;
    if (k == 0) {
        r = t;
    } else {
        const int n1 = n + 1;
        Num tt = t;
        tt.m[n] = 0;
        Num l2, kl;
        ln2_num(l2, n1);
        mp::mul_u64(kl, l2, static_cast<u64>(k < 0 ? -k : k), k < 0, n1);
        mp::sub(r, tt, kl, n1);  // its first n limbs are used below
    }
    const int s = 4 * n + 4;
    Num rs;
    mp::scale(rs, r, -s, n);
    // Terms while the next one, below 2^(-(s + 1.5)(i + 1)) / (i + 1)!, may
    // exceed 2^(-64 n). floor(log2) in integers stands for log2: it is a
    // lower bound, so at least as many terms are kept as the exact logarithm
    // would keep, and the count is the same on every machine.
    const auto floor_log2 = [](int m) { return static_cast<int>(std::bit_width(static_cast<unsigned>(m))) - 1; };
    int terms = 1;
    int lg_fact = 0;
    while ((s + 1.5) * (terms + 1) + (lg_fact + floor_log2(terms + 1)) < 64.0 * n) {
        ++terms;
        lg_fact += floor_log2(terms);
    }
    Num one, h, v;
    mp::set_u64(one, 1, 0, false, n);
    h = one;
    for (int i = terms; i >= 1; --i) {
        mp::mul(v, rs, h, n);
        if (i > 1) mp::div_u64(v, v, static_cast<u64>(i), n);
        mp::add(h, one, v, n);
    }
    for (int i = 0; i < s; ++i) mp::mul(h, h, h, n);
    if (!h.zero) h.ex += k;
    y = h;
    return 64 * n - s - 3;
}

// ---------------------------------------------------------------- log ----
//
// S(w) = sum_{i >= 0} w^i / (2i + 1) for 0 <= w < 2^-5 (w = t^2, atanh(t) =
// t S(t^2)), within 1.33 u (relative; S >= 1), counting an error of w of up
// to 3.03 u (relative).
//
// T + 1 = ceil((64 n + 1) / (-w.ex)) terms (w < 2^w.ex <= 2^-5): the
// remainder is below w^(T+1) / ((2T + 3)(1 - w)) < 2^(-64 n - 1) = u / 4.
// Horner's scheme h_T = c_T, h_i = c_i + w h_{i+1}, c_i = RN(1 / (2i + 1))
// (c_0 = 1 exact): with |w| < 0.0295 and |h_{i+1}| <= 1.04 / (2i + 3), a
// step adds, to |w| times the error of h_{i+1}, the error of w times
// h_{i+1} (< 0.031 u), the product's rounding (< 0.011 u), the coefficient's
// (< 0.34 u for i >= 1, 0 for i = 0) and the sum's (< 0.35 u for i >= 1,
// 1.012 u for i = 0). So the errors of h_i, i >= 1, stay below 0.73 u / (1 -
// 0.0295) < 0.76 u, and that of h_0 = S below 0.0295 (0.76 u) + 1.06 u <
// 1.09 u; with the remainder, 1.34 u.
void series_s(Num& out, const Num& w, int n) {
    mp::set_u64(out, 1, 0, false, n);
    if (w.zero) return;
    const std::int64_t we = -w.ex;  // >= 5
    const std::int64_t terms = (64 * n + 1 + we - 1) / we;  // T + 1
    const std::int64_t top = terms - 1;
    if (top == 0) return;
    Num h, v, c;
    mp::ratio_u64(h, 1, static_cast<u64>(2 * top + 1), false, n);
    for (std::int64_t i = top - 1; i >= 0; --i) {
        mp::mul(v, w, h, n);
        if (i == 0) {
            mp::set_u64(c, 1, 0, false, n);
        } else {
            mp::ratio_u64(c, 1, static_cast<u64>(2 * i + 1), false, n);
        }
        mp::add(h, c, v, n);
    }
    out = h;
}

// L = log(M 2^e) for an integer 0 < M < 2^58 with M 2^e != 1; returns c
// with |L - log(M 2^e)| <= 2^-c |log(M 2^e)|.
//
// Reduction. With b the bit length of M, m' = M / 2^g in [sqrt(1/2),
// sqrt(2)) for g = b - 1 or b (decided exactly on M^2), and E = e + g:
// log(M 2^e) = E ln2 + 2 atanh(t), t = (M - 2^g) / (M + 2^g), both integers
// below 2^59, |t| <= (sqrt2 - 1)/(sqrt2 + 1) < 0.1716. t is the ratio of
// integers (1.01 u), w = t^2 within 3.03 u, S(w) within 1.34 u (above), so
// A = 2 t S(w) (the doubling exact) is within 3.4 u of 2 atanh(t) = log m'
// (relative), and |A| <= ln2 / 2.
// Sum. For E = 0 the result is A. Otherwise K = |E| ln2 (table and
// mul_u64: 2.01 u) and L = K + A (u |L| + 2^-64 u |K|). As |K| >= ln2 >= 2
// |A|, |L| >= |K| / 2 and |L| >= |A|, so the error is below (2 (2.01) + 3.4
// + 1 + 2^-63) u |L| < 8.5 u |L| < 2^(5 - 64 n) |L|: c = 64 n - 5.
int log_core(u64 m, std::int64_t e, int n, Num& out) {
    const int b = 64 - mp::clz64(m);
    int g = b - 1;
    if (static_cast<u128>(m) * m >= (static_cast<u128>(1) << (2 * g + 1))) g = b;
    const std::int64_t big_e = e + g;
    const u64 pg = 1ULL << g;
    Num a;
    if (m == pg) {
        mp::set_u64(a, 0, 0, false, n);
    } else {
        const bool neg = m < pg;
        Num t, w, s;
        mp::ratio_u64(t, neg ? pg - m : m - pg, m + pg, neg, n);
        mp::mul(w, t, t, n);
        series_s(s, w, n);
        mp::mul(a, t, s, n);
        if (!a.zero) a.ex += 1;
    }
    if (big_e == 0) {
        out = a;
    } else {
        Num l2, k;
        ln2_num(l2, n);
        mp::mul_u64(k, l2, static_cast<u64>(big_e < 0 ? -big_e : big_e), big_e < 0, n);
        mp::add(out, k, a, n);
    }
    return 64 * n - 5;
}

// An approximation with relative error bound 2^-c as an Approx: |v - y| <=
// 2^-c |y| and |y| <= |v| / (1 - 2^-c) < 2^v.ex (1 + 2^(1-c)) give |v - y|
// <= 2^(v.ex - c + 1).
Approx with_bound(const Num& v, int n, int c) {
    Approx a;
    a.v = v;
    a.n = n;
    a.err_pos = 64 * n - c + 1;
    a.exact = false;
    return a;
}

// Bits of the mantissa of a (n limbs), numbered from its least significant
// bit 0 to 64 n - 1.
bool bit_at(const Num& a, int n, int k) { return (a.m[n - 1 - k / 64] >> (k % 64)) & 1; }

// The cnt <= 63 bits from bit lo up (bits beyond the mantissa read as 0).
u64 bits_from(const Num& a, int n, int lo, int cnt) {
    u64 v = 0;
    for (int i = cnt - 1; i >= 0; --i) {
        const int k = lo + i;
        v = (v << 1) | ((k < 64 * n && bit_at(a, n, k)) ? 1 : 0);
    }
    return v;
}

// Whether the bits lo..hi (inclusive, within the mantissa) are all ones
// (want = true) or all zeros (want = false).
bool all_bits(const Num& a, int n, int lo, int hi, bool want) {
    for (int k = lo; k <= hi;) {
        const int limb = n - 1 - k / 64;
        const int b0 = k % 64;
        const int b1 = (hi / 64 == k / 64) ? hi % 64 : 63;
        const u64 mask = (b1 - b0 == 63) ? ~0ULL : (((1ULL << (b1 - b0 + 1)) - 1) << b0);
        const u64 got = a.m[limb] & mask;
        if (want ? got != mask : got != 0) return false;
        k += b1 - b0 + 1;
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------ rounding ----
//
// The result v = 0.M 2^ey, M of p = 64 n bits. Its ulp as a double is
// 2^(ey - d), d = min(53, ey + 1074) bits of M above the rounding position (fewer
// than 53 for a subnormal result). Bit r = p - d - 1 of M is the round bit
// H, the bits above it are Q, those below it the tail T' < 2^r (in units of
// the last bit of M); the error bound is 2^j units, j = err_pos. The exact
// value lies within [v - 2^j, v + 2^j]; the nearest midpoints are (Q + 1/2)
// ulp, and (Q - 1/4 or - 1/2) ulp below and (Q + 3/2) ulp above, which no
// error below ulp / 4 reaches. So:
//   H = 0: v lies below the midpoint by 2^r - T' units; the interval stays
//     below it when T' + 2^j < 2^r, which holds when bits j..r-1 of M are
//     not all ones; the result is Q ulp.
//   H = 1: v lies above the midpoint by T'; the interval stays above it when
//     T' > 2^j, which holds when some bit in j+1..r-1 is set; the result is
//     (Q + 1) ulp.
// (Q + H) 2^(ey - d) is then exact as a double (Q + H <= 2^53, ey - d >=
// -1074), or overflows to infinity exactly when the exact value rounds past
// the largest double. An exact v is rounded to nearest, ties to even. For ey
// <= -1076, |v| < 2^-1076 and the result is a zero; for ey > 1100 an
// infinity.
bool round_approx(const Approx& a, double& out) {
    const Num& v = a.v;
    const double sign = v.neg ? -1.0 : 1.0;
    if (v.zero) {
        out = sign * 0.0;
        return true;
    }
    const int n = a.n;
    const int p = 64 * n;
    if (v.ex > 1100) {
        out = sign * inf;
        return true;
    }
    if (v.ex <= -1076) {
        out = sign * 0.0;
        return true;
    }
    const int ey = static_cast<int>(v.ex);
    const int d = ey + 1074 < 53 ? ey + 1074 : 53;  // >= -1
    const int r = p - d - 1;
    const u64 q = d > 0 ? bits_from(v, n, r + 1, d) : 0;
    const bool h = r < p && bit_at(v, n, r);
    u64 inc;
    if (a.exact) {
        const bool sticky = r > 0 && !all_bits(v, n, 0, r - 1, false);
        inc = (h && !sticky) ? (q & 1) : (h ? 1 : 0);
    } else {
        const int j = a.err_pos < 0 ? 0 : a.err_pos;
        if (j + 1 > r - 1) return false;
        if (!h) {
            if (all_bits(v, n, j, r - 1, true)) return false;
            inc = 0;
        } else {
            if (all_bits(v, n, j + 1, r - 1, false)) return false;
            inc = 1;
        }
    }
    out = sign * std::ldexp(static_cast<double>(q + inc), ey - d);
    return true;
}

// --------------------------------------------------------- evaluations ----

Approx exp_approx(double x, int n) {
    Num t, y;
    mp::set_double(t, x, n);
    const int c = exp_core(t, n, y);
    return with_bound(y, n, c);
}

Approx log_approx(double x, int n) {
    u64 m;
    std::int64_t e;
    decompose(x, m, e);
    Num l;
    const int c = log_core(m, e, n, l);
    return with_bound(l, n, c);
}

// atanh(x), a = |x|, the sign restored at the end (atanh is odd).
// a <= 0.171: atanh(a) = a S(a^2), a exact, a^2 < 2^-5 within u, so S
// within 1.34 u and the product within 3.4 u < 2^(3 - 64 n): c = 64 n - 5
// (as for log, with room to spare).
// a > 0.171: atanh(a) = (log(1 + a) - log(1 - a)) / 2. With a = ma 2^ea (ma
// the 53-bit significand, -55 <= ea <= -53), 1 + a = (2^-ea + ma) 2^ea and 1
// - a = (2^-ea - ma) 2^ea are exact with integers below 2^56, so log_core
// gives each within 8.5 u. The two logarithms have opposite signs, so their
// difference is the sum of their magnitudes: the error is below 8.5 u (|A1|
// + |A2|) + u |A1 - A2| + 2^-64 u max = 9.6 u |A1 - A2| < 2^(4.3 - 64 n)
// relative: c = 64 n - 6. Halving is exact.
Approx atanh_approx(double x, int n) {
    const double a = fabs_(x);
    Num res;
    int c;
    if (a <= 0.171) {
        Num an, w, s;
        mp::set_double(an, a, n);
        mp::mul(w, an, an, n);
        series_s(s, w, n);
        mp::mul(res, an, s, n);
        c = 64 * n - 5;
    } else {
        u64 ma;
        std::int64_t ea;
        decompose(a, ma, ea);
        const u64 unit = 1ULL << (-ea);
        Num l1, l2;
        log_core(unit + ma, ea, n, l1);
        log_core(unit - ma, ea, n, l2);
        mp::sub(res, l1, l2, n);
        res.ex -= 1;
        c = 64 * n - 6;
    }
    res.neg = x < 0.0;
    return with_bound(res, n, c);
}

// pow(x, y) = +-exp(t), t = y log|x|. L = log|x| within 2^(5 - 64 n)
// (log_core), t = RN(y L) within 2^(5 - 64 n) + 1.01 u < 2^(6 - 64 n)
// relative. Where pow_range returns 0, |t| < 745.2 + 10^-9, so the error of
// t, at most 2^(15.6 - 64 n) absolute, changes exp by a factor within
// 2^(15.62 - 64 n); exp_core adds 2^-ce (relative). Together below
// 2^(1 - min(ce, 64 n - 16)): c = min(ce, 64 n - 16) - 1 (for n = 2,
// 2^-111).
Approx pow_approx(double x, double y, int n) {
    u64 m;
    std::int64_t e;
    decompose(fabs_(x), m, e);
    Num l, yn, t, r;
    log_core(m, e, n, l);
    mp::set_double(yn, y, n);
    mp::mul(t, yn, l, n);
    const int ce = exp_core(t, n, r);
    const int lim = 64 * n - 16;
    r.neg = x < 0.0 && integer_kind(y) == 2;
    return with_bound(r, n, (ce < lim ? ce : lim) - 1);
}

// t = y log|x| estimated with the fast path's logarithm (h + l within err,
// err < 2^-59 |h|) and one product: its relative error is below 2^-51, i.e.
// below 10^-12 at |t| <= 746, and any larger |t| only grows. exp(t) rounds to
// infinity from t >= log(2^1024 - 2^970) = 709.7827..., and to zero up to t
// <= log(2^-1075) = -745.1332...; the estimate decides only with a margin of
// 0.007 around them.
int pow_range(double x, double y) {
    double a = fabs_(x);
    int shift = 0;
    if (a < 0x1p-1022) {
        a = a * 0x1p52;
        shift = -52;
    }
    const LogResult lg = detail::log_core<false>(a, 0.0, shift);
    const double t = y * (lg.h + lg.l);
    if (t > 709.79) return 1;
    if (t < -745.14) return -1;
    return 0;
}

namespace {

// floor(sqrt(v)) for v <= 2^53 (the double square root, corrected).
u64 isqrt(u64 v) {
    u64 s = static_cast<u64>(std::sqrt(static_cast<double>(v)));
    while (s * s > v) --s;
    while ((s + 1) * (s + 1) <= v) ++s;
    return s;
}

// r^k when it has at most 54 bits (r >= 3, k >= 1), else 0.
u64 small_power(u64 r, std::int64_t k) {
    u128 p = 1;
    for (std::int64_t i = 0; i < k; ++i) {
        p *= r;
        if (p >= (static_cast<u128>(1) << 54)) return 0;
    }
    return static_cast<u64>(p);
}

}  // namespace

// Exact results and midpoints of pow. Write |x| = M 2^e with M odd, and y =
// Y 2^-k with Y odd (k <= 0 for an integer y). A double or a midpoint
// between two is a dyadic number whose odd part has at most 54 bits.
//   y an integer (k <= 0, N = Y 2^-k): |x|^N = M^N 2^(e N). For M = 1 a power
//     of two, exact. For M >= 3: with N < 0, 1/M^|N| is not dyadic; with
//     N > 0 the odd part M^N must have at most 54 bits (so N <= 34).
//   y not an integer (k >= 1): |x|^y = M^(Y/2^k) 2^(e Y / 2^k) is rational
//     only when 2^(e Y / 2^k) is, i.e. 2^k divides e (Y odd), and M^(1/2^k)
//     is an integer R (else it is irrational); then |x|^y = R^Y 2^(f Y),
//     f = e / 2^k, dyadic only for R = 1 or Y > 0, and of at most 54 bits
//     only for R^Y < 2^54. M < 2^53 and R >= 3 need k <= 5; M = 1 with e !=
//     0 needs 2^k <= |e| <= 1074, k <= 10.
// Powers of two far outside the range (|exponent| > 4000) are left to
// pow_range, which settles them. Every other pow(x, y) is irrational or a
// dyadic number of more than 54 bits, so never a rounding boundary.
bool pow_exact(double x, double y, Approx& out) {
    u64 m;
    std::int64_t e;
    odd_part(fabs_(x), m, e);
    u64 ym;
    std::int64_t ye;
    odd_part(fabs_(y), ym, ye);
    const bool yneg = y < 0.0;
    u64 odd = 0;       // odd part of the result
    __int128 p2 = 0;   // its power of two
    if (ye >= 0) {
        // |y| >= 2^62: x^y is not exact within reach (M = 1: |e N| > 4000).
        if (ye + (64 - mp::clz64(ym)) > 62) return false;
        const std::int64_t big_n = static_cast<std::int64_t>(ym << ye);
        if (m == 1) {
            odd = 1;
            p2 = static_cast<__int128>(e) * big_n * (yneg ? -1 : 1);
        } else {
            if (yneg) return false;
            odd = small_power(m, big_n);
            if (odd == 0) return false;
            p2 = static_cast<__int128>(e) * big_n;
        }
    } else {
        const std::int64_t k = -ye;
        if (m == 1) {
            if (k > 10) return false;
            if ((e & ((std::int64_t{1} << k) - 1)) != 0) return false;
            odd = 1;
            p2 = static_cast<__int128>(e >> k) * static_cast<std::int64_t>(ym) * (yneg ? -1 : 1);
        } else {
            if (k > 5 || yneg) return false;
            if ((e & ((std::int64_t{1} << k) - 1)) != 0) return false;
            u64 root = m;
            for (std::int64_t i = 0; i < k; ++i) {
                const u64 s = isqrt(root);
                if (s * s != root) return false;
                root = s;
            }
            odd = small_power(root, static_cast<std::int64_t>(ym));
            if (odd == 0) return false;
            p2 = static_cast<__int128>(e >> k) * static_cast<std::int64_t>(ym);
        }
    }
    if (p2 > 4000 || p2 < -4000) return false;
    out.n = 1;
    out.exact = true;
    out.err_pos = 0;
    mp::set_u64(out.v, odd, static_cast<std::int64_t>(p2), false, 1);
    out.v.neg = x < 0.0 && integer_kind(y) == 2;
    return true;
}

namespace {

// Ziv's loop over the levels for an evaluation f(n).
template <class F>
double ziv(F f) {
    Approx a;
    double out = 0.0;
    for (int n : levels) {
        a = f(n);
        if (round_approx(a, out)) return out;
    }
    a.exact = true;  // undecided at the last level: the approximation's own rounding
    round_approx(a, out);
    return out;
}

}  // namespace

}  // namespace slow

// ------------------------------------------------------------ slow path --
//
// The special values are answered as by the fast paths (C's Annex F); the
// rest goes through Ziv's loop. exp(x) for |x| <= 2^-54 is 1: exp(x) lies
// strictly within 2^-54 (1 - 2^-54) of 1, inside (1 - 2^-54, 1 + 2^-53), the
// interval that rounds to 1. exp(x) for x > 709.79 exceeds 2^1024 and for x
// < -745.2 lies below 2^-1075 (log 2^-1075 = -745.133...), so rounds to 0.

double exp_slow(double x) {
    BBN_CR_COUNT(slow, 0);
    if (x != x) return x + x;
    if (x > 709.79) return inf;
    if (x < -745.2) return 0.0;
    if (fabs_(x) <= 0x1p-54) return 1.0;
    return slow::ziv([x](int n) { return slow::exp_approx(x, n); });
}

double log_slow(double x) {
    BBN_CR_COUNT(slow, 1);
    if (!(x > 0.0) || x == inf) {
        if (x == 0.0) return -inf;
        if (x == inf) return inf;
        return nan;  // negative or NaN
    }
    if (x == 1.0) return 0.0;
    return slow::ziv([x](int n) { return slow::log_approx(x, n); });
}

double atanh_slow(double x) {
    BBN_CR_COUNT(slow, 3);
    const double a = fabs_(x);
    if (!(a < 1.0)) return a == 1.0 ? x * inf : nan;
    if (a == 0.0) return x;
    return slow::ziv([x](int n) { return slow::atanh_approx(x, n); });
}

double pow_slow(double x, double y) {
    BBN_CR_COUNT(slow, 2);
    const double ax = fabs_(x), ay = fabs_(y);
    if (y == 0.0 || x == 1.0) return 1.0;
    if (x != x || y != y) return x + y;
    const int kind = (ay == inf) ? 1 : integer_kind(y);
    const bool neg = bits_of(x) >> 63;
    const double sign = (neg && kind == 2) ? -1.0 : 1.0;
    if (ay == inf) {
        if (ax == 1.0) return 1.0;
        return ((ax < 1.0) == (y < 0.0)) ? inf : 0.0;
    }
    if (x == 0.0 || ax == inf) {
        const bool big = (x == 0.0) == (y < 0.0);
        return sign * (big ? inf : 0.0);
    }
    if (neg && kind == 0) return nan;
    if (ax == 1.0) return sign;
    slow::Approx ex;
    if (slow::pow_exact(x, y, ex)) {
        double out;
        slow::round_approx(ex, out);
        return out;
    }
    const int range = slow::pow_range(x, y);
    if (range != 0) return sign * (range > 0 ? inf : 0.0);
    return slow::ziv([x, y](int n) { return slow::pow_approx(x, y, n); });
}

}  // namespace bbn::cr::detail

#if defined(BBN_CRMATH_COUNT)
namespace bbn::cr {
// The counters of the benchmark build (see crmath.hpp).
CallCounts& call_counts() {
    static CallCounts counts{};
    return counts;
}
}  // namespace bbn::cr
#endif
