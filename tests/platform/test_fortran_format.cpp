#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/fortran_format.hpp"

namespace {

using namespace bbn::fmt;

std::string e(double v, int w, int d) { std::string s; put_e(s, v, w, d); return s; }
std::string dd(double v, int w, int d) { std::string s; put_d(s, v, w, d); return s; }
std::string d0(double v, int w, int d) { std::string s; put_d0(s, v, w, d); return s; }
std::string f(double v, int w, int d) { std::string s; put_f(s, v, w, d); return s; }

struct Row {
    double v;
    const char* e12_4;
    const char* f9_5;
    const char* d11_4;
    const char* e9_2;
    const char* d36_29;  // nullptr where the reference table has no entry
};

// Printed by a Fortran compiler with the edit descriptors named in the
// column titles.
const Row rows[] = {
    {6.0921, "  6.0921E+00", "  6.09210", " 6.0921D+00", " 6.09E+00", " 0.60921000000000002927436071332D+01"},
    {-2.5e-5, " -2.5000E-05", " -0.00003", "-2.5000D-05", "-2.50E-05", "-0.25000000000000001198043400596D-04"},
    {1.2345e-100, "  1.2345-100", "  0.00000", " 1.2345-100", " 1.23-100", " 0.12344999999999998835704341516D-99"},
    {0.0, "  0.0000E+00", "  0.00000", " 0.0000D+00", " 0.00E+00", " 0.00000000000000000000000000000D+00"},
    {9.99995, "  1.0000E+01", "  9.99995", " 1.0000D+01", " 1.00E+01", nullptr},
    {1e300, "  1.0000+300", "*********", " 1.0000+300", " 1.00+300", " 0.10000000000000000525047602552+301"},
};

TEST(FortranFormat, ReferenceTable) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.v);
        EXPECT_EQ(e(r.v, 12, 4), r.e12_4);
        EXPECT_EQ(f(r.v, 9, 5), r.f9_5);
        EXPECT_EQ(dd(r.v, 11, 4), r.d11_4);
        EXPECT_EQ(e(r.v, 9, 2), r.e9_2);
        if (r.d36_29) {
            EXPECT_EQ(d0(r.v, 36, 29), r.d36_29);
        }
    }
}

TEST(FortranFormat, FixedFieldsOfTheNeutrinoLine) {
    EXPECT_EQ(f(3.0, 4, 2), "3.00");
    EXPECT_EQ(f(879.5, 5, 1), "879.5");
    EXPECT_EQ(f(0.24703, 9, 5), "  0.24703");
    // The optional zero goes first when the field is too narrow for it.
    EXPECT_EQ(f(0.5, 3, 2), ".50");
    EXPECT_EQ(f(12.5, 3, 1), "***");
}

TEST(FortranFormat, NonFiniteValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(e(nan, 12, 4), "         NaN");
    EXPECT_EQ(e(inf, 12, 4), "    Infinity");
    EXPECT_EQ(e(-inf, 12, 4), "   -Infinity");
    EXPECT_EQ(e(inf, 7, 2), "    Inf");
    EXPECT_EQ(f(-inf, 5, 1), " -Inf");
    EXPECT_EQ(f(nan, 9, 5), "      NaN");
}

TEST(FortranFormat, OverflowFillsWithStars) {
    EXPECT_EQ(e(-1.5e-5, 9, 4), "*********");
    std::string s;
    put_i(s, 1234567, 6);
    EXPECT_EQ(s, "******");
}

TEST(FortranFormat, IntegersAndFreeForm) {
    std::string s;
    put_i(s, 10, 7);
    EXPECT_EQ(s, "     10");
    std::string line;
    put_free_start(line);
    put_text(line, "n, p = ");
    put_free_int(line, 1);
    put_free_int(line, 3);
    EXPECT_EQ(line, " n, p =            1           3");
}

TEST(FortranFormat, ScientificRoundingCarriesIntoTheExponent) {
    EXPECT_EQ(e(9.99996e99, 11, 4), " 1.0000+100");
    // Rounding up moves a three-digit exponent back to two digits.
    EXPECT_EQ(e(-9.99996e-100, 11, 4), "-1.0000E-99");
    EXPECT_EQ(e(-9.99994e-100, 11, 4), "-9.9999-100");
}


// The conversion of the digits once went through the C library's printf
// ("%.*E", "%.*f"); the functions below are that formulation, kept as the
// reference which the conversion through std::to_chars must equal byte for
// byte (glibc's printf rounds the exact decimal value, an exact tie to the
// even digit in the default rounding mode).
namespace printf_reference {

void pad_right_aligned(std::string& line, const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) {
        line.append(static_cast<std::size_t>(w), '*');
        return;
    }
    line.append(static_cast<std::size_t>(w) - s.size(), ' ');
    line += s;
}

bool put_special(std::string& line, double v, int w) {
    if (std::isnan(v)) {
        pad_right_aligned(line, "NaN", w);
        return true;
    }
    if (std::isinf(v)) {
        const bool neg = v < 0;
        std::string s;
        if (w >= 9 || (w >= 8 && !neg))
            s = neg ? "-Infinity" : "Infinity";
        else
            s = neg ? "-Inf" : "Inf";
        pad_right_aligned(line, s, w);
        return true;
    }
    return false;
}

std::string exponent_part(int e, char letter) {
    char buf[16];
    const int a = std::abs(e);
    if (a <= 99)
        std::snprintf(buf, sizeof buf, "%c%c%02d", letter, e < 0 ? '-' : '+', a);
    else if (a <= 999)
        std::snprintf(buf, sizeof buf, "%c%03d", e < 0 ? '-' : '+', a);
    else
        return std::string();
    return buf;
}

// 1P scientific; its buffer holds up to 50 digits after the point.
std::string scientific_1p(double v, int w, int d, char letter) {
    std::string line;
    if (put_special(line, v, w)) return line;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", d, v);
    char* epos = std::strchr(buf, 'E');
    const int e = std::atoi(epos + 1);
    *epos = '\0';
    const std::string ex = exponent_part(e, letter);
    if (ex.empty()) {
        line.append(static_cast<std::size_t>(w), '*');
        return line;
    }
    pad_right_aligned(line, std::string(buf) + ex, w);
    return line;
}

// 0P scientific; its buffer holds up to 110 significant digits.
std::string d0(double v, int w, int d) {
    std::string line;
    if (put_special(line, v, w)) return line;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*E", d - 1, v);
    char* epos = std::strchr(buf, 'E');
    int e = std::atoi(epos + 1);
    *epos = '\0';
    std::string digits;
    bool neg = false;
    for (const char* p = buf; *p; ++p) {
        if (*p == '-') neg = true;
        else if (*p >= '0' && *p <= '9') digits += *p;
    }
    if (v != 0.0) e += 1;
    const std::string ex = exponent_part(e, 'D');
    if (ex.empty()) {
        line.append(static_cast<std::size_t>(w), '*');
        return line;
    }
    std::string s = neg ? "-0." : "0.";
    s += digits;
    s += ex;
    pad_right_aligned(line, s, w);
    return line;
}

// Fixed; the buffer keeps the first 511 characters.
std::string fixed(double v, int w, int d) {
    std::string line;
    if (put_special(line, v, w)) return line;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    std::string s(buf);
    if (static_cast<int>(s.size()) > w) {
        if (s.rfind("0.", 0) == 0) s.erase(0, 1);
        else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    }
    pad_right_aligned(line, s, w);
    return line;
}

}  // namespace printf_reference

enum class Kind { E, D, D0, F };

struct Field {
    Kind kind;
    int w;
    int d;
};

std::string put(const Field& f, double v) {
    std::string s;
    switch (f.kind) {
    case Kind::E: put_e(s, v, f.w, f.d); break;
    case Kind::D: put_d(s, v, f.w, f.d); break;
    case Kind::D0: put_d0(s, v, f.w, f.d); break;
    case Kind::F: put_f(s, v, f.w, f.d); break;
    }
    return s;
}

std::string reference(const Field& f, double v) {
    switch (f.kind) {
    case Kind::E: return printf_reference::scientific_1p(v, f.w, f.d, 'E');
    case Kind::D: return printf_reference::scientific_1p(v, f.w, f.d, 'D');
    case Kind::D0: return printf_reference::d0(v, f.w, f.d);
    case Kind::F: return printf_reference::fixed(v, f.w, f.d);
    }
    return {};
}

// The fields the programs write.
const Field used_fields[] = {
    {Kind::E, 12, 4}, {Kind::E, 11, 4}, {Kind::E, 10, 2}, {Kind::E, 9, 2},
    {Kind::D, 11, 4}, {Kind::D, 12, 4}, {Kind::D0, 36, 29},
    {Kind::F, 4, 2},  {Kind::F, 5, 1},  {Kind::F, 9, 5},
};

// Others: no digits after the point, one, up to and beyond the 17 digits
// that tell every double apart, and fields too narrow for their digits.
const Field other_scientific[] = {
    {Kind::E, 6, 0},   {Kind::E, 1, 0},   {Kind::E, 8, 1},   {Kind::E, 7, 3},
    {Kind::E, 14, 7},  {Kind::E, 23, 16}, {Kind::E, 24, 17}, {Kind::E, 30, 22},
    {Kind::E, 60, 50}, {Kind::D, 7, 0},   {Kind::D, 10, 3},  {Kind::D, 22, 15},
    {Kind::D, 26, 18}, {Kind::D0, 7, 1},  {Kind::D0, 9, 2},  {Kind::D0, 12, 5},
    {Kind::D0, 24, 17}, {Kind::D0, 26, 19}, {Kind::D0, 8, 4}, {Kind::D0, 70, 60},
    {Kind::D0, 120, 110},
};
const Field other_fixed[] = {
    {Kind::F, 2, 0},   {Kind::F, 25, 0},  {Kind::F, 3, 1},   {Kind::F, 6, 2},
    {Kind::F, 12, 3},  {Kind::F, 12, 6},  {Kind::F, 20, 10}, {Kind::F, 30, 17},
    {Kind::F, 40, 30}, {Kind::F, 8, 7},   {Kind::F, 7, 7},   {Kind::F, 90, 60},
};

std::string hex(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

// Counts the fields that differ from the reference and describes the first
// few.
struct Differences {
    long count = 0;
    std::string report;

    void check(const Field& f, double v) {
        const std::string got = put(f, v);
        const std::string want = reference(f, v);
        if (got == want || ++count > 8) return;
        static const char* const names[] = {"E", "D", "0PD", "F"};
        report += std::string(names[static_cast<int>(f.kind)]) + std::to_string(f.w) + "." +
                  std::to_string(f.d) + " of " + hex(v) + ": [" + got + "] instead of [" + want + "]\n";
    }
};

// Compares every field of the list for every value.
template <typename Fields>
void expect_as_printf(const std::vector<double>& values, const Fields& fields) {
    Differences diff;
    for (double v : values)
        for (const Field& f : fields) diff.check(f, v);
    EXPECT_EQ(diff.count, 0) << diff.report;
}

// Doubles with uniformly random bits: every binade of both signs, the
// subnormals and zero included, as often as each other; NaN and infinity left
// out (the values below test them).
std::vector<double> random_doubles(std::uint64_t seed, std::size_t n) {
    std::mt19937_64 gen(seed);
    std::vector<double> v;
    v.reserve(n);
    while (v.size() < n) {
        const double x = std::bit_cast<double>(gen());
        if (std::isfinite(x)) v.push_back(x);
    }
    return v;
}

// Decimal magnitudes the fixed fields show in full: between 1e-40 and 1e40.
std::vector<double> random_moderate_doubles(std::uint64_t seed, std::size_t n) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> exponent(-40.0, 40.0);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::vector<double> v;
    v.reserve(n);
    while (v.size() < n) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17ge%d", mantissa(gen), static_cast<int>(exponent(gen)));
        const double x = std::strtod(buf, nullptr);
        v.push_back(gen() & 1 ? -x : x);
    }
    return v;
}

TEST(FortranFormatAsPrintf, RandomDoublesInTheScientificFieldsOfThePrograms) {
    const Field scientific[] = {used_fields[0], used_fields[1], used_fields[2], used_fields[3],
                                used_fields[4], used_fields[5], used_fields[6]};
    expect_as_printf(random_doubles(1, 150'000), scientific);
}

TEST(FortranFormatAsPrintf, RandomDoublesInTheFixedFieldsOfThePrograms) {
    const Field fixed[] = {used_fields[7], used_fields[8], used_fields[9]};
    expect_as_printf(random_doubles(2, 50'000), fixed);
    expect_as_printf(random_moderate_doubles(3, 60'000), fixed);
}

TEST(FortranFormatAsPrintf, RandomDoublesInOtherFields) {
    expect_as_printf(random_doubles(4, 40'000), other_scientific);
    expect_as_printf(random_doubles(5, 10'000), other_fixed);
    expect_as_printf(random_moderate_doubles(6, 20'000), other_fixed);
}

// The number s of significant digits of the exact decimal value of v (at
// most 60), trailing zeros dropped: where the last one is a 5, v is a tie when
// rounded to s - 1 of them.
int exact_significant_digits(double v) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.59E", std::fabs(v));
    std::string digits;
    for (const char* p = buf; *p != 'E'; ++p)
        if (*p != '.') digits += *p;
    const std::size_t last = digits.find_last_not_of('0');
    return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

struct Tie {
    double v;
    int significant;  // digits of its exact decimal value, the last a 5
    int fraction;     // digits after the point of that value (0 for integers)
};

// Doubles whose exact decimal value ends in a 5: odd multiples of powers of
// one half (m 2^-n has n digits after the point, the last a 5), up to the
// halves below 2^52 (16 digits before the point), and the integers q 10^j with
// q ending in 5 (every integer tie: q 5^j must fit the 53 bits).
std::vector<Tie> exact_ties() {
    std::mt19937_64 gen(7);
    std::vector<Tie> ties;
    for (int n = 1; n <= 60; ++n) {
        for (int bits = 1; bits <= 53; ++bits) {
            for (int k = 0; k < 12; ++k) {
                const std::uint64_t m = ((gen() >> (64 - bits)) | (std::uint64_t{1} << (bits - 1))) | 1;
                const double v = std::ldexp(static_cast<double>(m), -n);
                const int s = exact_significant_digits(v);
                if (s <= 52) ties.push_back({k % 2 ? -v : v, s, n});
            }
        }
    }
    for (int j = 0; j <= 22; ++j) {
        for (int k = 0; k < 400; ++k) {
            // q = 10 r + 5 with 2 to 16 digits, q 5^j below 2^53.
            std::uint64_t p5 = 1;
            for (int i = 0; i < j; ++i) p5 *= 5;
            const std::uint64_t qmax = (std::uint64_t{1} << 53) / p5;
            if (qmax < 15) break;
            const std::uint64_t r = gen() % ((qmax - 5) / 10) + 1;
            const std::uint64_t q = 10 * r + 5;
            const double v = std::ldexp(static_cast<double>(q * p5), j);
            ties.push_back({k % 2 ? -v : v, exact_significant_digits(v), 0});
        }
    }
    return ties;
}

TEST(FortranFormatAsPrintf, ExactTiesRoundAsPrintf) {
    long round_down = 0;
    long round_up = 0;
    Differences diff;
    for (const Tie& t : exact_ties()) {
        ASSERT_GE(t.significant, 1);
        // The digit before the 5 decides the tie: even stays, odd rounds up.
        char buf[80];
        std::snprintf(buf, sizeof buf, "%.59E", std::fabs(t.v));
        if (t.significant >= 2) {
            const char before = t.significant == 2 ? buf[0] : buf[t.significant - 1];
            ((before - '0') % 2 ? round_up : round_down) += 1;
            // 1P: s - 2 digits after the point; 0P: s - 1 significant digits.
            const int d = t.significant - 2;
            diff.check({Kind::E, d + 8, d}, t.v);
            diff.check({Kind::D, d + 8, d}, t.v);
            diff.check({Kind::D0, d + 9, d + 1}, t.v);
        }
        if (t.fraction >= 1) {
            const int d = t.fraction - 1;
            diff.check({Kind::F, d + 20, d}, t.v);
            diff.check({Kind::F, 3, d}, t.v);
        }
    }
    EXPECT_EQ(diff.count, 0) << diff.report;
    EXPECT_GT(round_down, 10'000);
    EXPECT_GT(round_up, 10'000);
}

TEST(FortranFormatAsPrintf, TiesAtTheirPlaceInTheField) {
    struct Case {
        Field f;
        double v;
        const char* out;
    };
    // Exact ties go to the even digit, carrying where it is a 9.
    const Case cases[] = {
        {{Kind::E, 8, 1}, 0.125, " 1.2E-01"},
        {{Kind::E, 8, 1}, 0.375, " 3.8E-01"},
        {{Kind::E, 8, 1}, -0.125, "-1.2E-01"},
        {{Kind::E, 6, 0}, 2.5, " 2E+00"},
        {{Kind::E, 6, 0}, 3.5, " 4E+00"},
        {{Kind::E, 6, 0}, 9.5, " 1E+01"},
        {{Kind::E, 6, 0}, 8.5, " 8E+00"},
        {{Kind::E, 6, 0}, 2.5e20, " 2E+20"},
        {{Kind::D, 9, 2}, 1.125e15, " 1.12D+15"},
        {{Kind::D, 9, 2}, 1.135e15, " 1.14D+15"},
        {{Kind::E, 11, 4}, 9.99995e4, " 1.0000E+05"},
        {{Kind::E, 11, 4}, 1.00005e4, " 1.0000E+04"},
        {{Kind::E, 11, 4}, 1.00015e4, " 1.0002E+04"},
        {{Kind::D0, 9, 2}, 0.125, " 0.12D+00"},
        {{Kind::D0, 9, 2}, 0.375, " 0.38D+00"},
        {{Kind::D0, 9, 2}, 99.5, " 0.10D+03"},
        {{Kind::F, 5, 2}, 0.125, " 0.12"},
        {{Kind::F, 5, 2}, 0.375, " 0.38"},
        {{Kind::F, 3, 2}, -0.125, "***"},
        {{Kind::F, 4, 2}, -0.125, "-.12"},
        {{Kind::F, 2, 0}, 0.5, " 0"},
        {{Kind::F, 2, 0}, 1.5, " 2"},
        {{Kind::F, 2, 0}, 2.5, " 2"},
        {{Kind::F, 3, 0}, -2.5, " -2"},
        {{Kind::F, 3, 0}, 99.5, "100"},
        {{Kind::F, 6, 3}, 7.9375, " 7.938"},
        {{Kind::F, 6, 3}, 1.0625, " 1.062"},
        {{Kind::F, 17, 0}, 4503599627370495.5, " 4503599627370496"},
        {{Kind::F, 17, 0}, 4503599627370494.5, " 4503599627370494"},
        {{Kind::F, 19, 1}, 2251799813685247.25, " 2251799813685247.2"},
        {{Kind::F, 19, 1}, 2251799813685247.75, " 2251799813685247.8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.v));
        EXPECT_EQ(put(c.f, c.v), c.out);
        EXPECT_EQ(reference(c.f, c.v), c.out);
    }
}

// Values at and next to the powers of ten and to the points where rounding
// moves to the next power (9.995 at two digits after the point, 99.995 at
// two fixed digits), in every decade of the doubles.
std::vector<double> decade_edges() {
    std::vector<double> v;
    auto add_around = [&v](double x) {
        double lo = x;
        double hi = x;
        lo = std::nextafter(lo, 0.0);  // and one neighbour on each side
        hi = std::nextafter(hi, std::numeric_limits<double>::infinity());
        for (double y = lo; y <= hi && std::isfinite(y); y = std::nextafter(y, std::numeric_limits<double>::infinity())) {
            if (y == 0.0) continue;
            v.push_back(y);
            v.push_back(-y);
        }
    };
    char buf[64];
    for (int k = -324; k <= 308; ++k) {
        std::snprintf(buf, sizeof buf, "1e%d", k);
        add_around(std::strtod(buf, nullptr));
        // 9.99...95 with n nines: the tie between 9.99...9 and 10 at n digits.
        for (int n = 0; n <= 17; ++n) {
            std::string s = "9." + std::string(static_cast<std::size_t>(n), '9') + "5e" + std::to_string(k);
            add_around(std::strtod(s.c_str(), nullptr));
        }
    }
    // 99.99...95 and 0.99...95 for the fixed fields.
    for (int n = 0; n <= 17; ++n) {
        add_around(std::strtod(("99." + std::string(static_cast<std::size_t>(n), '9') + "5").c_str(), nullptr));
        add_around(std::strtod(("0." + std::string(static_cast<std::size_t>(n), '9') + "5").c_str(), nullptr));
    }
    return v;
}

TEST(FortranFormatAsPrintf, PowersOfTenAndTheValuesThatRoundToThem) {
    const std::vector<double> values = decade_edges();
    expect_as_printf(values, used_fields);
    expect_as_printf(values, other_scientific);
    std::vector<double> moderate;
    for (double x : values)
        if (std::fabs(x) < 1e40) moderate.push_back(x);
    expect_as_printf(moderate, other_fixed);
    // Rounding up at every digit count: the exponent grows by one.
    EXPECT_EQ(e(9.9995, 9, 2), " 1.00E+01");
    EXPECT_EQ(e(9.99951e-100, 9, 3), "1.000E-99");
    EXPECT_EQ(e(9.99995e99, 10, 4), "1.0000+100");
    EXPECT_EQ(d0(0.999951, 10, 4), "0.1000D+01");
    EXPECT_EQ(f(9.99951, 6, 3), "10.000");
    EXPECT_EQ(f(99.995, 6, 2), "100.00");
}

TEST(FortranFormatAsPrintf, SubnormalsAndTheEdgesOfTheRange) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double min_normal = std::numeric_limits<double>::min();
    const double max = std::numeric_limits<double>::max();
    std::vector<double> values = {tiny, 2 * tiny, 3 * tiny, min_normal, std::nextafter(min_normal, 0.0),
                                  std::nextafter(min_normal, 1.0), max, std::nextafter(max, 0.0),
                                  std::ldexp(1.0, -1073), std::ldexp(1.0, 1023)};
    std::mt19937_64 gen(8);
    for (int k = 0; k < 5'000; ++k)
        values.push_back(std::bit_cast<double>(gen() >> 12));  // exponent field 0
    const std::size_t n = values.size();
    for (std::size_t k = 0; k < n; ++k) values.push_back(-values[k]);
    expect_as_printf(values, used_fields);
    expect_as_printf(values, other_scientific);
    // Fixed fields that show the digits of the smallest subnormals, and one
    // beyond the 511 characters of the printf buffer (only a field that wide
    // would show the cut).
    const Field deep[] = {{Kind::F, 400, 330}, {Kind::F, 340, 326}, {Kind::F, 12, 5}};
    expect_as_printf(std::vector<double>(values.begin(), values.begin() + 200), deep);
    const Field wide[] = {{Kind::F, 600, 550}, {Kind::F, 520, 300}, {Kind::F, 400, 2}};
    expect_as_printf({max, -max, 1e300, -1.5e-300, 123.25}, wide);
    EXPECT_EQ(e(tiny, 12, 4), "  4.9407-324");
    EXPECT_EQ(dd(-max, 11, 4), "-1.7977+308");
    EXPECT_EQ(d0(tiny, 11, 4), " 0.4941-323");
}

TEST(FortranFormatAsPrintf, ZerosOfBothSigns) {
    const std::vector<double> zeros = {0.0, -0.0};
    expect_as_printf(zeros, used_fields);
    expect_as_printf(zeros, other_scientific);
    expect_as_printf(zeros, other_fixed);
    EXPECT_EQ(e(-0.0, 12, 4), " -0.0000E+00");
    EXPECT_EQ(d0(-0.0, 12, 4), " -0.0000D+00");
    EXPECT_EQ(f(-0.0, 9, 5), " -0.00000");
    EXPECT_EQ(f(-0.0, 7, 5), "-.00000");
    EXPECT_EQ(f(0.0, 6, 5), ".00000");
}

// NaN and the infinities as gfortran writes them, the same in every real
// descriptor: right-aligned, "NaN" without its sign, "Infinity" where the
// field holds it and "Inf" where only that fits, a field of asterisks where
// not even that does.
TEST(FortranFormatAsPrintf, SpecialValuesInEveryWidth) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int w;
        const char* nan;
        const char* inf;
        const char* minus_inf;
    };
    const Case cases[] = {
        {0, "", "", ""},
        {1, "*", "*", "*"},
        {2, "**", "**", "**"},
        {3, "NaN", "Inf", "***"},
        {4, " NaN", " Inf", "-Inf"},
        {7, "    NaN", "    Inf", "   -Inf"},
        {8, "     NaN", "Infinity", "    -Inf"},
        {9, "      NaN", " Infinity", "-Infinity"},
        {12, "         NaN", "    Infinity", "   -Infinity"},
    };
    for (const Case& c : cases) {
        for (int d : {0, 2, 5}) {
            for (auto put : {e, dd, d0, f}) {
                EXPECT_EQ(put(inf, c.w, d), c.inf) << c.w;
                EXPECT_EQ(put(-inf, c.w, d), c.minus_inf) << c.w;
                for (double v : {nan, -nan, std::numeric_limits<double>::signaling_NaN()})
                    EXPECT_EQ(put(v, c.w, d), c.nan) << c.w;
            }
        }
    }
}

}  // namespace
