#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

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

}  // namespace
