/*
 * Checks table lookup by interpolation in layers, each faster or wider form against a simpler one.
 * The plain scan is the reference for the bracket search, which in turn is the reference for the
 * search from a hint. Polynomials through explicitly chosen points are the reference for d_divdif,
 * and d_divdif is the reference for the two-table and many-table forms. Most comparisons are
 * exact, so the order of the floating-point operations counts as well as the formula. Brackets and
 * point ranges are 1-based, while the vectors that hold the tables are 0-based.
 */
#include "numlib/divdif.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/io.hpp"

namespace {

using bbn::d_divdif;
using bbn::d_polint;
using bbn::divdif_bracket;
using bbn::divdif_bracket_scan;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double huge = std::numeric_limits<double>::max();

// Polynomial through the 1-based entries lo..lo+k-1.
double polint_at(const std::vector<double>& f, const std::vector<double>& a, int lo, int k, double x,
                 bbn::ErrorMonitor& mon) {
    double r = -1.0;
    // The shift turns a 1-based start into a pointer: lo = 499 with k = 3 passes f + 498, so the
    // entries 499, 500 and 501 are read. The range lo..lo+k-1 must lie inside the table, since
    // nothing here checks it.
    d_polint(f.data() + lo - 1, a.data() + lo - 1, k, x, r, mon);
    return r;
}

// Each interpolation test owns its error monitor; a lookup that succeeds
// writes nothing on its console.
class Interpolation : public testing::Test {
protected:
    // Runs after each test of the fixture, so a lookup that returns the right value but also
    // reports something still fails its test.
    void TearDown() override { EXPECT_TRUE(console.lines.empty()); }
    double poly(const std::vector<double>& f, const std::vector<double>& a, int lo, int k, double x) {
        return polint_at(f, a, lo, k, x, mon);
    }
    // Must stay declared before mon: members are built in declaration order, and the monitor is
    // constructed on this console.
    bbn::io::CaptureConsole console;
    bbn::ErrorMonitor mon{console};
};
using Divdif = Interpolation;
using Polint = Interpolation;

// A non-uniform increasing table with a smooth, non-polynomial function.
struct Table {
    // Arguments and function values, of equal length and paired by index; entry A(k) of the
    // comments is a[k - 1].
    std::vector<double> a, f;
};
Table smooth_table(int n) {
    Table t;
    for (int k = 1; k <= n; ++k) {
        // The quadratic term makes the spacing grow: it is 0.0373 between the first two entries
        // and 0.2369 between the last two of 1000. A search or formula that assumes equal steps
        // would therefore show up.
        const double x = 0.037 * k + 1e-4 * k * k;
        t.a.push_back(x);
        t.f.push_back(std::exp(-0.8 * x) * std::cos(2.3 * x));
    }
    return t;
}

// Arguments that probe every branch of the scan: each entry, its
// neighbouring doubles, midpoints, the ends and the special values.
std::vector<double> probes(const std::vector<double>& a) {
    // The two NaNs differ only in their sign bit, and the two zeros compare equal but differ in
    // theirs.
    std::vector<double> x = {nan, -nan, inf, -inf, huge, -huge, 0.0, -0.0, 1e-300, -1e-300,
                             std::numeric_limits<double>::denorm_min()};
    for (std::size_t k = 0; k < a.size(); ++k) {
        x.push_back(a[k]);
        // One representable step to either side of an entry is the closest an argument can come to
        // it without being equal, so an error in a strict or non-strict comparison shows here.
        x.push_back(std::nextafter(a[k], inf));
        x.push_back(std::nextafter(a[k], -inf));
        // The last entry has no right neighbour, hence the guard. In the table that starts {huge,
        // 1e300} the sum overflows, and the midpoint simply becomes one more infinite argument.
        if (k + 1 < a.size()) x.push_back(0.5 * (a[k] + a[k + 1]));
    }
    // These two lie one full table width beyond the ends. For the entries -2.5 and -1.0 they are
    // -4.0 and 0.5. The table must not be empty, because front() and back() are read.
    x.push_back(2.0 * a.front() - a.back());
    x.push_back(2.0 * a.back() - a.front());
    return x;
}

void expect_same_brackets(const std::vector<double>& a) {
    const int n = static_cast<int>(a.size());
    for (double x : probes(a)) {
        // The scan is the reference; the faster search has to reproduce its answer even where that
        // answer is not the interval holding x.
        EXPECT_EQ(divdif_bracket(a.data(), n, x), divdif_bracket_scan(a.data(), n, x)) << "n = " << n << " x = " << x;
    }
}

TEST(DivdifBracket, FastSearchMatchesScan) {
    std::vector<std::vector<double>> tables;
    const Table t = smooth_table(1000);
    tables.push_back(t.a);
    tables.push_back(std::vector<double>(t.a.rbegin(), t.a.rend()));  // decreasing
    // The shortest tables leave a search almost no interior. The entries run -2.5, -1.0, 0.5 and
    // so on, so the longer ones also change sign.
    for (int n : {2, 3, 4, 5}) {
        std::vector<double> up;
        for (int k = 1; k <= n; ++k) up.push_back(1.5 * k - 4.0);
        tables.push_back(up);
        tables.push_back(std::vector<double>(up.rbegin(), up.rend()));
    }
    tables.push_back({-2.0, -2.0, -1.0, 0.5, 3.0});        // equal first arguments
    tables.push_back({5.0, 5.0, 3.0, 1.0, -1.0});          // equal first, then decreasing
    tables.push_back({0.0, 1.0, 2.0, 2.0, 2.0, 3.0, 4.0});  // repeated entries
    tables.push_back({4.0, 3.0, 3.0, 1.0, 0.0});
    tables.push_back({-0.0, 0.0, 1.0, 2.0});
    tables.push_back({-huge, -1.0, 0.0, 1.0, huge});
    tables.push_back({huge, 1e300, -1e300, -huge});
    // Entries so small that d e underflows to -0 between them: the scan then
    // does not stop at the bracket.
    std::vector<double> tiny;
    // The widest difference in this table is 39e-170, whose square is about 1.5e-337. That is
    // below the smallest positive double, about 4.9e-324, so any product of two differences
    // vanishes.
    for (int k = 0; k < 40; ++k) tiny.push_back(1e-170 * k);
    tables.push_back(tiny);
    tables.push_back(std::vector<double>(tiny.rbegin(), tiny.rend()));
    for (const auto& a : tables) expect_same_brackets(a);
}

// The tables of FastSearchMatchesScan that the interpolation accepts.
std::vector<std::vector<double>> monotonic_tables() {
    std::vector<std::vector<double>> tables;
    const Table t = smooth_table(1000);
    tables.push_back(t.a);
    tables.push_back(std::vector<double>(t.a.rbegin(), t.a.rend()));
    // The length 60 is not in the bracket test's list. It is long enough for high-degree point
    // sets that stay clear of both ends.
    for (int n : {2, 3, 4, 5, 60}) {
        std::vector<double> up;
        for (int k = 1; k <= n; ++k) up.push_back(1.5 * k - 4.0);
        tables.push_back(up);
        tables.push_back(std::vector<double>(up.rbegin(), up.rend()));
    }
    tables.push_back({-2.0, -2.0, -1.0, 0.5, 3.0});
    tables.push_back({0.0, 1.0, 2.0, 2.0, 2.0, 3.0, 4.0});
    tables.push_back({4.0, 3.0, 3.0, 1.0, 0.0});
    tables.push_back({-huge, -1.0, 0.0, 1.0, huge});
    std::vector<double> tiny;
    for (int k = 0; k < 40; ++k) tiny.push_back(1e-170 * k);
    tables.push_back(tiny);
    return tables;
}

TEST(DivdifBracket, SearchFromAHintMatches) {
    for (const auto& a : monotonic_tables()) {
        const int n = static_cast<int>(a.size());
        for (double x : probes(a)) {
            const int expected = divdif_bracket(a.data(), n, x);
            // The hint may only affect the speed, not the answer. The list covers hints below the
            // table, beyond it, right on the bracket and one or two off; since the bracket itself
            // can be 0 or n, the neighbours may fall outside as well.
            for (int hint : {-5, 0, 1, expected - 2, expected - 1, expected, expected + 1, expected + 2, n / 2, n, n + 3})
                EXPECT_EQ(bbn::divdif_bracket_near(a.data(), n, x, hint), expected) << "n = " << n << " x = " << x;
        }
    }
}

// Two tables over the same arguments, in one pass: the values of two
// d_divdif calls bit for bit, for every degree and argument, with the
// remembered bracket carried from call to call.
TEST_F(Divdif, PairEqualsTwoLookups) {
    for (const auto& a : monotonic_tables()) {
        const int n = static_cast<int>(a.size());
        if (n < 2) continue;
        std::vector<double> f1, f2;
        for (int k = 0; k < n; ++k) {
            // The two functions differ in shape and scale, so swapping the tables or mixing their
            // sums would change the values.
            f1.push_back(std::sin(0.37 * k) * 1e3);
            f2.push_back(std::log(2.0 + k) - 0.01 * k * k);
        }
        // Set once per table and not reset for a new degree or argument. Each lookup thus starts
        // from the bracket left by the one before, which may have been far away or for a NaN.
        std::int32_t hint = 0;
        for (int m : {1, 2, 3, 4, 10, 15}) {
            for (double x : probes(a)) {
                double r1 = -1.0;
                double r2 = -1.0;
                bbn::d_divdif_pair(f1.data(), f2.data(), a.data(), n, x, m, hint, r1, r2, mon);
                const double e1 = d_divdif(f1.data(), a.data(), n, x, m, mon);
                const double e2 = d_divdif(f2.data(), a.data(), n, x, m, mon);
                // Comparing bytes also tells -0 from +0, which == would not. NaN results are
                // accepted as a pair, because their sign and payload bits may differ.
                EXPECT_TRUE(std::memcmp(&r1, &e1, sizeof r1) == 0 || (std::isnan(r1) && std::isnan(e1)))
                    << n << " " << m << " " << x << ": " << r1 << " vs " << e1;
                EXPECT_TRUE(std::memcmp(&r2, &e2, sizeof r2) == 0 || (std::isnan(r2) && std::isnan(e2)))
                    << n << " " << m << " " << x << ": " << r2 << " vs " << e2;
            }
        }
    }
}

// Several tables with the divided differences kept from lookup to lookup:
// every value is that of a fresh d_divdif, bit for bit, whatever lookups
// came before on the same set (other degrees, the same first point with and
// without averaging, jumps and small moves, special arguments), for an even
// and an odd number of tables.
template <int NT>
void expect_set_equals_lookups(const std::vector<double>& a, bbn::ErrorMonitor& mon) {
    const int n = static_cast<int>(a.size());
    std::vector<std::vector<double>> f(NT);
    const double* fp[NT];
    for (int t = 0; t < NT; ++t) {
        for (int k = 0; k < n; ++k) f[t].push_back(std::sin(0.37 * k + t) * 1e3 - 0.01 * k * k * t);
        // The pointer is taken only after f[t] is filled, since push_back can move the storage.
        // The outer vector already has its final size, so the pointers stay valid.
        fp[t] = f[t].data();
    }
    std::vector<double> xs = probes(a);
    // The copy is needed because a vector must not be given its own iterators as the range to
    // insert. Appending it reversed walks the same brackets again in the opposite direction.
    const std::vector<double> forward = xs;
    xs.insert(xs.end(), forward.rbegin(), forward.rend());
    // The seed depends only on the table length, so a failing sequence can be repeated.
    std::mt19937_64 gen(77 + n);
    std::uniform_int_distribution<int> pick(0, n - 1);
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    for (int k = 0; k < 400; ++k) {
        const int i = pick(gen);
        // At the last entry j equals i, the difference is zero, and x is exactly that entry.
        const int j = i + 1 < n ? i + 1 : i;
        xs.push_back(a[i] + frac(gen) * (a[j] - a[i]));
    }
    // Built once, outside both loops: the differences it keeps have to survive every change of
    // argument and degree. A new set per lookup would leave nothing of that to test.
    bbn::DivdifSet<NT> set(fp, a.data());
    // Degree 2 comes back after lower, higher and capped degrees, so differences left over from
    // another degree would be noticed if they were reused wrongly.
    for (int m : {2, 1, 3, 2, 4, 10, 15, 2}) {
        for (double x : xs) {
            const bbn::DivdifStencil s = bbn::divdif_stencil(divdif_bracket(a.data(), n, x), n, m);
            double r[NT];
            set.eval(s, x, r, mon);
            for (int t = 0; t < NT; ++t) {
                const double e = d_divdif(fp[t], a.data(), n, x, m, mon);
                // The assertion leaves only this function at the first mismatch; the calling test
                // goes on with its next number of tables.
                ASSERT_TRUE(std::memcmp(&r[t], &e, sizeof e) == 0 || (std::isnan(r[t]) && std::isnan(e)))
                    << "n = " << n << " m = " << m << " x = " << x << " table " << t << ": " << r[t] << " vs " << e;
            }
        }
    }
}

TEST_F(Divdif, SetWithKeptDifferencesEqualsFreshLookups) {
    for (const auto& a : monotonic_tables()) {
        expect_set_equals_lookups<1>(a, mon);
        expect_set_equals_lookups<2>(a, mon);
        expect_set_equals_lookups<5>(a, mon);
        expect_set_equals_lookups<12>(a, mon);
    }
}

TEST(DivdifBracket, ScanRule) {
    const std::vector<double> up = {1.0, 2.0, 3.0, 4.0};
    const std::vector<double> down = {4.0, 3.0, 2.0, 1.0};
    struct Case {
        double x;
        int up, down;
    };
    // In an increasing table the result is the number of entries not above x, in a decreasing one
    // the number not below it. For x = 2.0 that gives 2 (1 and 2) and 3 (4, 3 and 2). It ranges
    // from 0 to n, and a NaN gives n in both directions.
    const Case cases[] = {{0.5, 0, 4}, {1.0, 1, 4}, {1.5, 1, 3}, {2.0, 2, 3}, {3.999, 3, 1},
                          {4.0, 4, 1}, {9.0, 4, 0}, {nan, 4, 4}, {-inf, 0, 4}, {inf, 4, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(divdif_bracket_scan(up.data(), 4, c.x), c.up) << c.x;
        EXPECT_EQ(divdif_bracket_scan(down.data(), 4, c.x), c.down) << c.x;
    }
    // Underflowing product: the scan runs to the end.
    const std::vector<double> tiny = {0.0, 1e-170, 2e-170, 3e-170};
    // Two entries are not above x, yet the rule gives 4 here. The fast search has to return the
    // same.
    EXPECT_EQ(divdif_bracket_scan(tiny.data(), 4, 1.5e-170), 4);
    EXPECT_EQ(divdif_bracket(tiny.data(), 4, 1.5e-170), 4);
}

TEST_F(Divdif, EvenDegreeAveragesTheTwoCentredQuadratics) {
    const Table t = smooth_table(1000);
    const double x = 0.5 * (t.a[499] + t.a[500]);  // between A(500) and A(501)
    // The point sets are 499..501 and 500..502, the two triples of neighbours that contain both
    // ends of the interval. The mean is formed as half the sum so that it can match to the last
    // bit.
    const double expected = 0.5 * (poly(t.f, t.a, 499, 3, x) + poly(t.f, t.a, 500, 3, x));
    EXPECT_EQ(d_divdif(t.f.data(), t.a.data(), 1000, x, 2, mon), expected);
    // If both quadratics gave the same value, the check above could not tell averaging from using
    // just one of them.
    EXPECT_NE(poly(t.f, t.a, 499, 3, x), poly(t.f, t.a, 500, 3, x));
    EXPECT_NEAR(d_divdif(t.f.data(), t.a.data(), 1000, x, 2, mon), std::exp(-0.8 * x) * std::cos(2.3 * x), 1e-6);
}

TEST_F(Divdif, OnAnEntryGivesItsValue) {
    const Table t = smooth_table(1000);
    // An argument on entry k has bracket k and uses the sets starting at k-1 and k. The second
    // ends at k+2, so k must lie between 2 and 998 for both to fit.
    for (int k : {2, 3, 77, 500, 998}) {
        EXPECT_NEAR(d_divdif(t.f.data(), t.a.data(), 1000, t.a[k - 1], 2, mon), t.f[k - 1], 4e-16) << k;
        const double expected = 0.5 * (poly(t.f, t.a, k - 1, 3, t.a[k - 1]) + poly(t.f, t.a, k, 3, t.a[k - 1]));
        EXPECT_EQ(d_divdif(t.f.data(), t.a.data(), 1000, t.a[k - 1], 2, mon), expected) << k;
    }
}

TEST_F(Divdif, EndsAndOutsideUseEndPointsWithoutAveraging) {
    const Table t = smooth_table(1000);
    const double* f = t.f.data();
    const double* a = t.a.data();
    // Brackets 0 and 1: a set starting one entry earlier would begin before the table, so only
    // entries 1..3 remain.
    for (double x : {t.a[0] - 0.3, t.a[0], 0.5 * (t.a[0] + t.a[1])})
        EXPECT_EQ(d_divdif(f, a, 1000, x, 2, mon), poly(t.f, t.a, 1, 3, x)) << x;
    // Brackets 999 and 1000: the second set would need an entry 1001, so only 998..1000 is used.
    for (double x : {0.5 * (t.a[998] + t.a[999]), t.a[999], t.a[999] + 0.4})
        EXPECT_EQ(d_divdif(f, a, 1000, x, 2, mon), poly(t.f, t.a, 998, 3, x)) << x;
    // Between A(2) and A(3) both point sets fit: averaging is on.
    const double x = 0.5 * (t.a[1] + t.a[2]);
    EXPECT_EQ(d_divdif(f, a, 1000, x, 2, mon), 0.5 * (poly(t.f, t.a, 1, 3, x) + poly(t.f, t.a, 2, 3, x)));
}

TEST_F(Divdif, DecreasingTableAgreesWithReversedTable) {
    const Table t = smooth_table(1000);
    const std::vector<double> ra(t.a.rbegin(), t.a.rend()), rf(t.f.rbegin(), t.f.rend());
    // All arguments lie strictly between entries. On an entry the bracket is the interval that
    // follows in table order, which in the reversed table is the one on the other side, so the two
    // lookups would use different points.
    for (double x : {0.5 * (t.a[0] + t.a[1]), 0.3 * t.a[10] + 0.7 * t.a[11], 0.5 * (t.a[499] + t.a[500]),
                     0.5 * (t.a[998] + t.a[999])}) {
        for (int m : {1, 2, 3, 4}) {
            // The same points are visited in the opposite order and round differently, hence a
            // tolerance instead of equality.
            EXPECT_NEAR(d_divdif(rf.data(), ra.data(), 1000, x, m, mon), d_divdif(t.f.data(), t.a.data(), 1000, x, m, mon),
                        1e-15)
                << x << " m = " << m;
        }
    }
}

TEST_F(Divdif, DegreeLimits) {
    const Table t = smooth_table(1000);
    const double x = 0.25 * t.a[599] + 0.75 * t.a[600];  // ix = 600
    // Degree 1: the chord between A(600) and A(601).
    const double chord = (t.f[600] - t.f[599]) / (t.a[600] - t.a[599]) * (x - t.a[599]) + t.f[599];
    // Equality holds only if the routine also computes the slope first, multiplies by the distance
    // from A(600) and adds F(600) last.
    EXPECT_EQ(d_divdif(t.f.data(), t.a.data(), 1000, x, 1, mon), chord);
    // Degree 15 is capped at 10, even, so two 11-point sets are averaged.
    const double deg10 = 0.5 * (poly(t.f, t.a, 595, 11, x) + poly(t.f, t.a, 596, 11, x));
    // The sets are 595..605 and 596..606, placed around the interval from A(600) to A(601).
    EXPECT_EQ(d_divdif(t.f.data(), t.a.data(), 1000, x, 15, mon), deg10);
    EXPECT_EQ(d_divdif(t.f.data(), t.a.data(), 1000, x, 10, mon), deg10);
    // Degree 5 on four entries: the cubic through all of them.
    const std::vector<double> a4 = {0.3, 1.1, 1.7, 2.9};
    std::vector<double> f4;
    // A cubic is fixed by four points, so the interpolation must reproduce it between the entries
    // and also outside them, as at -1.0 and 4.5.
    for (double v : a4) f4.push_back(((2.0 * v - 1.5) * v + 0.25) * v - 3.0);
    for (double xx : {-1.0, 0.3, 1.4, 2.0, 4.5}) {
        EXPECT_EQ(d_divdif(f4.data(), a4.data(), 4, xx, 5, mon), poly(f4, a4, 1, 4, xx));
        EXPECT_NEAR(d_divdif(f4.data(), a4.data(), 4, xx, 5, mon), ((2.0 * xx - 1.5) * xx + 0.25) * xx - 3.0, 1e-12);
    }
    // Two entries: a line whatever the degree asked.
    const std::vector<double> a2 = {1.0, 3.0}, f2 = {5.0, 1.0};
    // The slope is (1 - 5) / (3 - 1) = -2, so the line gives 5 - 2 * 1.5 = 2 here and 5 - 2 * 3 =
    // -1 at 4.0. These numbers are exact in binary, so equality can be asked.
    EXPECT_EQ(d_divdif(f2.data(), a2.data(), 2, 2.5, 2, mon), 2.0);
    EXPECT_EQ(d_divdif(f2.data(), a2.data(), 2, 4.0, 7, mon), -1.0);
}

TEST_F(Polint, UsesAtMostTwentyPoints) {
    std::vector<double> a, f;
    for (int k = 1; k <= 25; ++k) {
        a.push_back(0.1 * k);
        // Entries 21 to 25 are lifted by 1000, so using even one of them would spoil the result
        // visibly.
        f.push_back(std::sin(0.1 * k) + (k > 20 ? 1e3 : 0.0));
    }
    EXPECT_EQ(poly(f, a, 1, 25, 1.234), poly(f, a, 1, 20, 1.234));
    EXPECT_NEAR(poly(f, a, 1, 25, 1.234), std::sin(1.234), 1e-13);
}

// Fewer than two points: d_polint reports the lower-case code "e100.1",
// which the monitor does not know, so the monitor itself stops the run with
// its two lines before the routine can print its own message. Every way of
// asking for fewer than two points (degree 0 or below, d_polint on one point
// or none, the two-table forms) ends there, with no result written.
TEST(DivdifStop, TooFewPointsEndInTheMonitor) {
    const std::vector<double> a = {1.0, 2.0, 3.0}, f = {1.0, 4.0, 9.0}, g = {-1.0, 0.5, 2.0};
    using Mon = bbn::ErrorMonitor;
    const double* fp = f.data();
    const double* gp = g.data();
    const double* ap = a.data();
    struct Case {
        const char* what;
        // The second result is used only by the forms that look up two tables; the others leave it
        // unnamed.
        std::function<void(Mon&, double&, double&)> call;
    };
    const Case cases[] = {
        {"d_divdif degree 0", [&](Mon& m, double& r, double&) { r = d_divdif(fp, ap, 3, 2.5, 0, m); }},
        {"d_divdif degree -1", [&](Mon& m, double& r, double&) { r = d_divdif(fp, ap, 3, 1.5, -1, m); }},
        {"d_divdif degree 0 outside", [&](Mon& m, double& r, double&) { r = d_divdif(fp, ap, 3, 7.0, 0, m); }},
        {"d_polint one point", [&](Mon& m, double& r, double&) { d_polint(fp, ap, 1, 0.5, r, m); }},
        {"d_polint no point", [&](Mon& m, double& r, double&) { d_polint(fp, ap, 0, 0.5, r, m); }},
        {"d_polint -3 points", [&](Mon& m, double& r, double&) { d_polint(fp, ap, -3, 0.5, r, m); }},
        {"divdif_on_stencil one point",
         [&](Mon& m, double& r, double&) { r = bbn::divdif_on_stencil(fp, ap, {2, 1, true}, 2.5, m); }},
        {"d_divdif_pair degree 0",
         [&](Mon& m, double& r1, double& r2) {
             std::int32_t hint = 0;
             bbn::d_divdif_pair(fp, gp, ap, 3, 2.5, 0, hint, r1, r2, m);
         }},
        {"divdif_pair_on_stencil one point",
         [&](Mon& m, double& r1, double& r2) {
             bbn::divdif_pair_on_stencil(fp, gp, ap, {1, 1, false}, 1.5, r1, r2, m);
         }},
        {"DivdifSet one point",
         [&](Mon& m, double& r1, double& r2) {
             const double* tables[2] = {fp, gp};
             bbn::DivdifSet<2> set(tables, ap);
             double r[2] = {r1, r2};
             set.eval({2, 1, false}, 2.5, r, m);
             r1 = r[0];
             r2 = r[1];
         }},
    };
    const std::vector<std::string> monitor_lines = {
        " QUELMAR LIBRARY ERROR. ", " ERROR CODE e100.1 NOT RECOGNIZED BY KERMTR ERROR MONITOR. RUN ABORTED."};
    for (const Case& c : cases) {
        // A fresh console and monitor for each case keep its lines apart from those of the cases
        // before.
        bbn::io::CaptureConsole console;
        bbn::ErrorMonitor mon(console);
        double r1 = -42.0;
        double r2 = -43.0;
        try {
            c.call(mon, r1, r2);
            // Records the failure without throwing, so the checks below the handler still run for
            // this case.
            ADD_FAILURE() << c.what << ": no stop";
        } catch (const bbn::StopError& e) {
            EXPECT_EQ(e.text(), "ABEND in KERSET") << c.what;
            EXPECT_STREQ(e.what(), "STOP ABEND in KERSET") << c.what;
            // The exception carries only the stop text; the explanation has already gone to the
            // console, where it is compared below.
            EXPECT_TRUE(e.lines().empty()) << c.what;
        }
        EXPECT_EQ(console.lines, monitor_lines) << c.what;
        // For the routines that write through their reference arguments, the unchanged start
        // values show that nothing was stored before the stop.
        EXPECT_EQ(r1, -42.0) << c.what;
        EXPECT_EQ(r2, -43.0) << c.what;
    }
}

}  // namespace
