// Dense linear solver for the Newton systems of the Gear corrector: row
// equilibration, Gaussian elimination without pivoting, back substitution.
//
// The operations on the matrix never read the right-hand side, so they can
// be done in one pass (factor_fixed) that keeps the row scales and
// multipliers, and b given exactly the same operations later (apply_fixed).
// The corrector iterations of one attempt share their matrix, which is
// factored once per attempt.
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

// The factorisation of one N x N matrix as solve_equation applies it: the
// equilibrated upper triangle (with the diagonal), the row scales, and the
// multipliers column by column (mcol[j - 1][i - 1] for row i at pivot j, so
// the multipliers of one pivot lie side by side).
template <int N>
struct LeqsLU {
    Mat<N, N> u;            // equilibrated, eliminated matrix; entries below the diagonal unused
    double r[N];            // row scales
    double mcol[N][N + 1];  // multipliers, one column per pivot (one spare entry for the pairs)
};

// The matrix factored last and its factors: what solve_equation keeps
// between calls.
template <int N>
struct LeqsCache {
    bool valid = false;       // matrix holds the matrix of factors
    Mat<N, N> matrix;         // iter_matrix as it was factored
    LeqsLU<N> factors;        // its factorisation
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


// Equilibration and elimination of a (order n, leading dimension ndim), with
// b's share of the operations done along (the whole of leqs but the back
// substitution). Fixed > 0 makes n and ndim that compile-time constant, with
// the same operations.
template <int Fixed>
void eliminate(double* a_ptr, double* b_ptr, std::int32_t n_arg, std::int32_t ndim_arg) {
    const std::int32_t n = Fixed > 0 ? Fixed : n_arg;
    const std::int32_t ndim = Fixed > 0 ? Fixed : ndim_arg;
    auto a = [=](std::int32_t i, std::int32_t j) -> double& { return a_ptr[(j - 1) * ndim + (i - 1)]; };
    auto b = [b_ptr](std::int32_t i) -> double& { return b_ptr[i - 1]; };
    auto row_max = [&](std::int32_t i) {
        double r = std::fabs(a(i, 1));
        for (std::int32_t j = 2; j <= n; ++j)
            if (std::fabs(a(i, j)) > r) r = std::fabs(a(i, j));
        return r;
    };

    std::int32_t i = 1;
    for (; i + 1 <= n; i += 2) {
        const Pair r = {row_max(i), row_max(i + 1)};
        for (std::int32_t j = 1; j <= n; ++j) store2(&a(i, j), load2(&a(i, j)) / r);
        store2(&b(i), load2(&b(i)) / r);
    }
    if (i == n) {
        const double r = row_max(i);
        for (std::int32_t j = 1; j <= n; ++j) a(i, j) = a(i, j) / r;
        b(i) = b(i) / r;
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
            const Pair old = load2(&b(i2));
            store2(&b(i2), keep ? m * b(j) + old : old);
        }
        if (i2 == n) {
            const double m = -(a(i2, j) / pivot);
            if (m == 0.0) continue;
            for (std::int32_t k = j + 1; k <= n; ++k) a(i2, k) = m * a(j, k) + a(i2, k);
            b(i2) = m * b(j) + b(i2);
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

inline Pair loadu(const double* p) {
    Pair v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline void storeu(double* p, Pair v) { __builtin_memcpy(p, &v, sizeof v); }

// The operations of eliminate on an N x N matrix a (by columns), written
// into lu with a left as it is: the same row scales (the row maxima by the
// same comparisons), the same quotients and the same updates, each row
// still skipped where its multiplier is exactly 0. Two rows a pair, the
// loops of fixed length. The pairs of every pass start at an even row (the
// row below a pivot at an even row goes alone), so each pair of a column
// is read back exactly as the pass before stored it: a pair that spanned
// two earlier stores could not be forwarded from them and would wait for
// the cache. The rows are independent, so the grouping changes no bit.
template <int N>
void factor_fixed(const double* a, LeqsLU<N>& lu) {
    double* u = lu.u.data();
    // Row maxima, all rows together: a later entry replaces the maximum only
    // when its modulus compares greater (a NaN never does).
    double rmax[N + 1];
#pragma GCC unroll 8
    for (int i = 0; i < N; ++i) rmax[i] = std::fabs(a[i]);
#pragma GCC unroll 8
    for (int j = 1; j < N; ++j) {
        int i = 0;
#pragma GCC unroll 8
        for (; i + 1 < N; i += 2) {
            const Pair v = loadu(a + j * N + i);
            const Pair av = {std::fabs(v[0]), std::fabs(v[1])};
            const Pair r = loadu(rmax + i);
            storeu(rmax + i, av > r ? av : r);
        }
        if (i < N) {
            const double av = std::fabs(a[j * N + i]);
            if (av > rmax[i]) rmax[i] = av;
        }
    }
    for (int i = 0; i < N; ++i) lu.r[i] = rmax[i];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) {
        int i = 0;
#pragma GCC unroll 8
        for (; i + 1 < N; i += 2) storeu(u + j * N + i, loadu(a + j * N + i) / loadu(rmax + i));
        if (i < N) u[j * N + i] = a[j * N + i] / rmax[i];
    }

    // Row i2 below pivot j on its own: multiplier, then the update of its
    // entries right of the pivot column unless the multiplier is exactly 0.
    auto single_row = [u, &lu](int j, int i2, double pivot) {
        const double m = -(u[j * N + i2] / pivot);
        lu.mcol[j][i2] = m;
        if (m != 0.0) {
#pragma GCC unroll 8
            for (int k = j + 1; k < N; ++k) u[k * N + i2] = m * u[k * N + j] + u[k * N + i2];
        }
    };
#pragma GCC unroll 8
    for (int j = 0; j < N - 1; ++j) {
        const double pivot = u[j * N + j];
        double* mc = lu.mcol[j];
        int i2 = j + 1;
        if (i2 % 2 == 1 && i2 < N) {
            single_row(j, i2, pivot);
            ++i2;
        }
#pragma GCC unroll 8
        for (; i2 + 1 < N; i2 += 2) {
            const Pair m = -(loadu(u + j * N + i2) / pivot);
            storeu(mc + i2, m);
            // A row whose multiplier is exactly 0 keeps its values: a pair
            // of such rows is passed over, a pair with one takes the update
            // lane by lane.
            const PairMask keep = m != 0.0;
            if (keep[0] & keep[1]) {
#pragma GCC unroll 8
                for (int k = j + 1; k < N; ++k)
                    storeu(u + k * N + i2, m * u[k * N + j] + loadu(u + k * N + i2));
            } else if (keep[0] | keep[1]) {
#pragma GCC unroll 8
                for (int k = j + 1; k < N; ++k) {
                    const Pair old = loadu(u + k * N + i2);
                    storeu(u + k * N + i2, keep ? m * u[k * N + j] + old : old);
                }
            }
        }
        if (i2 < N) single_row(j, i2, pivot);
    }
}

// What leqs does to b for the matrix factored into lu, in the same order
// per row: the row scales, then for each pivot j the update of the rows
// below it (a row with multiplier exactly 0 left alone), then the back
// substitution, whose sum for row r takes the terms of columns N, N - 1,
// ..., r + 1 in turn. The values of b are held in locals from the row
// scales to the end (each step of the substitution needs the one before,
// and a trip through memory would lengthen that chain); the rows below a
// pivot are independent, and so are the sums of different rows, so the
// update and the sums go column by column.
template <int N>
void apply_fixed(const LeqsLU<N>& lu, double* b) {
    const double* u = lu.u.data();
    // b is read and written two entries a pair, as its callers store and
    // load it (a pair load of two separate stores would not be forwarded).
    double x[N];
    int i = 0;
#pragma GCC unroll 16
    for (; i + 1 < N; i += 2) {
        const Pair v = loadu(b + i) / loadu(lu.r + i);
        x[i] = v[0];
        x[i + 1] = v[1];
    }
    if (i < N) x[i] = b[i] / lu.r[i];

#pragma GCC unroll 16
    for (int j = 0; j < N - 1; ++j) {
        const double xj = x[j];
        const double* mc = lu.mcol[j];
#pragma GCC unroll 16
        for (int i2 = j + 1; i2 < N; ++i2) {
            const double m = mc[i2];
            const double updated = m * xj + x[i2];
            x[i2] = m != 0.0 ? updated : x[i2];
        }
    }

    double s[N];
#pragma GCC unroll 16
    for (int r = 0; r < N; ++r) s[r] = 0.0;
    x[N - 1] = x[N - 1] / u[(N - 1) * N + (N - 1)];
#pragma GCC unroll 16
    for (int jj = N - 1; jj >= 1; --jj) {
        // x(jj + 1) (1-based) is final: its terms go into the sums of the rows above.
        const double xj = x[jj];
        const double* col = u + jj * N;
#pragma GCC unroll 16
        for (int r = 0; r < jj; ++r) s[r] = s[r] + xj * col[r];
        x[jj - 1] = (x[jj - 1] - s[jj - 1]) / u[(jj - 1) * N + (jj - 1)];
    }
    i = 0;
#pragma GCC unroll 16
    for (; i + 1 < N; i += 2) storeu(b + i, Pair{x[i], x[i + 1]});
    if (i < N) b[i] = x[i];
}

}  // namespace leqs_detail

// Factors iter_matrix of gequa into cache, whatever cache held; the matrix
// is not kept for comparison (a later solve_equation factors again).
template <int N>
void factor_equation(const Gequa<N>& gequa, LeqsCache<N>& cache) {
    leqs_detail::factor_fixed<N>(gequa.iter_matrix.data(), cache.factors);
    cache.valid = false;
}

// x = iter_matrix^-1 newton_rhs by the factors in cache, which must be those
// of iter_matrix of gequa.
template <int N>
void apply_equation(const Gequa<N>& gequa, const LeqsCache<N>& cache, Vec<double, N>& x) {
    for (int i = 1; i <= N; ++i) x(i) = gequa.newton_rhs(i);
    leqs_detail::apply_fixed<N>(cache.factors, x.data());
}

// x = iter_matrix^-1 newton_rhs of gequa, which stays unchanged, so one
// matrix serves every corrector iteration of an attempt: while iter_matrix
// is bit for bit the one factored last, the factors in cache are reused
// (they hold exactly what factoring it again would give).
template <int N>
void solve_equation(const Gequa<N>& gequa, LeqsCache<N>& cache, Vec<double, N>& x) {
    if (!cache.valid || std::memcmp(&cache.matrix, &gequa.iter_matrix, sizeof cache.matrix) != 0) {
        leqs_detail::factor_fixed<N>(gequa.iter_matrix.data(), cache.factors);
        cache.matrix = gequa.iter_matrix;
        cache.valid = true;
    }
    apply_equation(gequa, cache, x);
}

}  // namespace bbn
