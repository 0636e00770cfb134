// Dense linear solver for the Newton systems of the Gear corrector: row
// equilibration, Gaussian elimination without pivoting, back substitution.
//
// The operations on the matrix never read the right-hand side, so they can
// be done in one pass (eliminate) that keeps the row scales and
// multipliers, and b given exactly the same operations later (apply). The
// corrector iterations of one attempt share their matrix; solve_equation
// factors it once per attempt.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/array.hpp"

namespace bbn {

// The Newton system of the corrector for a system of N equations.
template <int N>
struct Gequa {
    Vec<double, N> newton_rhs;  // right-hand side of the Newton system
    Mat<N, N> iter_matrix;      // I - gamma J, by columns
};

// Row scales and multipliers of a factorisation (1-based; m(i, j) for
// i > j, exactly 0 where the row was skipped).
template <int N>
struct LeqsFactors {
    double r[N + 1];
    double m[N + 1][N + 1];
};

// The matrix factored last, a copy of it that the elimination overwrote, and
// its factors: what solve_equation keeps between calls.
template <int N>
struct LeqsCache {
    bool valid = false;       // a matrix has been factored
    Mat<N, N> matrix;         // iter_matrix as it was factored
    Mat<N, N> workma;         // its equilibrated upper triangle
    LeqsFactors<N> factors;   // row scales and multipliers
};

namespace leqs_detail {

// Two rows side by side (rows i and i + 1 of a column are adjacent): each
// lane gets exactly the operations of its row.
typedef double Pair __attribute__((vector_size(16)));
typedef long long PairMask __attribute__((vector_size(16)));

inline Pair load2(const double* p) { return Pair{p[0], p[1]}; }
inline void store2(double* p, Pair v) {
    p[0] = v[0];
    p[1] = v[1];
}


// Equilibration and elimination of a (order n, leading dimension ndim). If
// b is given, its share of the operations is done along (the whole of leqs
// but the back substitution); if f is given, the row scales and multipliers
// are kept there for apply (n <= Fixed). Fixed > 0 makes n and ndim that
// compile-time constant, with the same operations.
template <int Fixed, class Factors = LeqsFactors<(Fixed > 0 ? Fixed : 8)>>
void eliminate(double* a_ptr, double* b_ptr, std::int32_t n_arg, std::int32_t ndim_arg, Factors* f) {
    const std::int32_t n = Fixed > 0 ? Fixed : n_arg;
    const std::int32_t ndim = Fixed > 0 ? Fixed : ndim_arg;
    auto a = [a_ptr, ndim](std::int32_t i, std::int32_t j) -> double& { return a_ptr[(j - 1) * ndim + (i - 1)]; };
    auto b = [b_ptr](std::int32_t i) -> double& { return b_ptr[i - 1]; };
    auto row_max = [&a, n](std::int32_t i) {
        double r = std::fabs(a(i, 1));
        for (std::int32_t j = 2; j <= n; ++j)
            if (std::fabs(a(i, j)) > r) r = std::fabs(a(i, j));
        return r;
    };

    std::int32_t i = 1;
    for (; i + 1 <= n; i += 2) {
        const Pair r = {row_max(i), row_max(i + 1)};
        for (std::int32_t j = 1; j <= n; ++j) store2(&a(i, j), load2(&a(i, j)) / r);
        if (b_ptr != nullptr) store2(&b(i), load2(&b(i)) / r);
        if (f != nullptr) {
            f->r[i] = r[0];
            f->r[i + 1] = r[1];
        }
    }
    if (i == n) {
        const double r = row_max(i);
        for (std::int32_t j = 1; j <= n; ++j) a(i, j) = a(i, j) / r;
        if (b_ptr != nullptr) b(i) = b(i) / r;
        if (f != nullptr) f->r[i] = r;
    }

    for (std::int32_t j = 1; j <= n - 1; ++j) {
        const double pivot = a(j, j);
        std::int32_t i2 = j + 1;
        for (; i2 + 1 <= n; i2 += 2) {
            const Pair m = -(load2(&a(i2, j)) / pivot);
            // A row whose multiplier is exactly 0 keeps its values (the
            // update is formed and discarded: 0 times an infinity would not
            // leave the row alone, nor would adding 0 to -0).
            const PairMask keep = m != 0.0;
            for (std::int32_t k = j + 1; k <= n; ++k) {
                const Pair old = load2(&a(i2, k));
                store2(&a(i2, k), keep ? m * a(j, k) + old : old);
            }
            if (b_ptr != nullptr) {
                const Pair old = load2(&b(i2));
                store2(&b(i2), keep ? m * b(j) + old : old);
            }
            if (f != nullptr) {
                f->m[i2][j] = m[0];
                f->m[i2 + 1][j] = m[1];
            }
        }
        if (i2 == n) {
            const double m = -(a(i2, j) / pivot);
            if (f != nullptr) f->m[i2][j] = m;
            if (m == 0.0) continue;
            for (std::int32_t k = j + 1; k <= n; ++k) a(i2, k) = m * a(j, k) + a(i2, k);
            if (b_ptr != nullptr) b(i2) = m * b(j) + b(i2);
        }
    }
}

inline void back_substitute(const double* a_ptr, double* b_ptr, std::int32_t n, std::int32_t ndim) {
    auto a = [a_ptr, ndim](std::int32_t i, std::int32_t j) { return a_ptr[(j - 1) * ndim + (i - 1)]; };
    auto b = [b_ptr](std::int32_t i) -> double& { return b_ptr[i - 1]; };
    b(n) = b(n) / a(n, n);
    for (std::int32_t r = n - 1; r >= 1; --r) {
        double s = 0.0;
        for (std::int32_t jj = n; jj >= r + 1; --jj) s = s + b(jj) * a(r, jj);
        b(r) = (b(r) - s) / a(r, r);
    }
}

// b's share of the elimination of the N x N matrix a factored into f, then
// the back substitution: what leqs does to b, in the same order per row.
template <int N>
void apply(const double* a, double* b_ptr, const LeqsFactors<N>& f) {
    auto b = [b_ptr](std::int32_t i) -> double& { return b_ptr[i - 1]; };
    std::int32_t i = 1;
    for (; i + 1 <= N; i += 2) store2(&b(i), load2(&b(i)) / Pair{f.r[i], f.r[i + 1]});
    if (i == N) b(i) = b(i) / f.r[i];
    for (std::int32_t j = 1; j <= N - 1; ++j) {
        for (std::int32_t i2 = j + 1; i2 <= N; ++i2) {
            const double m = f.m[i2][j];
            if (m == 0.0) continue;
            b(i2) = m * b(j) + b(i2);
        }
    }
    back_substitute(a, b_ptr, N, N);
}

}  // namespace leqs_detail

// x = iter_matrix^-1 newton_rhs of gequa, which stays unchanged, so one
// matrix serves every corrector iteration of an attempt: while iter_matrix
// is bit for bit the one factored last, the factors in cache are reused
// (they hold exactly what factoring it again would give).
template <int N>
void solve_equation(const Gequa<N>& gequa, LeqsCache<N>& cache, Vec<double, N>& x) {
    for (int i = 1; i <= N; ++i) x(i) = gequa.newton_rhs(i);
    if (!cache.valid || std::memcmp(&cache.matrix, &gequa.iter_matrix, sizeof cache.matrix) != 0) {
        cache.matrix = gequa.iter_matrix;
        cache.workma = gequa.iter_matrix;
        leqs_detail::eliminate<N>(cache.workma.data(), nullptr, N, N, &cache.factors);
        cache.valid = true;
    }
    leqs_detail::apply<N>(cache.workma.data(), x.data(), cache.factors);
}

// Solves a x = b in place: b receives the solution, a the equilibrated
// upper triangle. a: ndim x n by columns, element (i, j) at
// a[(j-1) ndim + i - 1]; b: n values.
void leqs(double* a, double* b, std::int32_t n, std::int32_t ndim);

}  // namespace bbn
