// x^1.5 by the product with the square root against cr::pow(x, 1.5): the
// same bits on the temperatures of the rate formulas, over many decades, on
// exact cases and on special values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "crmath/crmath.hpp"
#include "crmath/pow_three_halves.hpp"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PowThreeHalves, EqualsCrPowOnRandomArguments) {
    std::mt19937_64 gen(1500);
    std::uniform_real_distribution<double> t9(1e-3, 10.0);
    std::uniform_real_distribution<double> decade(-160.0, 160.0);
    for (int i = 0; i < 2000000; ++i) {
        const double x = i % 2 == 0 ? t9(gen) : std::pow(10.0, decade(gen));
        ASSERT_TRUE(same_bits(bbn::cr::pow_three_halves(x), bbn::cr::pow(x, 1.5))) << x;
    }
    // Consecutive doubles around a few temperatures.
    for (double c : {1e-3, 0.0856, 0.5, 1.0, 2.0, 9.999}) {
        double x = c;
        for (int i = 0; i < 20000; ++i, x = std::nextafter(x, 20.0))
            ASSERT_TRUE(same_bits(bbn::cr::pow_three_halves(x), bbn::cr::pow(x, 1.5))) << x;
    }
}

TEST(PowThreeHalves, ExactCasesAndSpecialValues) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Squares of short numbers have exact powers; 2^k and the range ends
    // test the edges of the fast road.
    for (double x : {1.0, 4.0, 9.0, 0.25, 2.25, 6.25, 0.01, 1e-300, 1e300, 0x1p-500, 0x1p500, 0x1.0000000000001p-500,
                     0x1.fffffffffffffp499, 2.0, 0.5, 0.0, -0.0, -1.0, 5e-324, 1.7976931348623157e308, inf, -inf,
                     nan}) {
        EXPECT_TRUE(same_bits(bbn::cr::pow_three_halves(x), bbn::cr::pow(x, 1.5))) << x;
    }
    for (int k = 1; k <= 4000; ++k) {
        const double x = static_cast<double>(k) * k / 1024.0;
        ASSERT_TRUE(same_bits(bbn::cr::pow_three_halves(x), bbn::cr::pow(x, 1.5))) << x;
    }
}

}  // namespace
