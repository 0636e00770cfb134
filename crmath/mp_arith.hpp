// Multi-limb binary floating-point arithmetic for the slow paths of the
// correctly rounded functions (crmath/crmath.cpp): a number is a sign, a
// binary exponent and a mantissa of n 64-bit limbs, n chosen per call (at
// most max_limbs). Every operation works on local values only (no state, no
// heap), truncates its exact result toward zero and so has a known error:
//
// Error model. A non-zero number is +-0.M 2^ex with 0.M in [1/2, 1), M of
// 64 n bits; dropping the bits below the last limb changes it by less than
// 2^(ex - 64 n) < u |value|, u = 2^(1 - 64 n). So, for exact operands a, b
// and an integer 0 < c < 2^64,
//   mul(a, b)      = a b (1 + d),          |d| < u;
//   mul_u64(a, c)  = a c (1 + d),          |d| < u;
//   div_u64(a, c)  = (a / c) (1 + d),      |d| < (1 + 2^-64) u;
//   ratio_u64(N, D) = (N / D) (1 + d),     |d| < (1 + 2^-64) u;
//   add(a, b)      = a + b + e,  |e| < u |a + b| + 2^-64 u max(|a|, |b|)
// (the smaller operand is aligned into one guard limb, whose truncation is
// the second term; sub is add of -b). set_u64 and set_double are exact, as
// is a change of exponent (scale). Keeping the first n' < n limbs of a value
// (truncate) adds a relative error < 2^(1 - 64 n').
#pragma once

#include <cstdint>
#include <cstring>

// GCC cannot see that n >= 1 limbs are always written before
// normalise_into reads them, and warns after inlining.
#pragma GCC diagnostic push
#if defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#else
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace bbn::cr::mp {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// The largest working precision of the slow paths, plus one guard limb for
// their argument reductions.
constexpr int max_limbs = 25;

struct Num {
    std::int64_t ex;   // binary exponent: |value| = 0.M 2^ex (0.M in [1/2, 1))
    bool neg;          // sign: true for a negative value
    bool zero;         // true for the value 0 (ex, neg and m are then unused)
    u64 m[max_limbs];  // mantissa M, m[0] the most significant limb, top bit set
};

// Number of leading zero bits of a non-zero limb.
inline int clz64(u64 v) { return __builtin_clzll(v); }

// r = the value 0.w 2^ex of the len limbs w (most significant first),
// normalised and truncated (or padded with zero limbs) to n limbs. w is
// overwritten.
inline void normalise_into(Num& r, u64* w, int len, std::int64_t ex, bool neg, int n) {
    int first = 0;
    while (first < len && w[first] == 0) ++first;
    if (first == len) {
        r.zero = true;
        r.neg = false;
        r.ex = 0;
        for (int i = 0; i < n; ++i) r.m[i] = 0;
        return;
    }
    const int sh = clz64(w[first]);
    const int avail = len - first;
    for (int i = 0; i < n; ++i) {
        const u64 hi = (i < avail) ? w[first + i] : 0;
        const u64 lo = (i + 1 < avail) ? w[first + i + 1] : 0;
        r.m[i] = sh == 0 ? hi : (hi << sh) | (lo >> (64 - sh));
    }
    r.zero = false;
    r.neg = neg;
    r.ex = ex - 64 * static_cast<std::int64_t>(first) - sh;
}

// r = v 2^e (exact; v = 0 gives 0).
inline void set_u64(Num& r, u64 v, std::int64_t e, bool neg, int n) {
    u64 w[1] = {v};
    normalise_into(r, w, 1, e + 64, neg, n);
}

// r = x for a finite double x (exact).
inline void set_double(Num& r, double x, int n) {
    u64 b;
    std::memcpy(&b, &x, sizeof b);
    const bool neg = (b >> 63) != 0;
    const int be = static_cast<int>((b >> 52) & 0x7ff);
    u64 mant = b & 0x000fffffffffffffULL;
    if (be != 0) mant |= 1ULL << 52;
    const int e = (be == 0 ? 1 : be) - 1075;
    set_u64(r, mant, e, neg, n);
}

// r = a 2^k (exact).
inline void scale(Num& r, const Num& a, std::int64_t k, int n) {
    r = a;
    (void)n;
    if (!r.zero) r.ex += k;
}

// r = the first n limbs of a (a at n or more limbs).
inline void truncate(Num& r, const Num& a, int n) {
    if (&r != &a) r = a;
    (void)n;
}

// r = a b, truncated.
inline void mul(Num& r, const Num& a, const Num& b, int n) {
    if (a.zero || b.zero) {
        set_u64(r, 0, 0, false, n);
        return;
    }
    u64 p[2 * max_limbs];
    for (int i = 0; i < 2 * n; ++i) p[i] = 0;
    for (int i = n - 1; i >= 0; --i) {
        u64 carry = 0;
        const u64 ai = a.m[i];
        for (int j = n - 1; j >= 0; --j) {
            const u128 t = static_cast<u128>(ai) * b.m[j] + p[i + j + 1] + carry;
            p[i + j + 1] = static_cast<u64>(t);
            carry = static_cast<u64>(t >> 64);
        }
        p[i] = carry;
    }
    normalise_into(r, p, 2 * n, a.ex + b.ex, a.neg != b.neg, n);
}

// r = a c for an integer 0 < c < 2^64, truncated.
inline void mul_u64(Num& r, const Num& a, u64 c, bool neg_c, int n) {
    if (a.zero || c == 0) {
        set_u64(r, 0, 0, false, n);
        return;
    }
    u64 p[max_limbs + 1];
    u64 carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        const u128 t = static_cast<u128>(a.m[i]) * c + carry;
        p[i + 1] = static_cast<u64>(t);
        carry = static_cast<u64>(t >> 64);
    }
    p[0] = carry;
    normalise_into(r, p, n + 1, a.ex + 64, a.neg != neg_c, n);
}

// r = a / c for an integer 0 < c < 2^64, truncated: two quotient limbs
// beyond n, so that the division's own truncation stays below 2^-64 u.
inline void div_u64(Num& r, const Num& a, u64 c, int n) {
    if (a.zero) {
        set_u64(r, 0, 0, false, n);
        return;
    }
    u64 q[max_limbs + 2];
    u64 rem = 0;
    for (int i = 0; i < n + 2; ++i) {
        const u128 t = (static_cast<u128>(rem) << 64) | (i < n ? a.m[i] : 0);
        q[i] = static_cast<u64>(t / c);
        rem = static_cast<u64>(t % c);
    }
    normalise_into(r, q, n + 2, a.ex, a.neg, n);
}

// r = N / D for integers 0 <= N, 0 < D < 2^64, truncated.
inline void ratio_u64(Num& r, u64 num, u64 den, bool neg, int n) {
    Num a;
    set_u64(a, num, 0, neg, n);
    div_u64(r, a, den, n);
}

// -1, 0, 1 as |a| <, =, > |b|.
inline int cmp_mag(const Num& a, const Num& b, int n) {
    if (a.zero || b.zero) return (a.zero ? 0 : 1) - (b.zero ? 0 : 1);
    if (a.ex != b.ex) return a.ex < b.ex ? -1 : 1;
    for (int i = 0; i < n; ++i)
        if (a.m[i] != b.m[i]) return a.m[i] < b.m[i] ? -1 : 1;
    return 0;
}

// r = a + b (signed), truncated after aligning the smaller operand into
// n + 1 limbs.
inline void add(Num& r, const Num& a, const Num& b, int n) {
    if (b.zero) {
        r = a;
        return;
    }
    if (a.zero) {
        r = b;
        return;
    }
    const bool a_big = cmp_mag(a, b, n) >= 0;
    const Num& big = a_big ? a : b;
    const Num& small = a_big ? b : a;
    const std::int64_t d = big.ex - small.ex;  // >= 0
    u64 w[max_limbs + 2];
    u64 s[max_limbs + 1];
    w[0] = 0;  // room for a carry
    for (int i = 0; i < n; ++i) w[i + 1] = big.m[i];
    w[n + 1] = 0;
    // small shifted right by d bits into n + 1 limbs (index 0 = weight of big.m[0]).
    const std::int64_t dl = d / 64;
    const int db = static_cast<int>(d % 64);
    for (int i = 0; i <= n; ++i) {
        const std::int64_t src = i - dl;  // limb of small whose high part lands here
        u64 v = 0;
        if (src >= 0 && src < n) v = db == 0 ? small.m[src] : small.m[src] >> db;
        if (db != 0 && src - 1 >= 0 && src - 1 < n) v |= small.m[src - 1] << (64 - db);
        s[i] = v;
    }
    if (big.neg == small.neg) {
        u64 carry = 0;
        for (int i = n; i >= 0; --i) {
            const u128 t = static_cast<u128>(w[i + 1]) + s[i] + carry;
            w[i + 1] = static_cast<u64>(t);
            carry = static_cast<u64>(t >> 64);
        }
        w[0] = carry;
    } else {
        u64 borrow = 0;
        for (int i = n; i >= 0; --i) {
            const u64 x = w[i + 1], y = s[i];
            const u64 t = x - y - borrow;
            borrow = (x < y || (x == y && borrow)) ? 1 : 0;
            w[i + 1] = t;
        }
        // |big| >= |small| >= the aligned part: no borrow out.
    }
    normalise_into(r, w, n + 2, big.ex + 64, big.neg, n);
}

// r = a - b.
inline void sub(Num& r, const Num& a, const Num& b, int n) {
    Num nb = b;
    nb.neg = !b.neg;
    add(r, a, nb, n);
}

// A double near a (truncated from the leading limb; for estimates only).
inline double approx(const Num& a) {
    if (a.zero) return 0.0;
    if (a.ex > 1100) return a.neg ? -__builtin_huge_val() : __builtin_huge_val();
    if (a.ex < -1100) return a.neg ? -0.0 : 0.0;
    double v = static_cast<double>(a.m[0] >> 11);  // 53 bits, exact
    int e = static_cast<int>(a.ex) - 53;
    // v 2^e by exact steps (no overflow: |e| <= 1153).
    while (e > 0) {
        const int k = e > 512 ? 512 : e;
        v *= __builtin_ldexp(1.0, k);
        e -= k;
    }
    while (e < 0) {
        const int k = e < -512 ? 512 : -e;
        v *= __builtin_ldexp(1.0, -k);
        e += k;
    }
    return a.neg ? -v : v;
}

}  // namespace bbn::cr::mp

#pragma GCC diagnostic pop
