// The slow paths of the correctly rounded exp, log, pow and atanh (see
// crmath.hpp; the fast paths and their error analysis are in
// crmath/crmath_fast.hpp).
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

namespace bbn::cr {

namespace {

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

}  // namespace

namespace detail {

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

}  // namespace bbn::cr
