// Correctly rounded exp, log, pow and atanh for double, in round-to-nearest
// (ties to even): each returns the double nearest to the exact value, so the
// result is the same on every IEEE-754 machine, whatever its C library and
// whether or not it has fused multiply-add. The whole library computes these
// four functions only here.
//
// Each function follows Ziv's strategy: a fast path in double-double
// arithmetic with a proven bound on its error, a test whether that bound
// settles the rounding, and, for the rare inputs it does not settle, a slow
// path in multi-limb arithmetic (crmath/mp_arith.hpp) run in Ziv's loop from
// 128 to 1536 bits (an input still undecided at 1536 bits, never met, would
// get the rounding of the last approximation).
// The fast paths are inline (crmath/crmath_fast.hpp, which holds the error
// analysis); the slow paths are out of line (crmath/crmath.cpp). Special
// values follow C (Annex F): exp(+-inf) = +inf, +0; log(+-0) = -inf,
// log(x < 0) = NaN; pow(x, +-0) = 1, pow(1, y) = 1, pow(x < 0, non-integer)
// = NaN, ...; atanh(+-1) = +-inf, atanh(|x| > 1) = NaN; signed zeros are
// kept.
#pragma once

#include "crmath/crmath_fast.hpp"

namespace bbn::cr {

namespace detail {

// The fast paths alone (crmath/crmath_fast.hpp): each returns true and
// stores the correctly rounded result in out when its error bound settles the
// rounding (always for the special values), false when only the slow path can
// decide (out is then unspecified). For tests and benchmarks: counting the
// false returns over a run's inputs gives the frequency of the slow path.
//   bool exp_fast(double x, double& out);
//   bool log_fast(double x, double& out);
//   bool pow_fast(double x, double y, double& out);
//   bool atanh_fast(double x, double& out);

// The slow paths alone (crmath/crmath.cpp, which holds their error
// analysis), correct for every input, special values included; rarely
// called, so kept out of line and out of the callers' hot code. They keep
// no state and allocate nothing: safe from any number of threads.
[[gnu::cold, gnu::noinline]] double exp_slow(double x);
[[gnu::cold, gnu::noinline]] double log_slow(double x);
[[gnu::cold, gnu::noinline]] double pow_slow(double x, double y);
[[gnu::cold, gnu::noinline]] double atanh_slow(double x);

}  // namespace detail

// exp(x), log(x), pow(x, y), atanh(x), correctly rounded (see above).
inline double exp(double x) {
    double r;
    if (detail::exp_fast(x, r)) [[likely]] return r;
    return detail::exp_slow(x);
}

inline double log(double x) {
    double r;
    if (detail::log_fast(x, r)) [[likely]] return r;
    return detail::log_slow(x);
}

inline double pow(double x, double y) {
    double r;
    if (detail::pow_fast(x, y, r)) [[likely]] return r;
    return detail::pow_slow(x, y);
}

inline double atanh(double x) {
    double r;
    if (detail::atanh_fast(x, r)) [[likely]] return r;
    return detail::atanh_slow(x);
}

}  // namespace bbn::cr
