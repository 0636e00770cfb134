// Integer power by binary powering. std::pow with an integer exponent rounds
// differently; the tables and the integrator's step ratios are defined with
// this sequence of multiplications.
#pragma once

namespace bbn {

constexpr double ipow(double x, int n) {
    unsigned m = n < 0 ? static_cast<unsigned>(-n) : static_cast<unsigned>(n);
    double y = (m & 1u) ? x : 1.0;
    while (m >>= 1) {
        x = x * x;
        if (m & 1u) y = y * x;
    }
    return n < 0 ? 1.0 / y : y;
}

}  // namespace bbn
