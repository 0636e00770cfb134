// Correctly rounded exp, log, pow and atanh for double, in round-to-nearest
// (ties to even): each returns the double nearest to the exact value, so the
// result is the same on every IEEE-754 machine, whatever its C library and
// whether or not it has fused multiply-add. The whole library computes these
// four functions only here.
//
// Each function follows Ziv's strategy: a fast path in double-double
// arithmetic with a proven bound on its error, a test whether that bound
// settles the rounding, and, for the rare inputs it does not settle, GNU MPFR
// (crmath/crmath.cpp holds the error analysis). Special values follow C
// (Annex F): exp(+-inf) = +inf, +0; log(+-0) = -inf, log(x < 0) = NaN;
// pow(x, +-0) = 1, pow(1, y) = 1, pow(x < 0, non-integer) = NaN, ...;
// atanh(+-1) = +-inf, atanh(|x| > 1) = NaN; signed zeros are kept.
#pragma once

namespace bbn::cr {

double exp(double x);
double log(double x);
double pow(double x, double y);
double atanh(double x);

namespace detail {

// The fast paths alone: each returns true and stores the correctly rounded
// result in out when its error bound settles the rounding (always for the
// special values), false when only the slow path can decide (out is then
// unspecified). For tests and benchmarks: counting the false returns over a
// run's inputs gives the frequency of the slow path.
bool exp_fast(double x, double& out);
bool log_fast(double x, double& out);
bool pow_fast(double x, double y, double& out);
bool atanh_fast(double x, double& out);

// The slow paths alone (GNU MPFR), correct for every input.
double exp_slow(double x);
double log_slow(double x);
double pow_slow(double x, double y);
double atanh_slow(double x);

}  // namespace detail

}  // namespace bbn::cr
