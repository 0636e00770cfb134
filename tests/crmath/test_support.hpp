// What the tests of the correctly rounded functions share: the reference
// (MPFR's correctly rounded double, 53 bits in the exponent range of double
// and subnormalised, the way MPFR documents to emulate IEEE double) and the
// random inputs. Test code only (the library does not use MPFR).
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace bbn::cr::testing {

// f(y) sets the 53-bit y and returns MPFR's ternary value; MPFR's
// per-thread exponent range is set for the call and restored.
template <class F>
double mpfr_reference(F f) {
    const mpfr_exp_t emin = mpfr_get_emin(), emax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t y;
    mpfr_init2(y, 53);
    int t = f(y);
    t = mpfr_check_range(y, t, MPFR_RNDN);
    mpfr_subnormalize(y, t, MPFR_RNDN);
    const double d = mpfr_get_d(y, MPFR_RNDN);
    mpfr_clear(y);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return d;
}

// Random doubles: uniform on [a, b], and log-uniform over every finite
// positive double (a uniform bit pattern below that of +inf).
struct Draw {
    std::mt19937_64 g;  // the generator, seeded by the test
    explicit Draw(std::uint64_t seed) : g(seed) {}
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); }
    double any_positive() {
        for (;;) {
            const std::uint64_t b = g() & 0x7fffffffffffffffULL;
            double x;
            std::memcpy(&x, &b, sizeof x);
            if (std::isfinite(x) && x > 0.0) return x;
        }
    }
    bool coin() { return (g() & 1) != 0; }
};

}  // namespace bbn::cr::testing
