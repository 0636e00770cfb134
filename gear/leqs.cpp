// Dense solver for the 8 x 8 Newton systems of the Gear corrector: row
// equilibration, Gaussian elimination without pivoting, back substitution.
#include "gear/leqs.hpp"

#include <cmath>

#include "network/equations.hpp"

namespace bbn {

namespace {

// Copy of iter_matrix that the elimination overwrites.
Mat<n_nuc, n_nuc> workma;

}  // namespace

// x = iter_matrix^-1 newton_rhs. Reads gequa, which stays unchanged, so one
// matrix serves every corrector iteration of an attempt.
void solve_equation(Abund& x) {
    for (int i = 1; i <= n_nuc; ++i) {
        x(i) = gequa.newton_rhs(i);
        for (int j = 1; j <= n_nuc; ++j) workma(i, j) = gequa.iter_matrix(i, j);
    }
    leqs(workma.data(), x.data(), n_nuc, n_nuc);
}

// Solves a x = b in place: b receives the solution, a the equilibrated
// upper triangle. Rows are never exchanged and no pivot is tested: a zero
// pivot yields infinities or NaNs, which the caller receives as they are. A
// multiplier of exactly zero skips its row, which the structural zeros of
// the network matrix make common.
void leqs(double* a_ptr, double* b_ptr, std::int32_t n, std::int32_t ndim) {
    auto a = [a_ptr, ndim](std::int32_t i, std::int32_t j) -> double& {
        return a_ptr[(j - 1) * ndim + (i - 1)];
    };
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

}  // namespace bbn
