// The four-lane vectors of the tests below stay inside inline code and
// lambdas of this file, so the ABI of passing them, of which GCC warns, does
// not arise.
#pragma GCC diagnostic ignored "-Wpsabi"

// The correctly rounded exp, log, pow and atanh against GNU MPFR used as an
// independent reference (53-bit numbers in the exponent range of double,
// subnormalised: the way MPFR documents to emulate IEEE double), on random
// inputs over the program's ranges and over the whole double range, on the
// special values of C, and on inputs built so that the exact result lies
// extremely close to a midpoint between two doubles (where only the slow
// path can decide). BBN_CRMATH_SAMPLES sets the number of random inputs per
// function (default 10^6; make test-crmath-long uses 10^7).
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
#include "tests/crmath/test_support.hpp"

namespace {

using bbn::cr::detail::atanh_fast;
using bbn::cr::detail::exp_fast;
using bbn::cr::detail::log_fast;
using bbn::cr::detail::pow_fast;

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}
bool same(double a, double b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }

template <class F>
double reference(F f) {
    return bbn::cr::testing::mpfr_reference(f);
}

using Unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

double ref1(Unary fn, double x) {
    return reference([&](mpfr_ptr y) {
        mpfr_t mx;
        mpfr_init2(mx, 53);
        mpfr_set_d(mx, x, MPFR_RNDN);
        const int t = fn(y, mx, MPFR_RNDN);
        mpfr_clear(mx);
        return t;
    });
}

double ref_pow(double x, double y) {
    return reference([&](mpfr_ptr z) {
        mpfr_t mx, my;
        mpfr_init2(mx, 53);
        mpfr_init2(my, 53);
        mpfr_set_d(mx, x, MPFR_RNDN);
        mpfr_set_d(my, y, MPFR_RNDN);
        const int t = mpfr_pow(z, mx, my, MPFR_RNDN);
        mpfr_clear(mx);
        mpfr_clear(my);
        return t;
    });
}

long samples() {
    const char* s = std::getenv("BBN_CRMATH_SAMPLES");
    return s != nullptr ? std::atol(s) : 1000000L;
}

using bbn::cr::testing::Draw;

struct Tally {
    long wrong = 0;       // results that differ from MPFR
    long slow = 0;        // inputs the fast path left undecided
    std::string first;    // the first wrong input
    void check(const std::string& what, double got, double want) {
        if (same(got, want)) return;
        if (wrong++ == 0) first = what;
    }
};

std::string hex(double x) {
    char b[40];
    std::snprintf(b, sizeof b, "%a", x);
    return b;
}

TEST(CrMathRandom, ExpMatchesMpfr) {
    Draw d(11);
    Tally t;
    const long n = samples();
    for (long i = 0; i < n; ++i) {
        double x;
        switch (i % 3) {
            case 0: x = d.uniform(-700.0, 700.0); break;  // the clamped exponentials
            case 1: x = d.uniform(-60.0, 60.0); break;    // Boltzmann factors, table rows
            default: x = (d.coin() ? -1.0 : 1.0) * std::ldexp(1.0, -1074 + static_cast<int>(d.g() % 1085)) * d.uniform(1.0, 2.0);
        }
        double r;
        if (!exp_fast(x, r)) ++t.slow;
        t.check(hex(x), bbn::cr::exp(x), ref1(mpfr_exp, x));
    }
    EXPECT_EQ(t.wrong, 0) << "first: exp(" << t.first << ")";
}

TEST(CrMathRandom, LogMatchesMpfr) {
    Draw d(12);
    Tally t;
    const long n = samples();
    for (long i = 0; i < n; ++i) {
        const double x = (i % 2 == 0) ? std::exp(d.uniform(-60.0, 60.0)) : d.any_positive();
        t.check(hex(x), bbn::cr::log(x), ref1(mpfr_log, x));
    }
    EXPECT_EQ(t.wrong, 0) << "first: log(" << t.first << ")";
}

// log near 1 and just past the first table entries, where its quick stage's
// bound is tightest relative to the result.
TEST(CrMathRandom, LogNearOneMatchesMpfr) {
    Draw d(20);
    Tally t;
    const long n = samples() / 2;
    for (long i = 0; i < n; ++i) {
        const double x = (i % 2 == 0) ? 1.0 + d.uniform(-1.0, 1.0) * std::ldexp(1.0, -9 - static_cast<int>(d.g() % 44))
                                      : d.uniform(0.97, 1.03);
        t.check(hex(x), bbn::cr::log(x), ref1(mpfr_log, x));
    }
    EXPECT_EQ(t.wrong, 0) << "first: log(" << t.first << ")";
}

TEST(CrMathRandom, AtanhMatchesMpfr) {
    Draw d(13);
    Tally t;
    const long n = samples();
    for (long i = 0; i < n; ++i) {
        double x;
        if (i % 2 == 0) {
            x = d.uniform(0.001, 1.0);  // electron velocities of the weak rates
        } else {
            do {
                x = d.any_positive();
            } while (!(x < 1.0));
            if (d.coin()) x = -x;
        }
        t.check(hex(x), bbn::cr::atanh(x), ref1(mpfr_atanh, x));
    }
    EXPECT_EQ(t.wrong, 0) << "first: atanh(" << t.first << ")";
}

TEST(CrMathRandom, PowMatchesMpfr) {
    Draw d(14);
    Tally t;
    const long n = samples();
    const double program_y[] = {1.5, 1.3333333333333333, -0.3333333333333333};
    for (long i = 0; i < n; ++i) {
        double x, y;
        switch (i % 4) {
            case 0:  // T9^1.5, (4/11 S)^(4/3), S^(-1/3)
                x = std::exp(d.uniform(-8.0, 8.0));
                y = program_y[i % 3];
                break;
            case 1:  // the step ratios (eps / err)^(1/(q+1)) and kin
                x = std::exp(d.uniform(-30.0, 30.0));
                y = d.uniform(0.05, 0.5);
                break;
            case 2: {  // any x, y so that the result mostly stays finite
                x = d.any_positive();
                const double l = std::fabs(std::log(x));
                y = d.uniform(-800.0, 800.0) / (l > 1e-300 ? l : 1.0);
                break;
            }
            default:  // negative x with integer y
                x = -std::exp(d.uniform(-20.0, 20.0));
                y = static_cast<double>(static_cast<int>(d.g() % 61) - 30);
        }
        t.check(hex(x) + ", " + hex(y), bbn::cr::pow(x, y), ref_pow(x, y));
    }
    EXPECT_EQ(t.wrong, 0) << "first: pow(" << t.first << ")";
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();
constexpr double dmin = std::numeric_limits<double>::denorm_min();
constexpr double dmax = std::numeric_limits<double>::max();

// exp and pow with results near and below 2^-1022 (subnormals and zero),
// which the accurate stage settles through 2^-1022 + y (exp_tiny,
// crmath_fast.hpp): against MPFR on random inputs, one in eight of exp's in
// the narrow interval of K = -1022 around x = -1022 ln2 (where y crosses
// 2^-1022 and the reduction's K changes); pow through exp(t), t in the same
// range, also with negative results (negative a, odd integer b). The fast
// paths leave fewer than 1 in 10^3 of them to the slow path.
TEST(CrMathRandom, SubnormalResultsMatchMpfr) {
    Draw d(21);
    Tally te, tp;
    long slow_exp = 0, slow_pow = 0;
    const long n = samples() / 4;
    for (long i = 0; i < n; ++i) {
        const double x = (i % 8 == 0) ? d.uniform(-708.3972, -708.3957) : d.uniform(-745.2, -708.3);
        double r;
        if (!exp_fast(x, r)) ++slow_exp;
        te.check(hex(x), bbn::cr::exp(x), ref1(mpfr_exp, x));
        const double t = d.uniform(-745.2, -708.3);
        double a, b;
        if (i % 2 == 0) {
            a = std::exp(d.uniform(-30.0, 30.0));
            b = t / std::log(a);
        } else {
            b = static_cast<double>(2 * static_cast<int>(d.g() % 200) - 199);  // odd, -199 .. 199
            a = -std::exp(t / b);
        }
        if (!pow_fast(a, b, r)) ++slow_pow;
        tp.check(hex(a) + ", " + hex(b), bbn::cr::pow(a, b), ref_pow(a, b));
    }
    EXPECT_EQ(te.wrong, 0) << "first: exp(" << te.first << ")";
    EXPECT_EQ(tp.wrong, 0) << "first: pow(" << tp.first << ")";
    EXPECT_LE(slow_exp * 1000, n) << slow_exp << " of " << n << " exp left to the slow path";
    EXPECT_LE(slow_pow * 1000, n) << slow_pow << " of " << n << " pow left to the slow path";
    std::printf("subnormal results: %ld exp and %ld pow of %ld each left to the slow path\n", slow_exp, slow_pow, n);
}

// RN(log(m 2^e)) (MPFR at 200 bits).
double log_of(double m, long e) {
    mpfr_t v, l2;
    mpfr_inits2(200, v, l2, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(v, m, MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_const_log2(l2, MPFR_RNDN);
    mpfr_mul_si(l2, l2, e, MPFR_RNDN);
    mpfr_add(v, v, l2, MPFR_RNDN);
    const double x = mpfr_get_d(v, MPFR_RNDN);
    mpfr_clears(v, l2, static_cast<mpfr_ptr>(nullptr));
    return x;
}

// exp around the arguments where the result crosses a boundary of the
// subnormal range, against MPFR: the 129 doubles around each and 512 random
// ones within +-spread of it (consecutive doubles change y by nearly the
// same multiple of 2^-1074, so they alone would keep its last bits fixed).
// The boundaries: y = 2^-1075 (half-way to 0: some round to 0, the others
// to the least subnormal, and the fast path must leave all of them, within
// 2^-80 of the midpoint, to the slow path), y = 2^-1074 (all the least
// subnormal), y = 1.5 2^-1074 (half-way between the two least subnormals,
// left to the slow path likewise), y = 2^-1022 (subnormal below, normal
// above), y = 2^(-1022 - 1/1024) (the reduction's K changes from -1022 to
// -1023), and the ends of exp_accurate's cases, x = -709.79 and -745.2.
TEST(CrMathSubnormal, ExpAtTheBoundaries) {
    struct Edge {
        const char* what;
        double x0;           // the argument at the boundary, rounded
        double spread;       // the random arguments' largest distance from x0
        bool fast_declines;  // the fast path must leave them all to the slow path
    };
    const Edge edges[] = {
        {"y = 2^-1075", log_of(1.0, -1075), 0x1p-30, true},
        {"y = 2^-1074", log_of(1.0, -1074), 0x1p-23, false},
        {"y = 1.5 2^-1074", log_of(1.5, -1074), 0x1p-30, true},
        {"y = 2^-1022", log_of(1.0, -1022), 0x1p-23, false},
        {"y = 2^(-1022 - 1/1024)", log_of(std::exp2(-1.0 / 1024.0), -1022), 0x1p-23, false},
        {"x = -709.79", -709.79, 0x1p-23, false},
        {"x = -745.2", -745.2, 0x1p-23, false},
    };
    Draw d(22);
    for (const Edge& e : edges) {
        std::vector<double> xs;
        double x = e.x0;
        for (int i = 0; i < 64; ++i) x = std::nextafter(x, 0.0);
        for (int i = 0; i < 129; ++i, x = std::nextafter(x, -inf)) xs.push_back(x);
        for (int i = 0; i < 512; ++i) xs.push_back(e.x0 + d.uniform(-e.spread, e.spread));
        long zeros = 0, least = 0, below_min_normal = 0, fast = 0;
        for (double v : xs) {
            const double y = bbn::cr::exp(v), want = ref1(mpfr_exp, v);
            EXPECT_TRUE(same(y, want)) << e.what << ": exp(" << hex(v) << ") = " << hex(y) << ", MPFR " << hex(want);
            double r;
            if (exp_fast(v, r)) {
                ++fast;
                EXPECT_TRUE(same(r, want)) << e.what << ": fast path at " << hex(v);
            }
            zeros += y == 0.0;
            least += y == dmin;
            below_min_normal += y < 0x1p-1022;
        }
        const long n = static_cast<long>(xs.size());
        if (e.fast_declines) {
            EXPECT_EQ(fast, 0) << e.what;
        } else {
            EXPECT_GE(fast, n - 1) << e.what;
        }
        if (e.x0 == log_of(1.0, -1075)) {
            EXPECT_GT(zeros, 0);
            EXPECT_GT(least, 0);
        }
        if (e.x0 == log_of(1.0, -1074)) {
            EXPECT_EQ(least, n);
        }
        if (e.x0 == log_of(1.0, -1022)) {
            EXPECT_GT(below_min_normal, 0);
            EXPECT_LT(below_min_normal, n);
        }
    }
}

// pow with results at the boundaries of the subnormal range: exact powers of
// two (which the fast path must settle), the exact half-way case 2^-1075
// (ties to even: +-0, left to the slow path), and inexact ones around them,
// against MPFR.
TEST(CrMathSubnormal, PowAtTheBoundaries) {
    struct Case {
        double x, y;
        double want;        // the expected result (NaN: MPFR's)
        bool fast_settles;  // the fast path must settle it
    };
    const Case cases[] = {
        {2.0, -1022.0, 0x1p-1022, true},
        {2.0, -1023.0, 0x1p-1023, true},
        {2.0, -1050.0, 0x1p-1050, true},
        {2.0, -1074.0, dmin, true},
        {4.0, -537.0, dmin, true},
        {0.5, 1073.0, 2 * dmin, true},
        {-2.0, -1073.0, -2 * dmin, true},
        {2.0, -1075.0, 0.0, false},
        {-2.0, -1075.0, -0.0, false},
        {0.25, 537.5, 0.0, false},
        {2.0, -1073.5, dmin, false},
        {2.0, -1074.5, dmin, false},
        {2.0, -1075.5, 0.0, false},
        {2.0, -1022.5, qnan, false},
        {2.0, -1021.99, qnan, false},
        {3.0, -678.0, qnan, false},
        {10.0, -320.0, qnan, false},
        {10.0, -323.0, qnan, false},
        {-10.0, -321.0, qnan, false},
        {1e-300, 1.025, qnan, false},
        {1.0 + 0x1p-30, -0x1.ep39, qnan, false},
    };
    for (const Case& c : cases) {
        const std::string what = "pow(" + hex(c.x) + ", " + hex(c.y) + ")";
        const double want = std::isnan(c.want) ? ref_pow(c.x, c.y) : c.want;
        EXPECT_TRUE(same(want, ref_pow(c.x, c.y))) << what << ": the table disagrees with MPFR";
        EXPECT_TRUE(same(bbn::cr::pow(c.x, c.y), want)) << what << " = " << hex(bbn::cr::pow(c.x, c.y)) << ", expected " << hex(want);
        double r;
        if (c.fast_settles) {
            EXPECT_TRUE(pow_fast(c.x, c.y, r) && same(r, want)) << what << ": the fast path did not settle it";
        }
    }
}

TEST(CrMathSpecial, ValuesOfC) {
    struct Case {
        const char* what;
        double got, expected;
    };
    const Case cases[] = {
        {"exp(0)", bbn::cr::exp(0.0), 1.0},
        {"exp(-0)", bbn::cr::exp(-0.0), 1.0},
        {"exp(inf)", bbn::cr::exp(inf), inf},
        {"exp(-inf)", bbn::cr::exp(-inf), 0.0},
        {"exp(nan)", bbn::cr::exp(qnan), qnan},
        {"exp(710)", bbn::cr::exp(710.0), inf},
        {"exp(-746)", bbn::cr::exp(-746.0), 0.0},
        {"exp(-745)", bbn::cr::exp(-745.0), dmin},  // 4.9e-324: the least subnormal
        {"exp(-740)", bbn::cr::exp(-740.0), ref1(mpfr_exp, -740.0)},
        {"exp(709.78)", bbn::cr::exp(709.78), ref1(mpfr_exp, 709.78)},
        {"exp(2^-54)", bbn::cr::exp(0x1p-54), 1.0},
        {"exp(2^-53)", bbn::cr::exp(0x1p-53), 1.0 + 0x1p-52},
        {"log(1)", bbn::cr::log(1.0), 0.0},
        {"log(0)", bbn::cr::log(0.0), -inf},
        {"log(-0)", bbn::cr::log(-0.0), -inf},
        {"log(-1)", bbn::cr::log(-1.0), qnan},
        {"log(inf)", bbn::cr::log(inf), inf},
        {"log(-inf)", bbn::cr::log(-inf), qnan},
        {"log(nan)", bbn::cr::log(qnan), qnan},
        {"log(2^-1074)", bbn::cr::log(dmin), ref1(mpfr_log, dmin)},
        {"log(max)", bbn::cr::log(dmax), ref1(mpfr_log, dmax)},
        {"log(2)", bbn::cr::log(2.0), 0x1.62e42fefa39efp-1},
        {"atanh(0)", bbn::cr::atanh(0.0), 0.0},
        {"atanh(-0)", bbn::cr::atanh(-0.0), -0.0},
        {"atanh(1)", bbn::cr::atanh(1.0), inf},
        {"atanh(-1)", bbn::cr::atanh(-1.0), -inf},
        {"atanh(1.5)", bbn::cr::atanh(1.5), qnan},
        {"atanh(-inf)", bbn::cr::atanh(-inf), qnan},
        {"atanh(nan)", bbn::cr::atanh(qnan), qnan},
        {"atanh(2^-1074)", bbn::cr::atanh(dmin), dmin},
        {"atanh(0.5)/0.5", bbn::cr::atanh(0.5) / 0.5, 1.0986122886681098},
        {"pow(4, 1.5)", bbn::cr::pow(4.0, 1.5), 8.0},
        {"pow(2, -1074)", bbn::cr::pow(2.0, -1074.0), dmin},
        {"pow(2, -1075)", bbn::cr::pow(2.0, -1075.0), 0.0},
        {"pow(2, 1023)", bbn::cr::pow(2.0, 1023.0), 0x1p1023},
        {"pow(2, 1024)", bbn::cr::pow(2.0, 1024.0), inf},
        {"pow(10, 22)", bbn::cr::pow(10.0, 22.0), 1e22},
        {"pow(9, 0.5)", bbn::cr::pow(9.0, 0.5), 3.0},
        {"pow(nan, 0)", bbn::cr::pow(qnan, 0.0), 1.0},
        {"pow(1, nan)", bbn::cr::pow(1.0, qnan), 1.0},
        {"pow(-1, inf)", bbn::cr::pow(-1.0, inf), 1.0},
        {"pow(-1, -inf)", bbn::cr::pow(-1.0, -inf), 1.0},
        {"pow(nan, 1)", bbn::cr::pow(qnan, 1.0), qnan},
        {"pow(2, nan)", bbn::cr::pow(2.0, qnan), qnan},
        {"pow(0, -1)", bbn::cr::pow(0.0, -1.0), inf},
        {"pow(-0, -1)", bbn::cr::pow(-0.0, -1.0), -inf},
        {"pow(-0, -2)", bbn::cr::pow(-0.0, -2.0), inf},
        {"pow(-0, -0.5)", bbn::cr::pow(-0.0, -0.5), inf},
        {"pow(-0, 3)", bbn::cr::pow(-0.0, 3.0), -0.0},
        {"pow(-0, 2)", bbn::cr::pow(-0.0, 2.0), 0.0},
        {"pow(0, -inf)", bbn::cr::pow(0.0, -inf), inf},
        {"pow(0.5, inf)", bbn::cr::pow(0.5, inf), 0.0},
        {"pow(0.5, -inf)", bbn::cr::pow(0.5, -inf), inf},
        {"pow(2, inf)", bbn::cr::pow(2.0, inf), inf},
        {"pow(2, -inf)", bbn::cr::pow(2.0, -inf), 0.0},
        {"pow(-inf, -3)", bbn::cr::pow(-inf, -3.0), -0.0},
        {"pow(-inf, -2)", bbn::cr::pow(-inf, -2.0), 0.0},
        {"pow(-inf, 3)", bbn::cr::pow(-inf, 3.0), -inf},
        {"pow(-inf, 0.5)", bbn::cr::pow(-inf, 0.5), inf},
        {"pow(inf, -1)", bbn::cr::pow(inf, -1.0), 0.0},
        {"pow(-8, 1/3)", bbn::cr::pow(-8.0, 1.0 / 3.0), qnan},
        {"pow(-2, 3)", bbn::cr::pow(-2.0, 3.0), -8.0},
        {"pow(-2, 1e300)", bbn::cr::pow(-2.0, 1e300), inf},
        {"pow(-0.5, 1e300)", bbn::cr::pow(-0.5, 1e300), 0.0},
        {"pow(-3, -1)", bbn::cr::pow(-3.0, -1.0), ref_pow(-3.0, -1.0)},
        {"pow(1 + 2^-52, 2^70)", bbn::cr::pow(1.0 + 0x1p-52, 0x1p70), inf},
        {"pow(1 + 2^-52, 2^60)", bbn::cr::pow(1.0 + 0x1p-52, 0x1p60), ref_pow(1.0 + 0x1p-52, 0x1p60)},
        {"pow(2^-1074, 0.5)", bbn::cr::pow(dmin, 0.5), 0x1p-537},
        {"pow(max, 1e-300)", bbn::cr::pow(dmax, 1e-300), 1.0},
    };
    for (const Case& c : cases) EXPECT_TRUE(same(c.got, c.expected)) << c.what << " = " << hex(c.got) << ", expected " << hex(c.expected);
}

// A hard input: the function, its argument(s), and the result's distance from
// the nearest midpoint in units of the result's ulp (computed at 400 bits).
struct Hard {
    int fn;     // 0 exp, 1 log, 2 atanh, 3 pow
    double x;   // argument
    double y;   // exponent of pow
};

// |exact / ulp - (k + 1/2)| for the nearest integer k (exact at 400 bits).
double midpoint_distance(const Hard& h) {
    mpfr_t a, b, v;
    mpfr_inits2(400, a, b, v, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, h.x, MPFR_RNDN);
    mpfr_set_d(b, h.y, MPFR_RNDN);
    switch (h.fn) {
        case 0: mpfr_exp(v, a, MPFR_RNDN); break;
        case 1: mpfr_log(v, a, MPFR_RNDN); break;
        case 2: mpfr_atanh(v, a, MPFR_RNDN); break;
        default: mpfr_pow(v, a, b, MPFR_RNDN);
    }
    mpfr_abs(v, v, MPFR_RNDN);
    const long e = mpfr_get_exp(v);  // v in [2^(e-1), 2^e)
    mpfr_mul_2si(v, v, 53 - e, MPFR_RNDN);  // the ulp is now 1
    mpfr_frac(v, v, MPFR_RNDN);
    mpfr_sub_d(v, v, 0.5, MPFR_RNDN);
    const double d = std::fabs(mpfr_get_d(v, MPFR_RNDN));
    mpfr_clears(a, b, v, static_cast<mpfr_ptr>(nullptr));
    return d;
}

// x in [2^-25, 2^-24) with (atanh(x) - x) / ulp(x) = x^3 / (3 u) + ... near
// target_ulps + 1/2 (u = ulp(x) = 2^-77): the value moves by about 2^-50 ulp
// per step of x, so some step lands within about 2^-51 ulp of the midpoint.
double atanh_hard_near(double target_ulps) {
    const double x0 = std::cbrt(3.0 * 0x1p-77 * target_ulps);
    double best = x0, best_d = 1.0;
    double x = x0;
    for (int i = 0; i < 12; ++i) x = std::nextafter(x, 0.0);
    for (int i = 0; i < 24; ++i, x = std::nextafter(x, 1.0)) {
        const double d = midpoint_distance({2, x, 0.0});
        if (d < best_d) {
            best_d = d;
            best = x;
        }
    }
    return best;
}

// Candidates built near midpoints, kept where the exact result lies within
// 2^-40 ulp of the midpoint: far inside every fast path's error bound, so
// only the slow path can round them.
std::vector<Hard> hard_inputs() {
    std::vector<Hard> c;
    // exp((2k+1) 2^-53) = 1 + (2k+1) 2^-53 + ...: a midpoint of [1, 2) plus
    // x^2/2; exp(-(2k+1) 2^-54) likewise below 1.
    for (int k = 0; k < 40; ++k) {
        c.push_back({0, (2 * k + 1) * 0x1p-53, 0.0});
        if (k > 0) c.push_back({0, -(2 * k + 1) * 0x1p-54, 0.0});
    }
    // log(1 - j 2^-53) and log(1 + j 2^-52): -t - t^2/2 or t - t^2/2 with
    // t^2/2 at half an ulp for suitable j, the next term the distance.
    for (int j = 1; j < 200; ++j) {
        c.push_back({1, 1.0 - j * 0x1p-53, 0.0});
        c.push_back({1, 1.0 + j * 0x1p-52, 0.0});
    }
    // atanh near 2^-25 (x^3/3 at a midpoint of x's ulp), both signs.
    for (double target : {1.5, 2.5, 3.5, 4.5, 5.5}) {
        const double x = atanh_hard_near(target);
        c.push_back({2, x, 0.0});
        c.push_back({2, -x, 0.0});
    }
    // pow with exact midpoints: odd squares and cubes of 54 bits.
    for (double x = 94906267.0; x < 94906280.0; x += 2.0) {
        c.push_back({3, x, 2.0});
        c.push_back({3, x * 0x1p-40, 2.0});
    }
    for (double x = 208065.0; x < 208080.0; x += 2.0) c.push_back({3, x, 3.0});
    std::vector<Hard> v;
    for (const Hard& h : c)
        if (midpoint_distance(h) < 0x1p-40) v.push_back(h);
    return v;
}

double cr_of(const Hard& h) {
    switch (h.fn) {
        case 0: return bbn::cr::exp(h.x);
        case 1: return bbn::cr::log(h.x);
        case 2: return bbn::cr::atanh(h.x);
        default: return bbn::cr::pow(h.x, h.y);
    }
}

bool fast_settles(const Hard& h) {
    double r;
    switch (h.fn) {
        case 0: return exp_fast(h.x, r);
        case 1: return log_fast(h.x, r);
        case 2: return atanh_fast(h.x, r);
        default: return pow_fast(h.x, h.y, r);
    }
}

double ref_of(const Hard& h) {
    switch (h.fn) {
        case 0: return ref1(mpfr_exp, h.x);
        case 1: return ref1(mpfr_log, h.x);
        case 2: return ref1(mpfr_atanh, h.x);
        default: return ref_pow(h.x, h.y);
    }
}

TEST(CrMathHard, NearMidpointsTheSlowPathDecides) {
    const char* names[] = {"exp", "log", "atanh", "pow"};
    int count[4] = {0, 0, 0, 0};
    for (const Hard& h : hard_inputs()) {
        const std::string what = std::string(names[h.fn]) + "(" + hex(h.x) + (h.fn == 3 ? ", " + hex(h.y) : "") + ")";
        EXPECT_FALSE(fast_settles(h)) << what << ": the fast path claimed to settle it";
        EXPECT_TRUE(same(cr_of(h), ref_of(h))) << what << " = " << hex(cr_of(h)) << ", MPFR " << hex(ref_of(h));
        ++count[h.fn];
    }
    for (int c : count) EXPECT_GE(c, 4);
    EXPECT_GE(count[0], 20);
}

// The slow path (multi-limb arithmetic on the stack) gives the same bits when
// called from several threads at once as from one.
TEST(CrMathParallel, SlowPathGivesTheSameBitsOnEveryThread) {
    const std::vector<Hard> in = hard_inputs();
    std::vector<double> one(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) one[i] = cr_of(in[i]);
    std::vector<std::vector<double>> got(4, std::vector<double>(in.size()));
    std::vector<std::thread> th;
    for (int t = 0; t < 4; ++t)
        th.emplace_back([&, t] {
            for (int rep = 0; rep < 3; ++rep)
                for (std::size_t i = 0; i < in.size(); ++i) got[t][i] = cr_of(in[(i + t) % in.size()]);
        });
    for (auto& x : th) x.join();
    for (int t = 0; t < 4; ++t)
        for (std::size_t i = 0; i < in.size(); ++i) EXPECT_TRUE(same(got[t][i], one[(i + t) % in.size()])) << t << " " << i;
}

}  // namespace

namespace {

TEST(CrMathTables, GeneratorReproducesCommittedTables) {
    std::FILE* p = popen(BBN_GEN_CRMATH, "r");
    ASSERT_NE(p, nullptr);
    std::string generated;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) generated.append(buf, n);
    ASSERT_EQ(pclose(p), 0);
    std::FILE* f = std::fopen(BBN_SOURCE_DIR "/crmath/crmath_tables.hpp", "rb");
    ASSERT_NE(f, nullptr);
    std::string committed;
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) committed.append(buf, n);
    std::fclose(f);
    EXPECT_TRUE(generated == committed) << "crmath/crmath_tables.hpp differs from the generator's output";
}

}  // namespace

namespace {

// Two facts of the log reduction that its error analysis (crmath_fast.hpp)
// takes from the table: over the inputs of each index j, M in [1 + (j -
// 1/2)/256, 1 + (j + 1/2)/256), z = M r_j - 1 stays within Z = 0.0029259,
// and, where log_l[j] is not zero, |log_l[j].hi| >= 1.33 max |z|, so the
// sum with z is a fast_two_sum. The products at the interval ends are exact
// (r_j has 9 bits), so the maxima are exact too.
TEST(CrMathTables, LogReductionBounds) {
    namespace t = bbn::cr::tables;
    for (int j = 0; j <= 256; ++j) {
        const double lo = j == 0 ? 1.0 : 1.0 + (2 * j - 1) / 512.0;
        const double hi = j == 256 ? 2.0 : 1.0 + (2 * j + 1) / 512.0;
        const double z = std::fmax(std::fabs(lo * t::log_r[j] - 1.0), std::fabs(hi * t::log_r[j] - 1.0));
        EXPECT_LE(z, 0.0029259) << j;
        if (t::log_l[j].hi != 0.0) {
            EXPECT_GE(std::fabs(t::log_l[j].hi), 1.33 * z) << j;
        }
        if (j == 0 || j == 256) {
            EXPECT_EQ(t::log_l[j].hi, 0.0) << j;
        }
    }
}

}  // namespace

namespace {

using bbn::cr::Lanes;
using bbn::cr::detail::exp_accurate;
using bbn::cr::detail::exp_quick;

// The arguments of exp the program forms: its clamped range, Boltzmann
// factors, any magnitude of either sign, and the node pattern of the weak
// rates (+-E/kT, +-(E -+ Q)/kT_nu).
double exp_argument(Draw& d, long i) {
    switch (i % 4) {
        case 0: return d.uniform(-700.0, 700.0);
        case 1: return d.uniform(-60.0, 60.0);
        case 2: return (d.coin() ? -1.0 : 1.0) * std::ldexp(1.0, -1074 + static_cast<int>(d.g() % 1085)) * d.uniform(1.0, 2.0);
        default: {
            const double kt = std::exp(d.uniform(std::log(0.005), std::log(10.0)));
            const double e = 0.511 + 40.0 * d.uniform(0.0, 1.0) * kt;
            return (d.coin() ? -1.0 : 1.0) * (e + (d.coin() ? -1.29333 : 1.29333)) / (0.7 * kt);
        }
    }
}

// Both lanes of exp(Lanes) against exp(double) and MPFR on random pairs;
// the pairs where exactly one lane leaves the quick stage undecided (about
// 0.7% of them) are counted, so that the per-lane fallback is exercised.
TEST(CrMathRandom, ExpLanesMatchScalarAndMpfr) {
    Draw d(15);
    Tally t;
    long one_undecided = 0;
    const long n = samples() / 2;
    for (long i = 0; i < n; ++i) {
        const Lanes x = {exp_argument(d, 2 * i), exp_argument(d, 2 * i + 1)};
        const Lanes y = bbn::cr::exp(x);
        double r;
        if (exp_quick(x[0], r) != exp_quick(x[1], r)) ++one_undecided;
        for (int l = 0; l < 2; ++l) {
            t.check("lane " + std::to_string(l) + " of (" + hex(x[0]) + ", " + hex(x[1]) + ") against scalar", y[l],
                    bbn::cr::exp(x[l]));
            t.check("lane " + std::to_string(l) + " of (" + hex(x[0]) + ", " + hex(x[1]) + ")", y[l], ref1(mpfr_exp, x[l]));
        }
    }
    EXPECT_EQ(t.wrong, 0) << "first: exp(" << t.first << ")";
    EXPECT_GT(one_undecided, n / 1000);
}

// Each special input in either lane, beside an ordinary value, a special
// one, or a hard one (undecided by both fast stages).
TEST(CrMathLanes, SpecialValuesInEitherLane) {
    const double specials[] = {0.0,     -0.0,    inf,        -inf,        qnan,         -qnan,  708.0,   -708.0,
                               708.25,  -708.25, 709.78,     709.79,      709.8,        710.0,  -709.0,  -740.0,
                               -745.13, -746.0,  0x1p-54,    -0x1p-54,    0x1p-53,      dmin,   -dmin,   dmax,
                               -dmax,   1e-300,  0x1.62e42fefa39efp9, -0x1.74385446d71c3p9, 1.0, -1.0};
    const double partners[] = {0.5, -3.25, 700.0, -700.0, inf, qnan, 0x1.8p-52};
    for (double s : specials)
        for (double p : partners)
            for (int l = 0; l < 2; ++l) {
                const Lanes x = l == 0 ? Lanes{s, p} : Lanes{p, s};
                const Lanes y = bbn::cr::exp(x);
                for (int m = 0; m < 2; ++m) {
                    EXPECT_TRUE(same(y[m], bbn::cr::exp(x[m])) && same(y[m], ref1(mpfr_exp, x[m])))
                        << "lane " << m << " of exp(" << hex(x[0]) << ", " << hex(x[1]) << ") = " << hex(y[m])
                        << ", MPFR " << hex(ref1(mpfr_exp, x[m]));
                }
            }
}

// Inputs the quick stage leaves undecided and the accurate stage settles
// (found among random ones), and inputs only the slow path settles, in one
// lane or both, beside ordinary values.
TEST(CrMathLanes, UndecidedLanesFallBack) {
    std::vector<double> undecided;
    Draw d(16);
    while (undecided.size() < 40) {
        const double x = d.uniform(-700.0, 700.0);
        double r;
        if (!exp_quick(x, r)) {
            EXPECT_TRUE(exp_accurate(x, r)) << hex(x);
            undecided.push_back(x);
        }
    }
    for (const Hard& h : hard_inputs())
        if (h.fn == 0) undecided.push_back(h.x);
    const double ordinary[] = {0.25, -17.5, 650.0};
    for (std::size_t i = 0; i < undecided.size(); ++i) {
        const double u = undecided[i];
        const Lanes cases[] = {{u, ordinary[i % 3]}, {ordinary[i % 3], u}, {u, undecided[(i + 1) % undecided.size()]}};
        for (const Lanes& x : cases) {
            const Lanes y = bbn::cr::exp(x);
            for (int m = 0; m < 2; ++m)
                EXPECT_TRUE(same(y[m], ref1(mpfr_exp, x[m])))
                    << "lane " << m << " of exp(" << hex(x[0]) << ", " << hex(x[1]) << ") = " << hex(y[m]);
        }
    }
}

// exp(Lanes4), lane by lane, against exp(double) (itself checked against
// MPFR above) and MPFR: random quadruples, each special input in each lane
// beside ordinary values, and undecided inputs (quick stage, or both fast
// stages) in one lane or several, so that the per-lane fallback runs.
TEST(CrMathLanes, FourLanesMatchScalar) {
    using bbn::cr::Lanes4;
    auto check = [](const Lanes4& x) {
        const Lanes4 y = bbn::cr::exp(x);
        for (int m = 0; m < 4; ++m) {
            const double want = bbn::cr::exp(x[m]);
            if (!(same(y[m], want) && same(want, ref1(mpfr_exp, x[m])))) {
                ADD_FAILURE() << "lane " << m << " of exp(" << hex(x[0]) << ", " << hex(x[1]) << ", " << hex(x[2])
                              << ", " << hex(x[3]) << ") = " << hex(y[m]) << ", scalar " << hex(want);
                return false;
            }
        }
        return true;
    };
    Draw d(18);
    const long n = samples() / 4;
    for (long i = 0; i < n; ++i) {
        const Lanes4 x = {exp_argument(d, 4 * i), exp_argument(d, 4 * i + 1), exp_argument(d, 4 * i + 2),
                          exp_argument(d, 4 * i + 3)};
        if (!check(x)) return;
    }
    std::vector<double> odd = {0.0, -0.0, inf, -inf, qnan, 708.0, -708.0, 709.79, 710.0, -745.13, -746.0,
                               0x1p-54, dmin, -dmax, 1e-300};
    std::vector<double> undecided;
    while (undecided.size() < 12) {
        const double x = d.uniform(-700.0, 700.0);
        double r;
        if (!exp_quick(x, r)) undecided.push_back(x);
    }
    for (const Hard& h : hard_inputs())
        if (h.fn == 0) undecided.push_back(h.x);
    odd.insert(odd.end(), undecided.begin(), undecided.end());
    const Lanes4 base = {0.5, -3.25, 650.0, -17.5};
    for (std::size_t i = 0; i < odd.size(); ++i)
        for (int l = 0; l < 4; ++l) {
            Lanes4 x = base;
            x[l] = odd[i];
            if (!check(x)) return;
            x[(l + 1) % 4] = odd[(i + 1) % odd.size()];
            x[(l + 2) % 4] = undecided[i % undecided.size()];
            if (!check(x)) return;
        }
}

// exp_n against exp(double) for every length up to 9 (odd tails), into a
// separate array and in place.
TEST(CrMathLanes, ArrayMatchesScalar) {
    Draw d(17);
    for (int n = 0; n <= 9; ++n) {
        std::vector<double> x(n), y(n + 1, -1.0);
        for (int i = 0; i < n; ++i) x[i] = exp_argument(d, i);
        if (n > 2) x[1] = qnan;
        bbn::cr::exp_n(x.data(), y.data(), n);
        std::vector<double> z = x;
        bbn::cr::exp_n(z.data(), z.data(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(same(y[i], bbn::cr::exp(x[i]))) << n << " " << i;
            EXPECT_TRUE(same(z[i], y[i])) << n << " " << i;
        }
        EXPECT_EQ(y[n], -1.0) << "exp_n wrote past its end, n = " << n;
    }
}

// The quick stage's value against MPFR: Th + Tl + m within the bound its
// error analysis proves (2^-61.738 T, crmath_fast.hpp), on
// random inputs and on inputs at the ends of the reduction (|r| near its
// maximum, the largest table values, the largest |k|); and it leaves at most
// 1% of the program's arguments to the accurate stage.
TEST(CrMathExpQuick, ErrorWithinItsBound) {
    namespace t = bbn::cr::tables;
    const double bound = std::exp2(-61.738);
    Draw d(18);
    std::vector<double> xs;
    for (int i = 0; i < 200000; ++i) xs.push_back(d.uniform(-708.0, 708.0));
    for (int i = 0; i < 20000; ++i) xs.push_back(d.uniform(-1.0, 1.0) * std::ldexp(1.0, -static_cast<int>(d.g() % 60)));
    // x just inside the half-way points (k +- 1/2) c of the reduction.
    const double c = 0x1.62e42fefa39efp-1 / 512;
    for (int i = 0; i < 20000; ++i) {
        const double k = std::floor(d.uniform(-522900.0, 522900.0));
        const double off = 0.5 - std::ldexp(d.uniform(0.0, 1.0), -20);
        xs.push_back((k + (d.coin() ? off : -off)) * c);
        const double kj = 512.0 * std::floor(k / 512.0) + 511.0;  // j = 511
        xs.push_back((kj + (d.coin() ? off : -off)) * c);
    }
    mpfr_t y, v;
    mpfr_inits2(200, y, v, static_cast<mpfr_ptr>(nullptr));
    double worst = 0.0;
    std::string worst_x;
    long undecided = 0;
    for (double x : xs) {
        const double z = x * t::exp_inv_c + 0x1.8p52;
        const double kd = z - 0x1.8p52;
        std::uint64_t zb;
        std::memcpy(&zb, &z, sizeof zb);
        const t::DoubleDouble& tj = t::exp_t[zb & 511];
        const double m = bbn::cr::detail::exp_quick_m(x, kd, tj.hi, tj.lo);
        const long big_k = static_cast<long>(std::floor(kd / 512.0));
        mpfr_set_d(y, x, MPFR_RNDN);
        mpfr_exp(y, y, MPFR_RNDN);
        mpfr_mul_2si(y, y, -big_k, MPFR_RNDN);
        mpfr_set_d(v, tj.hi, MPFR_RNDN);
        mpfr_add_d(v, v, tj.lo, MPFR_RNDN);
        mpfr_add_d(v, v, m, MPFR_RNDN);
        mpfr_sub(v, v, y, MPFR_RNDN);
        mpfr_div_d(v, v, tj.hi + tj.lo, MPFR_RNDN);  // relative to T (within 2^-53)
        const double rel = std::fabs(mpfr_get_d(v, MPFR_RNDN));
        if (rel > worst) {
            worst = rel;
            worst_x = hex(x);
        }
        double r;
        if (!exp_quick(x, r)) ++undecided;
    }
    mpfr_clears(y, v, static_cast<mpfr_ptr>(nullptr));
    EXPECT_LT(worst, bound) << "at x = " << worst_x;
    EXPECT_LT(undecided, static_cast<long>(xs.size() / 100));
    std::printf("quick stage of exp: largest error 2^%.3f T (bound 2^-61.738 T), %ld of %zu undecided\n",
                std::log2(worst), undecided, xs.size());
}

}  // namespace

namespace {

// The quick stage of log against MPFR: |h + l - log a| <= err, the bound its
// error analysis proves (crmath_fast.hpp), on arguments near 1 (where the
// bound is tightest relative to the result), just past the first table
// entries, over the program's range and over every positive double; and with
// a low part, on the arguments v = 1 + 2a/(1 - a) atanh forms. It leaves at
// most 1% of the program's log and atanh arguments to the accurate stage.
TEST(CrMathLogQuick, ErrorWithinItsBound) {
    Draw d(19);
    struct Arg {
        double ah, al;
    };
    std::vector<Arg> args;
    for (int i = 0; i < 40000; ++i) {
        args.push_back({1.0 + d.uniform(-1.0, 1.0) * std::ldexp(1.0, -9 - static_cast<int>(d.g() % 40)), 0.0});
        args.push_back({d.uniform(1.0, 1.03), 0.0});
        args.push_back({std::exp(d.uniform(-60.0, 60.0)), 0.0});
        double x;
        do {
            x = d.any_positive();
        } while (!(x >= 0x1p-1022));
        args.push_back({x, 0.0});
        const double a = d.coin() ? d.uniform(0.001, 1.0) : std::ldexp(d.uniform(1.0, 2.0), -27 + static_cast<int>(d.g() % 27));
        const bbn::cr::detail::DD v = bbn::cr::detail::atanh_arg(a);
        args.push_back({v.hi, v.lo});
    }
    args.push_back({1.0, 0.0});
    mpfr_t y, s;
    mpfr_inits2(200, y, s, static_cast<mpfr_ptr>(nullptr));
    long over = 0;
    std::string first;
    double worst = 0.0;  // largest error / err
    for (const Arg& g : args) {
        const bbn::cr::detail::LogResult q = g.al == 0.0 ? bbn::cr::detail::log_quick_core<false>(g.ah, 0.0, 0)
                                                         : bbn::cr::detail::log_quick_core<true>(g.ah, g.al, 0);
        mpfr_set_d(y, g.ah, MPFR_RNDN);
        mpfr_add_d(y, y, g.al, MPFR_RNDN);  // exact at 200 bits
        mpfr_log(y, y, MPFR_RNDN);
        mpfr_set_d(s, q.h, MPFR_RNDN);
        mpfr_add_d(s, s, q.l, MPFR_RNDN);
        mpfr_sub(s, s, y, MPFR_RNDN);
        const double e = std::fabs(mpfr_get_d(s, MPFR_RNDN));
        if (e > q.err && over++ == 0) first = hex(g.ah) + " + " + hex(g.al);
        if (q.err > 0.0) worst = std::fmax(worst, e / q.err);
    }
    mpfr_clears(y, s, static_cast<mpfr_ptr>(nullptr));
    EXPECT_EQ(over, 0) << "first: log(" << first << ")";
    std::printf("quick stage of log: largest error %.3f of its bound\n", worst);

    long undecided_log = 0, undecided_atanh = 0;
    const long n = 200000;
    for (long i = 0; i < n; ++i) {
        double r;
        if (!bbn::cr::detail::log_quick(std::exp(d.uniform(-60.0, 60.0)), r)) ++undecided_log;
        if (!bbn::cr::detail::atanh_quick(d.uniform(0.001, 1.0), r)) ++undecided_atanh;
    }
    EXPECT_LT(undecided_log, n / 100);
    EXPECT_LT(undecided_atanh, n / 100);
}

}  // namespace
