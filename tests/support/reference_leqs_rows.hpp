// The dense solver written row by row, one operation at a time: the
// reference that the two-rows-at-a-time solver is compared with bit for bit.
#pragma once
#include <cmath>
#include <cstdint>

namespace bbn::reference {

inline void leqs_rows(double* a_ptr, double* b_ptr, std::int32_t n, std::int32_t ndim) {
    auto a = [a_ptr, ndim](std::int32_t i, std::int32_t j) -> double& { return a_ptr[(j - 1) * ndim + (i - 1)]; };
    auto b = [b_ptr](std::int32_t i) -> double& { return b_ptr[i - 1]; };
    for (std::int32_t i = 1; i <= n; ++i) {
        double r = std::fabs(a(i, 1));
        for (std::int32_t j = 2; j <= n; ++j)
            if (std::fabs(a(i, j)) > r) r = std::fabs(a(i, j));
        for (std::int32_t j = 1; j <= n; ++j) a(i, j) = a(i, j) / r;
        b(i) = b(i) / r;
    }
    for (std::int32_t j = 1; j <= n - 1; ++j) {
        for (std::int32_t i = j + 1; i <= n; ++i) {
            const double m = -(a(i, j) / a(j, j));
            if (m == 0.0) continue;
            for (std::int32_t k = j + 1; k <= n; ++k) a(i, k) = m * a(j, k) + a(i, k);
            b(i) = m * b(j) + b(i);
        }
    }
    b(n) = b(n) / a(n, n);
    for (std::int32_t i = n - 1; i >= 1; --i) {
        double s = 0.0;
        for (std::int32_t jj = n; jj >= i + 1; --jj) s = s + b(jj) * a(i, jj);
        b(i) = (b(i) - s) / a(i, i);
    }
}

}  // namespace bbn::reference
