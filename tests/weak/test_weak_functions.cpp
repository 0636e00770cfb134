/*
 * Checks the small functions under the weak rates one by one: the clamped exponential, the atanh
 * ratio, the Sirlin, Fermi and occupation factors, and the mass correction chi_fm. Where a result
 * must match bit for bit, the expected value is rebuilt here from correctly rounded exp and atanh,
 * or from a longer evaluation that shares no intermediate results. Tolerances appear where the
 * terms are summed in another order or a derivative is taken numerically. Temperatures and Q reach
 * the functions through a WkPen record that each test builds for itself, so the tests may run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "crmath/crmath.hpp"
#include "numlib/ipow.hpp"
#include "platform/errors.hpp"
#include "weak/weak_functions.hpp"
#include "weak/weak_kernels.hpp"
#include "tests/support/reference_weak.hpp"

namespace {

using namespace bbn;

constexpr double q = 1.2933310000000802;
// Its square is the 0.26111992291531066 that chi_fm_by_terms subtracts under the root, so energies
// there need |x| of at least this value.
constexpr double m_e = 0.5109989461;

// The correctly rounded values, at run time (so that a constant argument
// is not folded by the compiler).
double lib_exp(double x) {
    volatile double v = x;
    return bbn::cr::exp(v);
}
double lib_atanh(double x) {
    volatile double v = x;
    return bbn::cr::atanh(v);
}

// The row record of a history row with these temperatures (MeV).
WkPen row_of(double kt, double kt_nu) { return WkPen{kt, kt_nu, q}; }

TEST(WeakConstants, SinglePrecisionValuesWidened) {
    EXPECT_EQ(weak_kernels::g_a, 1.2723000049591064);
    EXPECT_EQ(weak_kernels::f_2, 1.8530000448226929);
    EXPECT_EQ(weak_kernels::rd_switch, 0.0010000000474974513);
}

// The argument is held to [-700, 700]: exp(700) is about 1e304, still finite, and exp(-700) is
// still above zero. NaN ends at the upper bound, so an occupation 1 / (exq + 1) comes out tiny
// instead of NaN.
TEST(WeakExq, ClampsAndNan) {
    const struct {
        double x, expected;
    } cases[] = {
        {800.0, lib_exp(700.0)},
        {-800.0, lib_exp(-700.0)},
        {std::numeric_limits<double>::quiet_NaN(), lib_exp(700.0)},
        {std::numeric_limits<double>::infinity(), lib_exp(700.0)},
        {-std::numeric_limits<double>::infinity(), lib_exp(-700.0)},
        {700.0, lib_exp(700.0)},
        {-2.385, lib_exp(-2.385)},
    };
    for (const auto& c : cases) EXPECT_EQ(exq(c.x), c.expected) << c.x;
}

TEST(WeakRd, SeriesAndAtanh) {
    EXPECT_EQ(rd(0.0), 1.0);
    // The switch is 0.001 rounded up to 0.00100000004749745, so 0.001 itself takes the series and
    // 0.0010000001 takes atanh. The series also avoids 0 / 0 at zero.
    const double x = 0.001;  // below the single-precision switch: series
    EXPECT_EQ(rd(x), ((1.0 + x * x / 3.0) + (x * x) * (x * x) / 5.0) + (x * x) * ((x * x) * (x * x)) / 7.0);
    const double above = 0.0010000001;
    EXPECT_EQ(rd(above), lib_atanh(above) / above);
    EXPECT_EQ(rd(0.5), lib_atanh(0.5) / 0.5);
    EXPECT_EQ(rd(0.5), 1.0986122886681098);  // ln 3 = 2 atanh(1/2), correctly rounded
    // At -0.3 the series cut after the sixth power differs from atanh(x) / x by about 8e-6, so
    // exact equality shows which branch ran.
    const double neg = -0.3;  // negative arguments take the series
    EXPECT_EQ(rd(neg), ((1.0 + neg * neg / 3.0) + (neg * neg) * (neg * neg) / 5.0) +
                           (neg * neg) * ((neg * neg) * (neg * neg)) / 7.0);
}

TEST(WeakSirlin, SpenceAtRest) { EXPECT_EQ(reference::spence_g(0.0), -2.0); }

// The series as written, each power by binary powering: the shared powers
// must give the same products.
TEST(WeakSirlin, SpenceSharesItsPowersExactly) {
    // The coefficients come from the code under test, so this compares the powers and the order of
    // summation, not the table itself.
    const double* const c = weak_kernels::spence_coef;
    auto plain = [c](double b) {
        double p = c[0] + c[1] * b;
        for (int k = 2; k <= 12; ++k) p = p + c[k] * ipow(b, k);
        return -p / ipow(1.0 + b, 6);
    };
    // Velocities over (0, 1), evenly and near both ends, and the odd values
    // of the Fermi function's floor.
    std::uint64_t s = 0x9e3779b97f4a7c15ULL;
    // The seed is fixed, so a failure repeats. The shift leaves 53 bits, which a double holds
    // exactly, giving u in [0, 1).
    for (int i = 0; i < 200000; ++i) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        const double u = static_cast<double>(s >> 11) * 0x1p-53;
        // For u = 0.5 the three cases give 0.5, 0.0005 and 0.9995.
        const double b = (i % 3 == 0) ? u : (i % 3 == 1 ? u * 1e-3 : 1.0 - u * 1e-3);
        ASSERT_EQ(reference::spence_g(b), plain(b)) << b;
    }
    for (double b : {0.0, 1e-5, 0.5, 1.0, -0.25}) EXPECT_EQ(reference::spence_g(b), plain(b)) << b;
}

TEST(WeakSirlin, ZeroVelocity) {
    for (double y : {0.2, 0.78, 2.385, 19.0}) {
        const double ye = y / m_e;
        // At rest atanh(b) / b is 1, which removes one bracket of Sirlin's function; the Spence
        // part gives 4 * (-2) and the last term 2 + ye^2 / 6, hence the -6. For y = 2.385, ye is
        // about 4.667 and the sum about 19.43.
        const double expected = (21.79628300329088 - 6.0) + ye * ye / 6.0;
        // Summed in another order: a few units in the last place.
        EXPECT_NEAR(reference::sirlin_g(m_e, y), expected, 1e-15 * expected) << y;
    }
}

TEST(WeakSirlin, RczaIsTheScaledFunction) {
    const double e = 1.1, y = q - 1.1;
    EXPECT_EQ(rcza(e, y), 1.02257963214361 * (1.0 + 0.001161409732665504 * (reference::sirlin_g(e, y) - 17.681015025464138)) *
                              1.021683950205014);
    // A correction of a few per cent.
    EXPECT_GT(rcza(e, y), 1.0);
    // The outer factors multiply to about 1.045, so the lower bound fails only if sirlin_g falls
    // some 37 below the subtracted 17.68.
    EXPECT_LT(rcza(e, y), 1.1);
}

// The energy carries a sign: fermi_fp applies the factor to positive energies, fermi_fm to
// negative ones, and each returns exactly 1 on its other side. NaN counts as not positive in
// fermi_fp.
TEST(WeakFermi, SignsAndSymmetry) {
    for (double e : {m_e, 0.52, 0.9, 2.385, 20.0}) {
        EXPECT_EQ(fermi_fp(-e), 1.0) << e;
        EXPECT_EQ(fermi_fm(e), 1.0) << e;
        EXPECT_EQ(fermi_fp(e), fermi_f(e)) << e;
        EXPECT_EQ(fermi_fm(-e), fermi_f(e)) << e;
        EXPECT_TRUE(std::isfinite(fermi_f(e))) << e;
        EXPECT_GT(fermi_f(e), 1.0) << e;  // attraction of the electron by the proton
    }
    EXPECT_EQ(fermi_fp(std::numeric_limits<double>::quiet_NaN()), 1.0);
}

TEST(WeakFermi, FiniteAtZeroMomentum) {
    // Below velocity 1e-5 the value at 1e-5 is kept.
    const double u = 0.04585061843593389 / 1e-5;
    // Here u is about 4585, so exp(-u) underflows to zero and the result is u itself.
    EXPECT_EQ(fermi_f(m_e), u / (1.0 - lib_exp(-u)));
    // An energy 1e-12 above rest has a velocity near 1.4e-6, still under the floor.
    EXPECT_EQ(fermi_f(m_e * (1.0 + 1e-12)), fermi_f(m_e));
}

TEST(WeakOccupations, ThermalWeightsVanishAtThreshold) {
    const WkPen w = row_of(0.31, 0.27);
    EXPECT_EQ(chi_p(w, q), 0.0);
    EXPECT_EQ(chi_m(w, -q), 0.0);
    EXPECT_EQ(ge_fd(w, 0.0), 0.5);
    EXPECT_EQ(gnu_fd(w, 0.0), 0.5);
    EXPECT_EQ(ge_fd(w, 0.77), 1.0 / (lib_exp(0.77 / 0.31) + 1.0));
    EXPECT_EQ(gnu_fd(w, -0.77), 1.0 / (lib_exp(-0.77 / 0.27) + 1.0));
    // For x = 2 the neutrino energy is x - Q = 0.706669. The occupation at -x equals one minus
    // that at x, which is the blocking factor. The factors must multiply in this order to match
    // bit for bit.
    EXPECT_EQ(chi_p(w, 2.0), (2.0 - q) * (2.0 - q) * gnu_fd(w, 2.0 - q) * ge_fd(w, -2.0));
    EXPECT_EQ(chi_m(w, -2.0), (-2.0 + q) * (-2.0 + q) * gnu_fd(w, -2.0 + q) * ge_fd(w, 2.0));
}

// Each function reads the temperatures and Q of the record it is given:
// the electron occupation kT alone, the neutrino occupation kT_nu alone, and
// the thermal weights Q from the record.
TEST(WeakOccupations, EachReadsItsOwnFieldsOfTheRecord) {
    // The base record; b, c and d each change one field, so an equal result shows the field is not
    // read and an unequal one that it is.
    const WkPen a = row_of(0.31, 0.27);
    const WkPen b{0.31, 0.05, q};  // other kT_nu
    const WkPen c{0.07, 0.27, q};  // other kT
    const WkPen d{0.31, 0.27, 1.0};  // other Q
    EXPECT_EQ(ge_fd(a, 0.77), ge_fd(b, 0.77));
    EXPECT_NE(ge_fd(a, 0.77), ge_fd(c, 0.77));
    EXPECT_EQ(gnu_fd(a, 0.77), gnu_fd(c, 0.77));
    EXPECT_NE(gnu_fd(a, 0.77), gnu_fd(b, 0.77));
    EXPECT_EQ(gnu_fd(a, 0.77), gnu_fd(d, 0.77));
    // With Q = 1 the neutrino energy is 1 instead of 0.706669, so a Q fixed in the code would fail
    // here.
    EXPECT_EQ(chi_p(d, 2.0), (2.0 - 1.0) * (2.0 - 1.0) * gnu_fd(d, 2.0 - 1.0) * ge_fd(d, -2.0));
    EXPECT_EQ(chi_m(d, -2.0), (-2.0 + 1.0) * (-2.0 + 1.0) * gnu_fd(d, -2.0 + 1.0) * ge_fd(d, 2.0));
    EXPECT_EQ(reference::gferminp(a, 0.73, 3, 2), reference::gferminp(c, 0.73, 3, 2));
    EXPECT_NE(reference::gferminp(a, 0.73, 3, 2), reference::gferminp(b, 0.73, 3, 2));
}

// y^n / (1 + exp(y / T)) and its first two derivatives by five-point
// central differences.
double fd_power(double y, int n, double t) { return bbn::cr::pow(y, n) / (1.0 + bbn::cr::exp(y / t)); }

double numeric_derivative(double y, int n, int m, double t) {
    const double h = 1e-3;
    const double f0 = fd_power(y, n, t);
    const double fp1 = fd_power(y + h, n, t), fm1 = fd_power(y - h, n, t);
    const double fp2 = fd_power(y + 2 * h, n, t), fm2 = fd_power(y - 2 * h, n, t);
    if (m == 0) return f0;
    if (m == 1) return (8.0 * (fp1 - fm1) - (fp2 - fm2)) / (12.0 * h);
    // Every m other than 0 and 1 lands here. For y^2 alone the bracket is 24 h^2, which over 12
    // h^2 gives 2.
    return (16.0 * (fp1 + fm1) - (fp2 + fm2) - 30.0 * f0) / (12.0 * h * h);
}

TEST(WeakGferminp, ClosedFormsMatchDerivatives) {
    const double t = 1.37;
    // kT differs from kT_nu on purpose: a closed form reading the electron temperature would miss
    // the derivative.
    const WkPen w = row_of(0.9, t);
    const int pairs[][2] = {{0, 0}, {2, 0}, {2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 2}};
    for (double y : {-2.385, -0.61, 0.73, 3.1, 6.2}) {
        for (const auto& nm : pairs) {
            const double g = reference::gferminp(w, y, nm[0], nm[1]);
            const double d = numeric_derivative(y, nm[0], nm[1], t);
            EXPECT_NEAR(g, d, 1e-8 * (1.0 + std::fabs(d))) << "y=" << y << " n=" << nm[0] << " m=" << nm[1];
        }
    }
    EXPECT_EQ(reference::gferminp(w, 0.73, 0, 0), gnu_fd(w, 0.73));
}

TEST(WeakGferminp, FiniteWhenTheExponentialIsClamped) {
    // 21.3 / 2e-3 is 10650, far past the clamp at 700. The square of exp(700) overflows, so a form
    // that squares it could end as infinity over infinity.
    const WkPen w = row_of(2e-3, 2e-3);
    const int pairs[][2] = {{2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 2}};
    for (double y : {21.3, -21.3}) {
        for (const auto& nm : pairs) EXPECT_TRUE(std::isfinite(reference::gferminp(w, y, nm[0], nm[1]))) << y << " " << nm[0];
    }
}

// The mass correction written out term by term from fresh calls.
double chi_fm_by_terms(const WkPen& wk, double x, char mode) {
    const double ga = static_cast<double>(1.2723f), f2 = static_cast<double>(1.853f);
    const double d = 5.856241907856827, kappa = 0.10565603544976875;
    const double s = mode == '-' ? -1.0 : 1.0;
    const double y = mode == '+' ? x - q : (mode == '-' ? x + q : q - x);
    // Gives 938.272029 for '+' and '0', and 939.565360 for '-'; their quotient is the ratio used
    // below.
    const double mass = (1877.837389 - s * q) / 2.0;
    const double w = f2 * s * ga;
    // Changing the sign of s swaps the values of cp and cm: about 2.492 and -1.598 for s = 1.
    const double cp = 4.0 * (w + (ga * s + 1.0) * (ga * s + 1.0) / 4.0) / d;
    const double cm = 4.0 * ((1.0 - ga * s) * (1.0 - ga * s) / 4.0 - w) / d;
    // Algebraically this is 1, but rounding may leave it a bit off, so it stays a factor in the
    // terms.
    const double sum = cp + cm + kappa;
    const double p = std::sqrt(x * x - 0.26111992291531066);
    const double p2 = p * p;
    // Returns before any temperature is read.
    if (mode == '0') {
        return (cp * p2 * (y * y) / x + cm * (y * (y * y)) - sum * (y * p2 + 2.0 * (y * (y * y))) +
                kappa * p2 * (y * y) / x) /
               mass;
    }
    const double t = wk.kt_mev;
    const double ratio = s > 0 ? 1.0013784179427991 : 1.0 / 1.0013784179427991;
    // Nothing is stored between terms, so any value chi_fm shares must equal a fresh call exactly.
    auto g = [&](int n, int m) { return reference::gferminp(wk, y, n, m); };
    auto ge = [&] { return ge_fd(wk, -x); };
    const double a1 = cp * p2 * g(2, 0) * ge() / (mass * x);
    const double a2 = y * cm * g(2, 0) * ge() / mass;
    const double a3 = t * (cp + cm) / mass * (g(2, 1) * ge() * p2 / x - g(3, 1) * ge());
    const double a4 = t / (2.0 * mass) * (g(2, 2) * ge() * p2 + g(4, 2) * ge());
    const double a5 = 1.0 / (2.0 * mass) * (g(2, 1) * ge() * p2 + g(4, 1) * ge());
    const double a6 = 1.5 * sum * t * (1.0 - ratio) * g(2, 1) * ge();
    const double a7 = p2 / (3.0 * mass * x) * g(3, 1) * ge();
    const double a8 = 3.0 * t / mass * g(2, 0) * ge();
    const double a9 = t * p2 / (3.0 * mass * x) * g(3, 2) * ge();
    // Regrouping this sum could change the last bits and fail the exact comparison.
    return ((a1 - a2) + a3) + sum * (a4 + a5) - a6 + kappa * ((a7 - a8) + a9);
}

TEST(WeakChiFm, MatchesTermByTermEvaluation) {
    // From hot to cold; in the last row y / kT_nu reaches thousands, so clamped exponents are
    // covered too.
    const double rows[][2] = {{8.6, 8.6}, {0.71, 0.66}, {0.043, 0.031}, {3.5e-3, 2.5e-3}};
    for (const auto& row : rows) {
        const WkPen w = row_of(row[0], row[1]);
        for (double x : {0.5109989461, 0.6, 1.2933, 2.385, 17.0, -0.52, -1.7, -19.5}) {
            for (const char* mode : {"+", "-", "0"}) {
                if (mode[0] == '0' && x < 0) continue;
                EXPECT_EQ(chi_fm(w, x, mode), chi_fm_by_terms(w, x, mode[0])) << row[0] << " " << x << " " << mode;
            }
        }
    }
}

TEST(WeakChiFm, ZeroTemperatureModeIgnoresTemperatures) {
    const double a = chi_fm(row_of(0.5, 0.4), 0.93, "0");
    const WkPen cold = row_of(7e-3, 3e-4);
    EXPECT_EQ(chi_fm(cold, 0.93, "0"), a);
    EXPECT_EQ(chi_fm(cold, 0.93, "0x"), a);  // only the first character counts
    EXPECT_EQ(chi_fm(cold, 0.93, "+x"), chi_fm(cold, 0.93, "+"));
    EXPECT_EQ(chi_fm(cold, 0.93, "-+"), chi_fm(cold, 0.93, "-"));
}

// An unsupported derivative stops with the pair as the line to print
// before the stop text; the record and the argument do not matter.
TEST(WeakStops, UnsupportedPairStopsWithThePairLine) {
    // Each number is right-aligned in 12 columns, so the minus sign of -1 takes the place of a
    // blank.
    const struct {
        int n, m;
        const char* line;
    } cases[] = {
        {1, 0, " n, p =            1           0"},
        {2, 3, " n, p =            2           3"},
        {0, 1, " n, p =            0           1"},
        {3, 0, " n, p =            3           0"},
        {-1, 2, " n, p =           -1           2"},
    };
    for (const auto& c : cases) {
        try {
            reference::gferminp(row_of(0.5, 0.4), 0.7, c.n, c.m);
            ADD_FAILURE() << "no stop for " << c.n << " " << c.m;
        } catch (const StopError& e) {
            EXPECT_EQ(e.text(), "in gFerminp") << c.n << " " << c.m;
            EXPECT_EQ(std::string(e.what()), "STOP in gFerminp");
            // Must hold before the first line is read; an empty list would be indexed out of
            // range.
            ASSERT_EQ(e.lines().size(), 1u) << c.n << " " << c.m;
            EXPECT_EQ(e.lines()[0], c.line);
        }
    }
}

TEST(WeakStops, UnknownModeStops) {
    // The empty string fails on its terminator, and a leading blank is not skipped.
    for (const char* mode : {"x", "", " +", "1"}) {
        try {
            chi_fm(row_of(0.5, 0.4), 0.9, mode);
            ADD_FAILURE() << "no stop for mode '" << mode << "'";
        } catch (const StopError& e) {
            EXPECT_EQ(e.text(), "in chi_FM") << mode;
            EXPECT_TRUE(e.lines().empty()) << mode;
        }
    }
}

}  // namespace
