// The slow paths of the correctly rounded functions (crmath/crmath.cpp)
// against GNU MPFR: the constant table; each level of Ziv's loop, whose
// error bound must hold; the slow functions called directly on random inputs
// over the program's ranges and the whole double range; pow's exact results
// and midpoints; the rounding test on built cases; and hard inputs, where the
// fast path declines, through the full functions. BBN_CRMATH_SAMPLES / 20
// (at least 20000) random inputs per function.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crmath/crmath.hpp"
#include "crmath/crmath_slow.hpp"
#include "tests/crmath/test_support.hpp"

namespace {

namespace d = bbn::cr::detail;
namespace s = bbn::cr::detail::slow;

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
bool same(double a, double b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }
std::string hex(double x) {
    char b[40];
    std::snprintf(b, sizeof b, "%a", x);
    return b;
}

enum Fn { kExp, kLog, kAtanh, kPow };
const char* const fn_name[] = {"exp", "log", "atanh", "pow"};

struct Call {
    Fn fn;     // the function
    double x;  // its argument
    double y;  // the exponent of pow (unused otherwise)
};

std::string show(const Call& c) {
    return std::string(fn_name[c.fn]) + "(" + hex(c.x) + (c.fn == kPow ? ", " + hex(c.y) : "") + ")";
}

// The exact value of the call into v (at v's precision, rounded to nearest).
int mpfr_value(mpfr_ptr v, const Call& c, mpfr_rnd_t rnd) {
    mpfr_t a, b;
    mpfr_init2(a, 53);
    mpfr_init2(b, 53);
    mpfr_set_d(a, c.x, MPFR_RNDN);
    mpfr_set_d(b, c.y, MPFR_RNDN);
    int t;
    switch (c.fn) {
        case kExp: t = mpfr_exp(v, a, rnd); break;
        case kLog: t = mpfr_log(v, a, rnd); break;
        case kAtanh: t = mpfr_atanh(v, a, rnd); break;
        default: t = mpfr_pow(v, a, b, rnd);
    }
    mpfr_clear(a);
    mpfr_clear(b);
    return t;
}

// MPFR's correctly rounded double of the call.
double reference(const Call& c) {
    return bbn::cr::testing::mpfr_reference([&](mpfr_ptr v) { return mpfr_value(v, c, MPFR_RNDN); });
}

double slow_of(const Call& c) {
    switch (c.fn) {
        case kExp: return d::exp_slow(c.x);
        case kLog: return d::log_slow(c.x);
        case kAtanh: return d::atanh_slow(c.x);
        default: return d::pow_slow(c.x, c.y);
    }
}

double full_of(const Call& c) {
    switch (c.fn) {
        case kExp: return bbn::cr::exp(c.x);
        case kLog: return bbn::cr::log(c.x);
        case kAtanh: return bbn::cr::atanh(c.x);
        default: return bbn::cr::pow(c.x, c.y);
    }
}

bool fast_settles(const Call& c) {
    double r;
    switch (c.fn) {
        case kExp: return d::exp_fast(c.x, r);
        case kLog: return d::log_fast(c.x, r);
        case kAtanh: return d::atanh_fast(c.x, r);
        default: return d::pow_fast(c.x, c.y, r);
    }
}

long slow_samples() {
    const char* e = std::getenv("BBN_CRMATH_SAMPLES");
    const long n = e != nullptr ? std::atol(e) / 20 : 0;
    return n > 20000 ? n : 20000;
}

// Random inputs of each function: the program's ranges and log-uniform over
// the whole domain (a uniform bit pattern of a positive finite double).
struct CallDraw : bbn::cr::testing::Draw {
    using Draw::Draw;

    Call next(Fn fn, long i) {
        switch (fn) {
            case kExp:
                switch (i % 4) {
                    case 0: return {fn, uniform(-700.0, 700.0), 0.0};
                    case 1: return {fn, uniform(-60.0, 60.0), 0.0};
                    case 2: return {fn, uniform(-745.2, -708.3), 0.0};  // subnormal results
                    default: return {fn, (coin() ? -1.0 : 1.0) * std::ldexp(uniform(1.0, 2.0), -60 + static_cast<int>(g() % 70)), 0.0};
                }
            case kLog:
                switch (i % 3) {
                    case 0: return {fn, std::exp(uniform(-60.0, 60.0)), 0.0};
                    case 1: return {fn, 1.0 + uniform(-1.0, 1.0) * std::ldexp(1.0, -static_cast<int>(g() % 54)), 0.0};
                    default: return {fn, any_positive(), 0.0};
                }
            case kAtanh: {
                double x;
                if (i % 3 == 0) {
                    x = uniform(0.001, 1.0);
                } else if (i % 3 == 1) {
                    x = 1.0 - std::ldexp(uniform(1.0, 2.0), -static_cast<int>(g() % 54));
                } else {
                    do x = any_positive(); while (!(x < 1.0));
                }
                return {fn, coin() ? -x : x, 0.0};
            }
            default: {
                const double program_y[] = {1.5, 1.3333333333333333, -0.3333333333333333};
                switch (i % 4) {
                    case 0: return {fn, std::exp(uniform(-8.0, 8.0)), program_y[i % 3]};
                    case 1: return {fn, std::exp(uniform(-30.0, 30.0)), uniform(0.05, 0.5)};
                    case 2: {
                        const double x = any_positive();
                        const double l = std::fabs(std::log(x));
                        return {fn, x, uniform(-800.0, 800.0) / (l > 1e-300 ? l : 1.0)};
                    }
                    default:
                        return {fn, -std::exp(uniform(-20.0, 20.0)), static_cast<double>(static_cast<int>(g() % 61) - 30)};
                }
            }
        }
    }
};

// Solution x < 2^(k-1) of x^2 = c (mod 2^k) for c = 1 (mod 8), by lifting
// one bit at a time (x odd).
std::uint64_t sqrt_mod_2k(std::uint64_t c, int k) {
    std::uint64_t x = 1;
    for (int i = 3; i < k; ++i) {
        const std::uint64_t mask = (i + 1 == 64) ? ~0ULL : ((1ULL << (i + 1)) - 1);
        if (((x * x) & mask) != (c & mask)) x += 1ULL << (i - 1);
    }
    return x & ((1ULL << (k - 1)) - 1);
}

// ------------------------------------------------------------ constants --

TEST(CrMathSlowTables, Ln2LimbsAreLn2Truncated) {
    const int limbs = bbn::cr::mp::max_limbs + 1;
    mpfr_t a;
    mpfr_init2(a, 64 * limbs + 128);
    mpfr_const_log2(a, MPFR_RNDZ);
    mpfr_mul_2ui(a, a, 64 * limbs, MPFR_RNDZ);
    mpz_t z, q;
    mpz_inits(z, q, nullptr);
    mpfr_get_z(z, a, MPFR_RNDZ);
    for (int i = 0; i < limbs; ++i) {
        mpz_tdiv_q_2exp(q, z, 64 * (limbs - 1 - i));
        mpz_fdiv_r_2exp(q, q, 64);
        EXPECT_EQ(static_cast<std::uint64_t>(mpz_get_ui(q)), s::ln2_limbs[i]) << "limb " << i;
    }
    mpz_clears(z, q, nullptr);
    mpfr_clear(a);
}

// -------------------------------------------------------------- levels --

// The approximation of a level as an MPFR number (exact).
void to_mpfr(mpfr_ptr out, const s::Approx& a) {
    mpz_t z;
    mpz_init(z);
    mpz_import(z, a.n, 1, sizeof(std::uint64_t), 0, 0, a.v.m);
    mpfr_set_prec(out, 64 * a.n + 8);
    mpfr_set_z_2exp(out, z, a.v.ex - 64 * a.n, MPFR_RNDN);
    if (a.v.neg) mpfr_neg(out, out, MPFR_RNDN);
    mpz_clear(z);
}

s::Approx approx_of(const Call& c, int n) {
    switch (c.fn) {
        case kExp: return s::exp_approx(c.x, n);
        case kLog: return s::log_approx(c.x, n);
        case kAtanh: return s::atanh_approx(c.x, n);
        default: return s::pow_approx(c.x, c.y, n);
    }
}

// Whether the call lies in the domain of the level evaluations.
bool in_domain(const Call& c) {
    switch (c.fn) {
        case kExp: return std::fabs(c.x) > 0x1p-54 && std::fabs(c.x) <= 745.2;
        case kLog: return c.x > 0.0 && c.x != 1.0 && std::isfinite(c.x);
        case kAtanh: return c.x != 0.0 && std::fabs(c.x) < 1.0;
        default: {
            s::Approx e;
            return std::fabs(c.x) != 1.0 && !s::pow_exact(c.x, c.y, e) && s::pow_range(c.x, c.y) == 0;
        }
    }
}

// At every level of Ziv's loop, |approximation - exact| stays within the
// bound the evaluation states (the exact value at 2000 bits), and the bound
// is at least 105 bits below the value at the first level.
TEST(CrMathSlowLevels, EveryLevelKeepsItsErrorBound) {
    CallDraw dr(21);
    mpfr_t exact, v, diff;
    mpfr_inits2(2000, exact, diff, nullptr);
    mpfr_init2(v, 64);
    int checked[4] = {0, 0, 0, 0};
    for (Fn fn : {kExp, kLog, kAtanh, kPow}) {
        for (long i = 0; i < 160; ++i) {
            const Call c = dr.next(fn, i);
            if (!in_domain(c)) continue;
            mpfr_value(exact, c, MPFR_RNDN);
            for (int n : s::levels) {
                const s::Approx a = approx_of(c, n);
                ASSERT_FALSE(a.v.zero) << show(c);
                to_mpfr(v, a);
                mpfr_sub(diff, v, exact, MPFR_RNDN);
                mpfr_abs(diff, diff, MPFR_RNDN);
                const long bound_exp = static_cast<long>(a.v.ex) - 64 * n + a.err_pos;
                EXPECT_LE(mpfr_cmp_si_2exp(diff, 1, bound_exp), 0) << show(c) << " at " << n << " limbs";
                if (n == s::levels[0]) {
                    EXPECT_LE(a.err_pos - 64 * n, -105) << show(c);
                }
            }
            ++checked[fn];
        }
    }
    for (int k : checked) EXPECT_GE(k, 100);
    mpfr_clears(exact, diff, v, nullptr);
}

// An exact midpoint (pow(x, 2) with x^2 of 54 bits) is undecided at every
// level, however precise: that is why pow_exact finds them first. Beside it,
// a square 2^-53 ulp from a midpoint is decided, and correctly, at every
// level.
TEST(CrMathSlowLevels, ExactMidpointsAreNeverDecided) {
    const double sq54 = 94906267.0;
    const std::uint64_t r = sqrt_mod_2k((1ULL << 52) + 1, 53);
    // r + 2^52 and 2^53 - r have the same square mod 2^53; one of them has a
    // square of 106 bits (ulp 2^53, midpoints at 2^52 mod 2^53).
    const double near = static_cast<double>(r >= (1ULL << 52) / 5 * 2 ? r + (1ULL << 52) : (1ULL << 53) - r);
    ASSERT_GE(near * near, 0x1p105);
    const Call mid{kPow, sq54, 2.0}, close{kPow, near, 2.0};
    for (int n : s::levels) {
        double out;
        EXPECT_FALSE(s::round_approx(s::pow_approx(mid.x, mid.y, n), out)) << n << " limbs";
        ASSERT_TRUE(s::round_approx(s::pow_approx(close.x, close.y, n), out)) << n << " limbs";
        EXPECT_TRUE(same(out, reference(close))) << n << " limbs";
    }
}

// -------------------------------------------------------------- random --

void slow_matches_mpfr(Fn fn, std::uint64_t seed) {
    CallDraw dr(seed);
    const long n = slow_samples();
    long wrong = 0;
    std::string first;
    for (long i = 0; i < n; ++i) {
        const Call c = dr.next(fn, i);
        const double got = slow_of(c), want = reference(c);
        if (!same(got, want) && wrong++ == 0) first = show(c) + " = " + hex(got) + ", MPFR " + hex(want);
    }
    EXPECT_EQ(wrong, 0) << "first: " << first;
}

TEST(CrMathSlowRandom, ExpMatchesMpfr) { slow_matches_mpfr(kExp, 31); }
TEST(CrMathSlowRandom, LogMatchesMpfr) { slow_matches_mpfr(kLog, 32); }
TEST(CrMathSlowRandom, AtanhMatchesMpfr) { slow_matches_mpfr(kAtanh, 33); }
TEST(CrMathSlowRandom, PowMatchesMpfr) { slow_matches_mpfr(kPow, 34); }

// ------------------------------------------------------ special values --

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();
constexpr double dmin = std::numeric_limits<double>::denorm_min();
constexpr double dmax = std::numeric_limits<double>::max();

// The slow paths give C's special values, as the full functions do (their
// values are checked against C's rules in test_crmath.cpp), and MPFR's
// value at the finite edges.
TEST(CrMathSlowSpecial, SameAsTheFullFunctions) {
    const Call cases[] = {
        {kExp, 0.0, 0}, {kExp, -0.0, 0}, {kExp, inf, 0}, {kExp, -inf, 0}, {kExp, qnan, 0},
        {kExp, 709.78, 0}, {kExp, 709.7827128933841, 0}, {kExp, 709.79, 0}, {kExp, 710.0, 0},
        {kExp, -745.13, 0}, {kExp, -745.1332191019411, 0}, {kExp, -745.2, 0}, {kExp, -746.0, 0},
        {kExp, -708.4, 0}, {kExp, 0x1p-54, 0}, {kExp, -0x1p-54, 0}, {kExp, 0x1.0000000000001p-54, 0},
        {kExp, -0x1.0000000000001p-54, 0}, {kExp, dmin, 0},
        {kLog, 1.0, 0}, {kLog, 0.0, 0}, {kLog, -0.0, 0}, {kLog, -1.0, 0}, {kLog, inf, 0}, {kLog, -inf, 0},
        {kLog, qnan, 0}, {kLog, dmin, 0}, {kLog, dmax, 0}, {kLog, 2.0, 0}, {kLog, 0.5, 0},
        {kLog, 1.0 + 0x1p-52, 0}, {kLog, 1.0 - 0x1p-53, 0}, {kLog, 0x1p-1022, 0},
        {kAtanh, 0.0, 0}, {kAtanh, -0.0, 0}, {kAtanh, 1.0, 0}, {kAtanh, -1.0, 0}, {kAtanh, 1.5, 0},
        {kAtanh, -inf, 0}, {kAtanh, qnan, 0}, {kAtanh, dmin, 0}, {kAtanh, -dmin, 0}, {kAtanh, 0.5, 0},
        {kAtanh, 1.0 - 0x1p-53, 0}, {kAtanh, -(1.0 - 0x1p-53), 0}, {kAtanh, 0x1p-27, 0}, {kAtanh, 0.171, 0},
        {kAtanh, 0.17100000000000001, 0},
        {kPow, 4.0, 1.5}, {kPow, 2.0, -1074.0}, {kPow, 2.0, -1075.0}, {kPow, 2.0, 1023.0}, {kPow, 2.0, 1024.0},
        {kPow, 10.0, 22.0}, {kPow, 9.0, 0.5}, {kPow, qnan, 0.0}, {kPow, 1.0, qnan}, {kPow, -1.0, inf},
        {kPow, -1.0, -inf}, {kPow, qnan, 1.0}, {kPow, 2.0, qnan}, {kPow, 0.0, -1.0}, {kPow, -0.0, -1.0},
        {kPow, -0.0, -2.0}, {kPow, -0.0, -0.5}, {kPow, -0.0, 3.0}, {kPow, -0.0, 2.0}, {kPow, 0.0, -inf},
        {kPow, 0.5, inf}, {kPow, 0.5, -inf}, {kPow, 2.0, inf}, {kPow, 2.0, -inf}, {kPow, -inf, -3.0},
        {kPow, -inf, -2.0}, {kPow, -inf, 3.0}, {kPow, -inf, 0.5}, {kPow, inf, -1.0}, {kPow, -8.0, 1.0 / 3.0},
        {kPow, -2.0, 3.0}, {kPow, -2.0, 1e300}, {kPow, -0.5, 1e300}, {kPow, -3.0, -1.0},
        {kPow, 1.0 + 0x1p-52, 0x1p70}, {kPow, 1.0 + 0x1p-52, 0x1p60}, {kPow, dmin, 0.5}, {kPow, dmax, 1e-300},
        {kPow, -1.0, 3.0}, {kPow, -1.0, 1e300}, {kPow, 1.0 + 0x1p-52, 0x1p-1000}, {kPow, 1.0 - 0x1p-53, 0x1p-1000},
        {kPow, 0.5, -1024.0}, {kPow, 0.5, -1023.0}, {kPow, dmax, -1.0}, {kPow, dmin, -1.0}, {kPow, dmax, 2.0},
        {kPow, 2.0, 0x1p62}, {kPow, 2.0, -0x1p62}, {kPow, 3.0, 0x1p62}, {kPow, 0x1p-1022, 1.0 + 0x1p-52},
    };
    for (const Call& c : cases) {
        const double got = slow_of(c);
        EXPECT_TRUE(same(got, full_of(c))) << show(c) << " = " << hex(got) << ", full " << hex(full_of(c));
        if (!std::isnan(got)) {
            EXPECT_TRUE(same(got, reference(c))) << show(c) << " = " << hex(got) << ", MPFR " << hex(reference(c));
        }
    }
}

// ---------------------------------------------------------- pow exact --

// Exact results and exact midpoints of pow (where no finite precision
// decides the rounding), found by pow_exact and rounded as MPFR rounds them;
// and powers near those that are not exact.
TEST(CrMathSlowExact, PowExactResultsAndMidpoints) {
    struct Case {
        double x, y;  // arguments
        bool exact;   // pow_exact must find the value exact
    };
    const double sq54 = 94906267.0;          // its square has 54 bits: a midpoint
    const double c54 = 208063.0;             // odd, its cube has 53 or 54 bits
    const Case cases[] = {
        {sq54, 2.0, true}, {sq54 * 0x1p-40, 2.0, true}, {-sq54, 2.0, true}, {sq54 + 2.0, 2.0, true},
        {sq54 * 0x1p-560, 2.0, true},  // a subnormal result
        {sq54 * 0x1p-1000, 2.0, true},  // underflows to zero
        {sq54 * 0x1p500, 2.0, true},   // overflows
        {c54, 3.0, true}, {-c54, 3.0, true}, {c54 + 2.0, 3.0, true}, {-3.0, 3.0, true},
        {3.0, 34.0, true}, {3.0, 35.0, false}, {-3.0, 33.0, true}, {3.0, -1.0, false}, {3.0, -2.0, false},
        {2.0, -1074.0, true}, {2.0, -1075.0, true}, {2.0, -1076.0, true}, {-2.0, -1075.0, true},
        {-2.0, -1074.0, true}, {0.5, 1074.0, true}, {0.5, 1075.0, true}, {2.0, 1023.0, true},
        {2.0, 1024.0, true}, {0.25, -3.0, true}, {0.125, -341.0, true}, {0x1p-1074, 1.0, true},
        {0x1p-1074, 0.5, true}, {0x1p-1074, -0.5, true}, {0x1p-1072, 0.25, true}, {0x1p-1072, 0.125, true}, {0x1p-1074, 0.25, false},
        {4.0, 1.5, true}, {9.0, 0.5, true}, {9.0, 1.5, true}, {9.0, -0.5, false}, {81.0, 0.25, true},
        {81.0, 0.75, true}, {6561.0, 0.125, true}, {43046721.0, 0.0625, true}, {43046721.0, 0.03125, false},
        {3.0, 0.5, false}, {2.0, 0.5, false}, {8.0, 1.0 / 3.0, false}, {16.0, 0.25, true}, {16.0, -0.25, true},
        {256.0, 0.0078125, false}, {0x1p-1024, 0x1p-10, true}, {0x1p-1024, 0x1p-11, false},
        {sq54 * sq54, 0.5, false},  // sq54^2 is not a double: x is its rounding
        {2.0 * 2.0 * 2.0 * 2.0 * 1.0000000000000002, 0.25, false}, {3.0, 1.0, true}, {-3.0, -1.0, false},
        {1e22, 1.0, true}, {5.0, 22.0, true}, {5.0, 23.0, true}, {5.0, 24.0, false}, {7.0, 19.0, true},
        {0.75, 2.0, true}, {0.75, 30.0, true}, {0.75, 35.0, false}, {0x1.fffffffffffffp-1, 2.0, false}, {1.5, 0.5, false},
        {2.25, 0.5, true}, {2.25, -0.5, false}, {0x1p-1000 * 9.0, 0.5, true}, {0x1p-999 * 9.0, 0.5, false},
    };
    for (const Case& k : cases) {
        const Call c{kPow, k.x, k.y};
        s::Approx e;
        EXPECT_EQ(s::pow_exact(k.x, k.y, e), k.exact) << show(c);
        EXPECT_TRUE(same(slow_of(c), reference(c))) << show(c) << " = " << hex(slow_of(c)) << ", MPFR " << hex(reference(c));
        EXPECT_TRUE(same(full_of(c), reference(c))) << show(c) << " = " << hex(full_of(c)) << ", MPFR " << hex(reference(c));
    }
}

// ------------------------------------------------------------ rounding --

// round_approx on built approximations v = (q + f) ulp with error bound 2^j
// units: decided when no midpoint is within reach, with ties to even for an
// exact value, in the normal and the subnormal range and at overflow.
TEST(CrMathSlowRounding, DecidesOnlyAwayFromMidpoints) {
    namespace mp = bbn::cr::mp;
    // v = 0.M 2^ex with M = top (53 bits) then the tail bits given by the
    // 64-bit word tail at the start of the second limb (n = 2).
    auto build = [](std::uint64_t top53, std::uint64_t tail, std::int64_t ex, int err_pos, bool exact) {
        s::Approx a;
        a.n = 2;
        a.exact = exact;
        a.err_pos = err_pos;
        a.v.zero = false;
        a.v.neg = false;
        a.v.ex = ex;
        a.v.m[0] = (top53 << 11) | (tail >> 53);
        a.v.m[1] = tail << 11;
        return a;
    };
    const std::uint64_t q = (1ULL << 52) | 12345;  // an odd 53-bit significand
    const std::uint64_t half = 1ULL << 63;         // tail exactly one half ulp
    struct Case {
        const char* what;
        s::Approx a;
        bool decided;
        double want;
    };
    const double base = std::ldexp(static_cast<double>(q), -53);  // q ulp for ex = 0
    const double next = std::ldexp(static_cast<double>(q + 1), -53);
    const Case cases[] = {
        {"below a midpoint", build(q, half - (1ULL << 40), 0, 20, false), true, base},
        {"just below a midpoint", build(q, half - 1, 0, 20, false), false, 0},
        {"at a midpoint, inexact", build(q, half, 0, 20, false), false, 0},
        {"just above a midpoint", build(q, half + 1, 0, 20, false), false, 0},
        {"above a midpoint", build(q, half + (1ULL << 40), 0, 20, false), true, next},
        {"near the double itself", build(q, 1, 0, 20, false), true, base},
        {"just below the next double", build(q, ~0ULL, 0, 20, false), true, next},
        {"tie, odd: rounds up", build(q, half, 0, 0, true), true, next},
        {"tie, even: rounds down", build(q + 1, half, 0, 0, true), true, next},
        {"exact, above the tie", build(q, half + 1, 0, 0, true), true, next},
        {"subnormal result: 2^-1075 + tiny", build(1ULL << 52, 1ULL << 30, -1074, 20, false), true, dmin},
        {"2^-1075 exactly: to zero", build(1ULL << 52, 0, -1074, 0, true), true, 0.0},
        {"3 2^-1075 exactly: to 2^-1073", build(3ULL << 51, 0, -1073, 0, true), true, 2 * dmin},
        {"overflow midpoint, exact", build((1ULL << 53) - 1, half, 1024, 0, true), true, inf},
        {"below the overflow midpoint", build((1ULL << 53) - 1, half - (1ULL << 40), 1024, 20, false), true, dmax},
    };
    for (const Case& c : cases) {
        double out = -1.0;
        const bool got = s::round_approx(c.a, out);
        EXPECT_EQ(got, c.decided) << c.what;
        if (got && c.decided) {
            EXPECT_TRUE(same(out, c.want)) << c.what << ": " << hex(out) << ", expected " << hex(c.want);
        }
    }
    // The bits of the tail must reach past the error: with the bound at the
    // round bit, nothing is decided.
    double out;
    EXPECT_FALSE(s::round_approx(build(q, 1ULL << 40, 0, 74, false), out));
}

// ---------------------------------------------------------- hard inputs --

// Inputs where the fast path declines: random searches over the program's
// ranges, exp with subnormal results, and inputs built within a tiny
// fraction of an ulp of a midpoint (neighbours of exp(2^-53 + i 2^-105),
// atanh near 2^-25 where x^3/3 is half an ulp, log near 1, squares x^2 with
// x^2 = 2^52 + delta mod 2^53 at 2^-53 delta ulp from a midpoint, in the
// normal and the subnormal range).
std::vector<Call> hard_calls() {
    std::vector<Call> v;
    auto keep = [&v](const Call& c) {
        if (!fast_settles(c)) v.push_back(c);
    };
    CallDraw dr(41);
    for (Fn fn : {kExp, kLog, kAtanh, kPow})
        for (long i = 0; i < 1000000; ++i) {
            const Call c = dr.next(fn, i);
            if (fn == kExp && i % 4 == 2) continue;  // the subnormal results, below
            keep(c);
        }
    for (int i = 0; i < 200; ++i) keep({kExp, dr.uniform(-745.1, -708.4), 0.0});
    // The hardest known case of exp: 2^-58.6 ulp from a midpoint.
    keep({kExp, 0x1.9e9cbbfd6080bp-31, 0.0});
    for (int k = 0; k < 4; ++k) {
        const double x0 = (2 * k + 1) * 0x1p-53;
        for (int i = -300; i <= 300; ++i) {
            keep({kExp, x0 + i * std::ldexp(1.0, std::ilogb(x0) - 52), 0.0});
            keep({kExp, -x0 / 2 + i * std::ldexp(1.0, std::ilogb(x0) - 53), 0.0});
        }
    }
    for (double target : {1.5, 2.5, 3.5, 4.5}) {
        const double x0 = std::cbrt(3.0 * 0x1p-77 * target);
        double x = x0;
        for (int i = 0; i < 300; ++i) x = std::nextafter(x, 0.0);
        for (int i = 0; i < 600; ++i, x = std::nextafter(x, 1.0)) {
            keep({kAtanh, x, 0.0});
            keep({kAtanh, -x, 0.0});
        }
    }
    for (int j = 1; j < 20000; ++j) {
        keep({kLog, 1.0 + j * 0x1p-52, 0.0});
        keep({kLog, 1.0 - j * 0x1p-53, 0.0});
    }
    for (int delta = -31; delta <= 33; delta += 8) {
        const std::uint64_t c = (1ULL << 52) + static_cast<std::uint64_t>(static_cast<std::int64_t>(delta));
        const std::uint64_t r = sqrt_mod_2k(c, 53);  // r^2 = c mod 2^53, r < 2^52
        for (const std::uint64_t x : {r, r + (std::uint64_t{1} << 52), (std::uint64_t{1} << 53) - r, (std::uint64_t{1} << 52) - r}) {
            const double xd = static_cast<double>(x);
            if (xd * xd < 0x1p105) continue;  // the square must have 106 bits
            for (int e : {0, -60, -300, -560, -562, -575, 200}) keep({kPow, std::ldexp(xd, e), 2.0});
        }
    }
    return v;
}

// The full functions (and so the slow paths behind them) agree with MPFR on
// every hard input, and so do the slow paths called directly.
TEST(CrMathSlowHard, WhereTheFastPathDeclines) {
    const std::vector<Call> hard = hard_calls();
    int count[4] = {0, 0, 0, 0};
    int second_level = 0;  // inputs the first level of Ziv's loop leaves undecided
    for (const Call& c : hard) {
        const double want = reference(c);
        EXPECT_TRUE(same(full_of(c), want)) << show(c) << " = " << hex(full_of(c)) << ", MPFR " << hex(want);
        EXPECT_TRUE(same(slow_of(c), want)) << show(c) << " slow = " << hex(slow_of(c)) << ", MPFR " << hex(want);
        double r;
        if (in_domain(c) && !s::round_approx(approx_of(c, s::levels[0]), r)) ++second_level;
        ++count[c.fn];
    }
    std::printf("hard inputs: exp %d, log %d, atanh %d, pow %d; past the first level: %d\n", count[0], count[1], count[2],
                count[3], second_level);
    EXPECT_GE(second_level, 1);  // the case of exp above goes on to the second level
    EXPECT_GE(count[kExp], 500);
    EXPECT_GE(count[kLog], 10);
    EXPECT_GE(count[kAtanh], 500);
    EXPECT_GE(count[kPow], 20);
}

// The slow paths keep no state: several threads at once give the bits of
// one thread.
TEST(CrMathSlowParallel, SlowPathsGiveTheSameBitsOnEveryThread) {
    CallDraw dr(51);
    std::vector<Call> in;
    for (Fn fn : {kExp, kLog, kAtanh, kPow})
        for (long i = 0; i < 500; ++i) in.push_back(dr.next(fn, i));
    std::vector<double> one(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) one[i] = slow_of(in[i]);
    std::vector<std::vector<double>> got(4, std::vector<double>(in.size()));
    std::vector<std::thread> th;
    for (int t = 0; t < 4; ++t)
        th.emplace_back([&, t] {
            for (std::size_t i = 0; i < in.size(); ++i) got[t][(i + 97 * t) % in.size()] = slow_of(in[(i + 97 * t) % in.size()]);
        });
    for (auto& x : th) x.join();
    for (int t = 0; t < 4; ++t)
        for (std::size_t i = 0; i < in.size(); ++i) EXPECT_TRUE(same(got[t][i], one[i])) << show(in[i]);
}

}  // namespace
