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
// exp, log and atanh first try a quick stage (a plain-double polynomial, a
// coarser proven bound and its own rounding test) and go on to the
// double-double one for the fraction of a percent of inputs it leaves
// undecided. The quick stages are inline (crmath/crmath_fast.hpp, which holds
// the error analysis), as is the whole fast path of pow and atanh; the
// double-double stages of exp and log, and the slow paths
// (crmath/crmath.cpp), are out of line. exp also takes two lanes of a GCC
// vector, with the same results lane by lane. Special
// values follow C (Annex F): exp(+-inf) = +inf, +0; log(+-0) = -inf,
// log(x < 0) = NaN; pow(x, +-0) = 1, pow(1, y) = 1, pow(x < 0, non-integer)
// = NaN, ...; atanh(+-1) = +-inf, atanh(|x| > 1) = NaN; signed zeros are
// kept.
#pragma once

#include "crmath/crmath_fast.hpp"

#if defined(BBN_CRMATH_COUNT)
#include <atomic>
#endif

namespace bbn::cr {

#if defined(BBN_CRMATH_COUNT)
// Only in the benchmark build of the library that defines BBN_CRMATH_COUNT
// (the library itself keeps no state): the calls of each function and of its
// slow path, so that a benchmark can give the slow path's share in a whole
// run. Index 0 exp, 1 log, 2 pow, 3 atanh.
struct CallCounts {
    std::atomic<unsigned long long> calls[4];  // calls of exp, log, pow, atanh
    std::atomic<unsigned long long> slow[4];   // of which went to the slow path
};
CallCounts& call_counts();
#define BBN_CR_COUNT(what, i) (::bbn::cr::call_counts().what[i].fetch_add(1, std::memory_order_relaxed))
#else
#define BBN_CR_COUNT(what, i) ((void)0)
#endif

namespace detail {

// The fast paths alone (crmath/crmath_fast.hpp): each returns true and
// stores the correctly rounded result in out when its error bound settles the
// rounding (always for the special values), false when only the slow path can
// decide (out is then unspecified). For tests and benchmarks: counting the
// false returns over a run's inputs gives the frequency of the slow path.
// exp has two stages, each also on its own: exp_quick (|x| <= 708, a bound
// of 2^-61.2, and exp_quick_lanes, the same in two lanes) and exp_accurate
// (every x, 2^-74); exp_fast tries one and then the other.
//   bool exp_fast(double x, double& out);
//   bool exp_quick(double x, double& out);
//   Lanes exp_quick_lanes(Lanes x, LaneBits& ok);
//   bool exp_accurate(double x, double& out);
// log likewise: log_quick (positive normal x, a bound of about 2^-51 zh^2
// beside the accurate stage's 2^-59 zh^2) and log_accurate (every x); and
// atanh: atanh_quick (2^-27 < |x| < 1, through log's quick stage) and
// atanh_accurate (every x).
//   bool log_fast(double x, double& out);
//   bool log_quick(double x, double& out);
//   bool log_accurate(double x, double& out);
//   bool pow_fast(double x, double y, double& out);
//   bool atanh_fast(double x, double& out);
//   bool atanh_quick(double x, double& out);
//   bool atanh_accurate(double x, double& out);

// The slow paths alone (crmath/crmath.cpp, which holds their error
// analysis), correct for every input, special values included; rarely
// called, so kept out of line and out of the callers' hot code. They keep
// no state and allocate nothing: safe from any number of threads.
[[gnu::cold, gnu::noinline]] double exp_slow(double x);
[[gnu::cold, gnu::noinline]] double log_slow(double x);
[[gnu::cold, gnu::noinline]] double pow_slow(double x, double y);
[[gnu::cold, gnu::noinline]] double atanh_slow(double x);

// exp(x) for the inputs its quick stage does not settle: the accurate stage,
// then the slow path. Out of line, so that the callers' inline code is the
// quick stage alone.
[[gnu::noinline]] inline double exp_rest(double x) {
    double r;
    if (exp_accurate(x, r)) [[likely]] return r;
    return exp_slow(x);
}

// log(x) for the inputs its quick stage does not settle (as exp_rest).
[[gnu::noinline]] inline double log_rest(double x) {
    double r;
    if (log_accurate(x, r)) [[likely]] return r;
    return log_slow(x);
}

}  // namespace detail

// Two doubles in one vector register (GCC vector extension), the type of the
// two-lane kernels (the same type as any other 16-byte vector of doubles).
using detail::Lanes;

// exp(x), log(x), pow(x, y), atanh(x), correctly rounded (see above).
inline double exp(double x) {
    BBN_CR_COUNT(calls, 0);
    double r;
    if (detail::exp_quick(x, r)) [[likely]] return r;
    return detail::exp_rest(x);
}

// exp of both lanes, each bit for bit exp(x[i]): the quick stage in both
// lanes, and exp(double)'s later stages for a lane it does not settle (|x[i]|
// > 708, NaN, or an undecided rounding). For callers with two independent
// arguments at hand (the two directions of the weak rates).
inline Lanes exp(Lanes x) {
    BBN_CR_COUNT(calls, 0);
    BBN_CR_COUNT(calls, 0);
    detail::LaneBits ok;
    Lanes y = detail::exp_quick_lanes(x, ok);
    if ((ok[0] & ok[1]) != 0) [[likely]] return y;
    if (ok[0] == 0) y[0] = detail::exp_rest(x[0]);
    if (ok[1] == 0) y[1] = detail::exp_rest(x[1]);
    return y;
}

// exp of four lanes, each bit for bit exp(x[i]), as exp(Lanes). Always
// inlined, so that code compiled for AVX passes the vector in its own
// registers (an out-of-line copy would expect it by another convention).
using detail::Lanes4;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
[[gnu::always_inline]] inline Lanes4 exp(Lanes4 x) {
    for (int i = 0; i < 4; ++i) BBN_CR_COUNT(calls, 0);
    detail::LaneBits4 ok;
    Lanes4 y = detail::exp_quick_lanes4(x, ok);
    if ((ok[0] & ok[1] & ok[2] & ok[3]) != 0) [[likely]] return y;
    for (int i = 0; i < 4; ++i)
        if (ok[i] == 0) y[i] = detail::exp_rest(x[i]);
    return y;
}
#pragma GCC diagnostic pop

// y[i] = exp(x[i]) for 0 <= i < n (two lanes at a time, the last odd one
// alone); x and y may be the same array, but must not overlap otherwise.
inline void exp_n(const double* x, double* y, int n) {
    int i = 0;
    for (; i + 1 < n; i += 2) {
        Lanes v;
        __builtin_memcpy(&v, x + i, sizeof v);
        v = exp(v);
        __builtin_memcpy(y + i, &v, sizeof v);
    }
    if (i < n) y[i] = exp(x[i]);
}

inline double log(double x) {
    BBN_CR_COUNT(calls, 1);
    double r;
    if (detail::log_quick(x, r)) [[likely]] return r;
    return detail::log_rest(x);
}

inline double pow(double x, double y) {
    BBN_CR_COUNT(calls, 2);
    double r;
    if (detail::pow_fast(x, y, r)) [[likely]] return r;
    return detail::pow_slow(x, y);
}

inline double atanh(double x) {
    BBN_CR_COUNT(calls, 3);
    double r;
    if (detail::atanh_fast(x, r)) [[likely]] return r;
    return detail::atanh_slow(x);
}

}  // namespace bbn::cr
