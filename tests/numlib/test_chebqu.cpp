/*
 * Tests an adaptive Chebyshev quadrature that refines level by level until its error estimate
 * meets the tolerance or nine levels are used up. Level i ends with 2^(i+1) + 1 evaluations in
 * total, so the call count alone shows where it stopped: 5, 9, 17, 33 and so on up to 1025. Many
 * tests go through integrate(), which gathers value, error estimate, call count and final record
 * in an Outcome. The rest call the routine directly to follow the order of abscissae, to combine
 * the optional outputs, or to read the diagnostic table column by column.
 */
#include "numlib/chebqu.hpp"

#include "platform/fortran_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using bbn::chebqu;

struct Outcome {
    double value;
    double epsout;
    int evaluations;
    bbn::Cheint cheint;  // the final values of the call
};

// Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal, and it also accepts a
// NaN that has the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class F>
Outcome integrate(double a, double b, double eps, F f) {
    // The -1 values can be neither an error magnitude nor a point count, so an output that was
    // never written stands out.
    Outcome o{0.0, -1.0, 0, {-1.0, -1.0, -1.0, -1}};
    o.value = chebqu(
        a, b, eps, o.epsout, 0,
        [&](double x) {
            ++o.evaluations;
            return f(x);
        },
        &o.cheint);
    return o;
}

double pow6(double x) { return x * x * x * x * x * x; }

TEST(Chebqu, EvaluationCountsAndPointsPerLevel) {
    struct Case {
        const char* what;
        double a, b, eps;
        double (*f)(double);
        double exact, tol;
        int evaluations;
    };
    // The cubic and the constant are exact at level 1 and stop at 5 points; x^6 needs level 3 (2^4
    // + 1 = 17) and the sine level 4 (33). The peak asks for a negative tolerance, which an error
    // magnitude cannot meet, so it runs through all nine levels to 1025.
    const Case cases[] = {
        {"cubic", -0.7, 1.9, 1e-13, [](double x) { return ((0.5 * x - 1.25) * x + 2.0) * x + 0.3; },
         0.5 * (std::pow(1.9, 4) - std::pow(-0.7, 4)) / 4.0 - 1.25 * (std::pow(1.9, 3) + std::pow(0.7, 3)) / 3.0 +
             (1.9 * 1.9 - 0.49) + 0.3 * 2.6,
         4e-15, 5},
        {"x^6", 0.0, 1.0, 1e-10, pow6, 1.0 / 7.0, 1e-15, 17},
        {"sin", 0.0, M_PI, 1e-12, [](double x) { return std::sin(x); }, 2.0, 4e-16, 33},
        {"constant", -1.5, 2.0, 1e-15, [](double) { return 2.75; }, 2.75 * 3.5, 4e-16, 5},
        {"peak", -1.0, 1.0, -1.0, [](double x) { return 1.0 / (1e-4 + x * x); }, 2e2 * std::atan(1e2), 1e-3, 1025},
    };
    for (const Case& c : cases) {
        const Outcome o = integrate(c.a, c.b, c.eps, c.f);
        EXPECT_EQ(o.evaluations, c.evaluations) << c.what;
        EXPECT_EQ(o.cheint.n_points, c.evaluations) << c.what;
        // The tolerance in the table is relative, so it is scaled by the exact value here.
        EXPECT_NEAR(o.value, c.exact, c.tol * std::fabs(c.exact)) << c.what;
        if (c.eps >= 0.0) {
            EXPECT_LE(o.epsout, c.eps) << c.what;
        }
    }
}

TEST(Chebqu, EvaluationOrder) {
    std::vector<double> xs;
    double epsout = 0.0;
    chebqu(1.0, 3.0, 1e-14, epsout, 0, [&xs](double x) {
        xs.push_back(x);
        return 1.0 + 0.0 * x;
    });
    const double s = std::sin(M_PI / 4.0);  // the first new node pair
    // An ASSERT, because the lines below index xs and must not run on a shorter vector.
    ASSERT_EQ(xs.size(), 5u);
    EXPECT_EQ(xs[0], 1.0);
    EXPECT_EQ(xs[1], 3.0);
    EXPECT_EQ(xs[2], 2.0);
    // Both ends come first, then the centre, then the pair at centre plus and minus s times the
    // half-width 1, about 2.7071 and 1.2929. The plus side is asked for before the minus side.
    EXPECT_EQ(xs[3], 2.0 + s * 1.0);
    EXPECT_EQ(xs[4], 2.0 - s * 1.0);
}

TEST(Chebqu, ReversedIntervalNegates) {
    auto f = [](double x) { return std::exp(-x) * std::sin(3.0 * x); };
    const Outcome fwd = integrate(0.2, 2.9, 1e-9, f);
    const Outcome rev = integrate(2.9, 0.2, 1e-9, f);
    // Exact equality is meant: swapping the limits may change the sign and nothing else, so the
    // error estimate and the call count have to agree as well.
    EXPECT_EQ(rev.value, -fwd.value);
    EXPECT_EQ(rev.epsout, fwd.epsout);
    EXPECT_EQ(rev.evaluations, fwd.evaluations);
}

TEST(Chebqu, EmptyIntervalStopsAtFirstLevel) {
    const Outcome o = integrate(1.5, 1.5, 1e-12, [](double x) { return x * x; });
    EXPECT_EQ(o.value, 0.0);
    // A zero width is no shortcut: the integrand is still called for the five points of level 1,
    // all of them at 1.5.
    EXPECT_EQ(o.evaluations, 5);
    EXPECT_EQ(o.cheint.n_points, 5);
}

TEST(Chebqu, NotANumberEndsTheIntegration) {
    // The upper end x = 1 already lies in the NaN part, so the first level is spoiled.
    const Outcome o = integrate(0.0, 1.0, 1e-12, [](double x) { return x > 0.6 ? std::nan("") : x; });
    EXPECT_TRUE(std::isnan(o.value));
    EXPECT_TRUE(std::isnan(o.epsout));
    // No later level could repair a NaN sum, so the routine has to stop at once instead of
    // spending 1025 calls.
    EXPECT_EQ(o.evaluations, 5);
}

TEST(Chebqu, NoConvergenceReturnsLastLevel) {
    // |x|^0.5 at the centre of the interval: far from 1e-15 after nine levels.
    const Outcome o = integrate(-1.0, 1.0, 1e-15, [](double x) { return std::sqrt(std::fabs(x)); });
    EXPECT_EQ(o.evaluations, 1025);
    EXPECT_EQ(o.cheint.n_points, 1025);
    // An error estimate above the requested tolerance is how a caller can tell that the levels ran
    // out.
    EXPECT_GT(o.epsout, 1e-15);
    EXPECT_NEAR(o.value, 4.0 / 3.0, 1e-4);
}

TEST(Chebqu, RepeatedCallsAreIdentical) {
    auto f = [](double x) { return std::log1p(x) / (1.0 + x * x); };
    const Outcome first = integrate(0.0, 1.0, 1e-10, f);
    const Outcome second = integrate(0.0, 1.0, 1e-10, f);
    EXPECT_EQ(first.value, second.value);
    EXPECT_EQ(first.epsout, second.epsout);
    EXPECT_EQ(first.cheint.tend_star, second.cheint.tend_star);
    EXPECT_EQ(first.cheint.umid_star, second.cheint.umid_star);
    EXPECT_EQ(first.cheint.deltan, second.cheint.deltan);
    EXPECT_EQ(first.cheint.n_points, second.cheint.n_points);
    // TEND* - UMID* = r (TEND - UMID) = 2 r m2, and epsout = |m2 / CC|.
    EXPECT_NEAR(std::fabs(first.cheint.tend_star - first.cheint.umid_star),
                2.0 * first.epsout * std::fabs(first.value), 1e-17);
    // The count of 1025 expected for integrals that do not converge rests on this limit: 2^(9+1) +
    // 1.
    EXPECT_EQ(bbn::detail::cheb_level_limit, 9);
}

// The final values and the diagnostic table are outputs on request only:
// asking for them, or for the table without a console to write it on, or
// giving a console without asking for the table, leaves the integral and its
// error estimate bit for bit what the plain call gives, with the same
// evaluations; the console gets lines only with jop != 0.
TEST(Chebqu, OptionalOutputsDoNotChangeTheResult) {
    struct Range {
        double a, b, eps;
    };
    // The second range runs backwards and the last has zero width, so the sign handling and the
    // early stop are covered too.
    const Range ranges[] = {{0.0, 1.0, 1e-10}, {2.0, -1.0, 1e-6}, {-1.0, 1.0, 1e-15}, {0.3, 0.3, 1e-8}};
    auto f = [](double x) { return std::exp(-2.0 * x) / (1.0 + 25.0 * x * x); };
    for (const Range& rg : ranges) {
        std::vector<double> plain_xs;
        double plain_eps = 0.0;
        const double plain = chebqu(rg.a, rg.b, rg.eps, plain_eps, 0, [&](double x) {
            plain_xs.push_back(x);
            return f(x);
        });
        struct Variant {
            std::int32_t jop;
            bool with_cheint, with_console;
        };
        // The fields are jop, record wanted, console given. The value -3 shows that a non-zero jop
        // of either sign asks for the table.
        for (const Variant v : {Variant{0, true, false}, Variant{1, false, false}, Variant{0, false, true},
                                Variant{1, true, true}, Variant{-3, false, true}}) {
            std::vector<double> xs;
            double eps = 0.0;
            bbn::Cheint ci{-1.0, -1.0, -1.0, -1};
            bbn::io::CaptureConsole console;
            const double r = chebqu(
                rg.a, rg.b, rg.eps, eps, v.jop,
                [&](double x) {
                    xs.push_back(x);
                    return f(x);
                },
                v.with_cheint ? &ci : nullptr, v.with_console ? &console : nullptr);
            const std::string what = std::to_string(rg.a) + " " + std::to_string(rg.b) + " jop " +
                                     std::to_string(v.jop) + (v.with_cheint ? " cheint" : "") +
                                     (v.with_console ? " console" : "");
            EXPECT_TRUE(same_bits(r, plain)) << what;
            EXPECT_TRUE(same_bits(eps, plain_eps)) << what;
            EXPECT_EQ(xs.size(), plain_xs.size()) << what;
            // Comparing the whole vectors checks the order of the abscissae as well as their
            // values.
            EXPECT_TRUE(xs == plain_xs) << what;
            if (v.with_cheint) {
                EXPECT_EQ(ci.n_points, static_cast<std::int32_t>(xs.size())) << what;
            } else {
                EXPECT_EQ(ci.n_points, -1) << what;
                EXPECT_EQ(ci.tend_star, -1.0) << what;
            }
            const bool table = v.jop != 0 && v.with_console;
            EXPECT_EQ(console.lines.empty(), !table) << what;
            if (table) {
                // The header and six lines per level; level i ends with
                // 2^(i+1) + 1 evaluations.
                std::size_t levels = 0;
                // Recovers the level count from the number of evaluations. With 17 points, p = 2,
                // 4 and 8 pass and p = 16 fails on 17 < 17, which gives 3 levels and 5 + 18 = 23
                // lines.
                for (std::size_t p = 2; p + 1 < xs.size(); p *= 2) ++levels;
                EXPECT_EQ(console.lines.size(), 5u + 6u * levels) << what;
            }
        }
    }
}

// Formats an expected number as one 36-character table field, so whole fields can be compared down
// to the last digit.
std::string d36(double v) {
    std::string s;
    bbn::fmt::put_d0(s, v, 36, 29);
    return s;
}

TEST(Chebqu, DiagnosticTableLayout) {
    // x^6 on [0, 2] converges at level 3 (N = 2, 4, 8); r = 1.
    double epsout = 0.0;
    bbn::Cheint cheint{};
    bbn::io::CaptureConsole console;
    const double v = chebqu(0.0, 2.0, 1e-10, epsout, 1, [](double x) { return pow6(x); }, &cheint, &console);
    const std::vector<std::string>& l = console.lines;
    ASSERT_EQ(l.size(), 5u + 3u * 6u);
    EXPECT_EQ(cheint.n_points, 17);
    EXPECT_NEAR(v, 128.0 / 7.0, 1e-13);
    EXPECT_EQ(l[0], "      N                 TEND  ");
    EXPECT_EQ(l[1], "                        TEND* ");
    EXPECT_EQ(l[2], "                    (TEND+UMID)/2                            DELTAN"
                    "                                  (TEND-UMID)/2");
    EXPECT_EQ(l[3], "                        UMID* ");
    EXPECT_EQ(l[4], "                        UMID  ");
    const char* n_field[] = {"      2  ", "      4  ", "      8  "};
    for (int level = 0; level < 3; ++level) {
        // Six lines per level follow the five header lines: a blank one, TEND, TEND*, the middle
        // line with three numbers, UMID* and UMID, at b to b + 5.
        const std::size_t b = 5 + 6 * level;
        EXPECT_EQ(l[b], "");
        EXPECT_EQ(l[b + 1].substr(0, 9), n_field[level]);
        EXPECT_EQ(l[b + 1].size(), 9u + 36u);
        for (int k : {2, 4, 5}) {
            EXPECT_EQ(l[b + k].size(), 9u + 36u);
            EXPECT_EQ(l[b + k].substr(0, 9), "         ");
        }
        // The middle line has a 9-column label area and three 36-column fields with 3 blanks
        // between them. The gaps therefore start at 9 + 36 = 45 and 48 + 36 = 84, and the line is
        // 123 long.
        EXPECT_EQ(l[b + 3].size(), 9u + 3u * 36u + 6u);
        EXPECT_EQ(l[b + 3].substr(45, 3), "   ");
        EXPECT_EQ(l[b + 3].substr(84, 3), "   ");
    }
    // Level 1 TEND is Simpson's rule, (1/3)(f(0) + 4 f(1) + f(2)) = 22.666...
    EXPECT_EQ(l[6].substr(9), d36((2.0 / 3.0) * (2.0 * 1.0 + 0.5 * (0.0 + 64.0))));
    // In this form the mantissa starts with 0., so 22.666... appears as 0.22666... with the
    // exponent raised to 2.
    EXPECT_EQ(l[6].substr(9, 8), " 0.22666");
    // The last block's TEND*, UMID* and DELTAN are what cheint keeps.
    EXPECT_EQ(l[19].substr(9), d36(cheint.tend_star));
    // DELTAN is the second field of the middle line and starts at column 48, just after the first
    // gap.
    EXPECT_EQ(l[20].substr(48, 36), d36(cheint.deltan));
    EXPECT_EQ(l[21].substr(9), d36(cheint.umid_star));
    // Every number has the D exponent form.
    for (std::size_t i = 6; i < l.size(); ++i)
        if (!l[i].empty()) {
            // The exponent fills the last four characters, the letter D, a sign and two digits, so
            // the D sits four places from the end.
            EXPECT_EQ(l[i][l[i].size() - 4], 'D') << i;
        }
}

}  // namespace
