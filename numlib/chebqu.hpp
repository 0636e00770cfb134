// Nested Clenshaw-Curtis quadrature over a finite interval.
//
// The interval is mapped onto [-1, 1]. Level i (N = 2^i) compares the closed
// Clenshaw-Curtis rule on the N + 1 extrema of T_N (TEND) with Fejer's first
// rule on the N zeros of T_N plus the integral of the estimated T_N term
// (UMID); the refined closed rule on 2N + 1 points (CC) is the estimate, and
// half the difference TEND - UMID relative to it is the error estimate. The
// zeros of T_N are the new extrema of T_2N, so every value is reused by all
// later levels: after level i the integrand has been evaluated 2^(i+1) + 1
// times. Nine levels at most (1025 points).
//
// Abscissae and weights are constant tables (numlib/cheb_tables.cpp, written
// by tools/gen_cheb_tables from their closed forms in extended precision,
// each entry the double nearest to its exact value). The quadrature reads
// them in place: they are shared by every thread and never written.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>

#include "numlib/cheb_tables.hpp"
#include "platform/array.hpp"
#include "platform/io.hpp"

namespace bbn {

inline constexpr int cheb_n_nodes = 511;    // node pairs of all nine levels
inline constexpr int cheb_n_weights = 1031; // closed-rule weights of all nine levels

// The final (scaled) values of a call, for a caller that asks for them.
// Nothing else in the program reads them.
struct Cheint {
    double tend_star;      // r (TEND + DELTAN) of the last level
    double umid_star;      // r (UMID + DELTAN) of the last level
    double deltan;         // r DELTAN = r (CC - (TEND + UMID)/2) of the last level
    std::int32_t n_points; // 2N + 1, the points of the returned rule
};

namespace detail {
inline constexpr std::int32_t cheb_level_limit = 9;  // number of levels
// The constant tables by their 1-based element numbers.
inline double betqj(std::int32_t k) { return cheb_tables::betqj[k - 1]; }
inline double kisqj(std::int32_t k) { return cheb_tables::kisqj[k - 1]; }
inline double alfqj(std::int32_t k) { return cheb_tables::alfqj[k - 1]; }
// Diagnostic table of chebqu with jop != 0 (all values already scaled by r).
void chebqu_print_header(io::Console& console);
void chebqu_print_level(io::Console& console, std::int32_t n, double tend, double tend_star, double m1, double deltan,
                        double m2, double umid_star, double umid);
}  // namespace detail

// Integral of f over [a, b] (b < a gives the negative of the integral over
// [b, a]) to the relative precision eps. f is called as f(double) -> double,
// first at a, then b, then the centre, then at each level's new pairs as
// f(c + x r) followed by f(c - x r). epsout receives the error estimate of
// the last level; a NaN estimate also ends the integration. jop != 0 writes
// the diagnostic table on console (nothing without one). Sets *cheint when
// given. Never fails: after nine levels the 1025-point result is returned
// whatever epsout is.
template <class F>
double chebqu(double a, double b, double eps, double& epsout, std::int32_t jop, F&& f, Cheint* cheint = nullptr,
              io::Console* console = nullptr) {
    using detail::alfqj;
    using detail::betqj;
    using detail::kisqj;
    constexpr std::int32_t level_limit = detail::cheb_level_limit;
    double pair_sums[513];  // g(x) + g(-x) at x = sin(p pi / 1024), p = 0..512

    const double r = 0.5 * (b - a);
    const double c = 0.5 * (a + b);
    std::int32_t stride = std::int32_t{1} << (level_limit - 1);
    std::int32_t n = 2;
    double w = 2.0;
    std::int32_t n_new = 1;
    double q = 1.0;

    const double fa = f(a);
    const double fb = f(b);
    const double tt = 0.5 * (fa + fb);
    const double fc = f(c);

    double s = 0.5 * (fc + tt);   // plain trapezoidal mean over the closed nodes
    double d = 0.5 * (tt - fc);   // alternating mean: the T_N coefficient estimate
    double tend = (2.0 / 3.0) * (2.0 * fc + tt);
    pair_sums[0] = 2.0 * fc;
    pair_sums[512] = 2.0 * tt;

    for (std::int32_t i = 1; i <= level_limit; ++i) {
        double sum = 0.0;
        double umid = 0.0;
        for (std::int32_t j = 1; j <= n_new; ++j) {
            const std::int32_t k = n_new + j - 1;
            const double x = kisqj(k);
            double fx = f(c + x * r);
            fx = fx + f(c - x * r);
            sum = sum + fx;
            umid = umid + betqj(k) * fx;
            pair_sums[(2 * j - 1) * stride] = fx;
        }
        umid = umid - 2.0 * d / (w * w - 1.0);
        sum = 0.5 * q * sum;
        const double m1 = 0.5 * (tend + umid);
        const double m2 = 0.5 * (tend - umid);
        const std::int32_t base = n + i - 2;
        double cc = pair_sums[0] * alfqj(base);
        for (std::int32_t j = 1; j <= n; ++j) cc = cc + pair_sums[j * stride] * alfqj(base + j);
        const double deltan = cc - m1;
        d = 0.5 * (s - sum);
        s = s - d;
        if (jop != 0 && console != nullptr) {
            if (i == 1) detail::chebqu_print_header(*console);
            detail::chebqu_print_level(*console, n, r * tend, r * (tend + deltan), r * m1, r * deltan, r * m2,
                                       r * (umid + deltan), r * umid);
        }
        epsout = std::fabs(m2 / cc);
        if (epsout > eps && i < level_limit) {
            tend = cc;
            n_new = n;
            n = 2 * n;
            w = 2.0 * w;
            stride = stride / 2;
            q = 0.5 * q;
            continue;
        }
        if (cheint != nullptr) {
            cheint->n_points = 2 * n + 1;
            cheint->tend_star = r * (tend + deltan);
            cheint->umid_star = r * (umid + deltan);
            cheint->deltan = r * deltan;
        }
        return r * cc;
    }
    return 0.0;  // not reached: the last level always returns
}

// K integrals over the same [a, b] to the same eps, sharing the abscissae:
// result[k] and epsout[k] are, bit for bit, what K separate calls
// chebqu(a, b, eps, epsout[k], 0, f_k) return, each integral stopping at its
// own level. f is called as f(x, active, out) with const bool* active and
// double* out (K entries each); it must set out[k] = f_k(x) for every k with
// active[k] true and may leave the other entries alone: an integral that has
// stopped is not evaluated again. The f_k must depend on x only (not on the
// order or number of calls), which is what makes the shared evaluation equal
// to the separate ones. No diagnostic table. On return *cheint, when given,
// holds the values of integral K - 1, as after the last of the K separate
// calls.
template <int K, class F>
void chebqu_multi(double a, double b, double eps, double (&result)[K], double (&epsout)[K], F&& f,
                  Cheint* cheint = nullptr) {
    static_assert(K >= 1, "chebqu_multi needs at least one integrand");
    using detail::alfqj;
    using detail::betqj;
    using detail::kisqj;
    constexpr std::int32_t level_limit = detail::cheb_level_limit;
    // The sums of the K integrals run side by side, with the k loops
    // innermost; an integral that has stopped is carried along on its last
    // values (all initialised) and its results are no longer taken.
    double pair_sums[513][K];  // g(x) + g(-x) at x = sin(p pi / 1024), per integral
    bool active[K];
    double s[K];
    double d[K];
    double tend[K];
    double sum[K];
    double umid[K];
    double cc[K];
    double f_plus[K];
    double f_minus[K];
    int n_active = K;
    for (int k = 0; k < K; ++k) active[k] = true;

    const double r = 0.5 * (b - a);
    const double c = 0.5 * (a + b);
    std::int32_t stride = std::int32_t{1} << (level_limit - 1);
    std::int32_t n = 2;
    double w = 2.0;
    std::int32_t n_new = 1;
    double q = 1.0;

    f(a, static_cast<const bool*>(active), f_plus);
    f(b, static_cast<const bool*>(active), f_minus);
    for (int k = 0; k < K; ++k) {
        const double tt = 0.5 * (f_plus[k] + f_minus[k]);
        f_plus[k] = tt;
    }
    f(c, static_cast<const bool*>(active), f_minus);
    for (int k = 0; k < K; ++k) {
        const double tt = f_plus[k];
        const double fc = f_minus[k];
        s[k] = 0.5 * (fc + tt);
        d[k] = 0.5 * (tt - fc);
        tend[k] = (2.0 / 3.0) * (2.0 * fc + tt);
        pair_sums[0][k] = 2.0 * fc;
        pair_sums[512][k] = 2.0 * tt;
    }

    for (std::int32_t i = 1; i <= level_limit && n_active > 0; ++i) {
        for (int k = 0; k < K; ++k) {
            sum[k] = 0.0;
            umid[k] = 0.0;
        }
        for (std::int32_t j = 1; j <= n_new; ++j) {
            const std::int32_t kk = n_new + j - 1;
            const double x = kisqj(kk);
            const double beta = betqj(kk);
            f(c + x * r, static_cast<const bool*>(active), f_plus);
            f(c - x * r, static_cast<const bool*>(active), f_minus);
            double* ps = pair_sums[(2 * j - 1) * stride];
            for (int k = 0; k < K; ++k) {
                const double fx = f_plus[k] + f_minus[k];
                sum[k] = sum[k] + fx;
                umid[k] = umid[k] + beta * fx;
                ps[k] = fx;
            }
        }
        const std::int32_t base = n + i - 2;
        const double alf0 = alfqj(base);
        for (int k = 0; k < K; ++k) cc[k] = pair_sums[0][k] * alf0;
        for (std::int32_t j = 1; j <= n; ++j) {
            const double alf = alfqj(base + j);
            const double* ps = pair_sums[j * stride];
            for (int k = 0; k < K; ++k) cc[k] = cc[k] + ps[k] * alf;
        }
        for (int k = 0; k < K; ++k) {
            if (!active[k]) continue;
            const double um = umid[k] - 2.0 * d[k] / (w * w - 1.0);
            const double sm = 0.5 * q * sum[k];
            const double m1 = 0.5 * (tend[k] + um);
            const double m2 = 0.5 * (tend[k] - um);
            const double deltan = cc[k] - m1;
            d[k] = 0.5 * (s[k] - sm);
            s[k] = s[k] - d[k];
            epsout[k] = std::fabs(m2 / cc[k]);
            if (epsout[k] > eps && i < level_limit) {
                tend[k] = cc[k];
                continue;
            }
            result[k] = r * cc[k];
            active[k] = false;
            n_active = n_active - 1;
            if (k == K - 1 && cheint != nullptr) {
                cheint->n_points = 2 * n + 1;
                cheint->tend_star = r * (tend[k] + deltan);
                cheint->umid_star = r * (um + deltan);
                cheint->deltan = r * deltan;
            }
        }
        n_new = n;
        n = 2 * n;
        w = 2.0 * w;
        stride = stride / 2;
        q = 0.5 * q;
    }
}

// chebqu_multi_block for R families of K integrands, family j over its own
// interval [a[j], b[j]], run level by level in lock step, so that one call of
// f serves the abscissae of all R (the same abscissae where the intervals are
// the same): f(const double (*x)[1 << cheb_level_limit], int n,
// const bool (*active)[K], double (*out)[1 << cheb_level_limit][K]) must set
// out[j][m][k] = f_jk(x[j][m]) for m < n and every j, k with active[j][k]
// true. Each family keeps its own sums, formed in the order of
// chebqu_multi_block, and stops at its own level (its integrals then stay
// inactive while the others go on), so result[j][k] and epsout[j][k] are bit
// for bit those of family j alone: of chebqu_multi_block (this with R = 1),
// and of chebqu_multi with the same integrands.
// The work arrays of chebqu_multi_block_rows, for a caller that integrates
// many families one after another to form once (about 32 kB per family).
// Every entry of a family's record is written before it is read; the values
// of stopped integrals, which the sums read but no result uses, are zeros in
// a new record (make it value-initialised) and stale after.
template <int R, int K>
struct ChebRowsWork {
    static constexpr int max_block = 1 << detail::cheb_level_limit;  // new points of the last level
    struct Family {
        double pair_sums[513][K];  // g(x) + g(-x) at x = sin(p pi / 1024), per integral
        double s[K];               // the running sums of the error estimate, as in chebqu
        double d[K];
        double tend[K];
        double sum[K];
        double umid[K];
        double cc[K];              // the integral of the current level over r
        int n_active;              // integrals still going on
    };
    Family fam[R];                       // per family
    double vals[R][max_block][K];        // integrand values at the abscissae of the current block
};

template <int R, int K, class F>
void chebqu_multi_block_rows(const double (&a)[R], const double (&b)[R], double eps, double (&result)[R][K],
                             double (&epsout)[R][K], F&& f, ChebRowsWork<R, K>& work) {
    static_assert(R >= 1 && K >= 1, "chebqu_multi_block_rows needs at least one integrand");
    using detail::alfqj;
    using detail::betqj;
    using detail::kisqj;
    constexpr std::int32_t level_limit = detail::cheb_level_limit;
    constexpr int max_block = ChebRowsWork<R, K>::max_block;
    auto& fam = work.fam;
    auto& vals = work.vals;
    double xs[R][max_block];  // abscissae of the current block, per family
    bool active[R][K];
    for (int j = 0; j < R; ++j) {
        fam[j].n_active = K;
        for (int k = 0; k < K; ++k) active[j][k] = true;
    }
    int families_left = R;

    double r[R];
    double c[R];
    for (int j = 0; j < R; ++j) {
        r[j] = 0.5 * (b[j] - a[j]);
        c[j] = 0.5 * (a[j] + b[j]);
        xs[j][0] = a[j];
        xs[j][1] = b[j];
        xs[j][2] = c[j];
    }
    std::int32_t stride = std::int32_t{1} << (level_limit - 1);
    std::int32_t n = 2;
    double w = 2.0;
    std::int32_t n_new = 1;
    double q = 1.0;

    f(static_cast<const double(*)[max_block]>(xs), 3, static_cast<const bool(*)[K]>(active), vals);
    for (int j = 0; j < R; ++j) {
        auto& g = fam[j];
        for (int k = 0; k < K; ++k) {
            const double tt = 0.5 * (vals[j][0][k] + vals[j][1][k]);
            const double fc = vals[j][2][k];
            g.s[k] = 0.5 * (fc + tt);
            g.d[k] = 0.5 * (tt - fc);
            g.tend[k] = (2.0 / 3.0) * (2.0 * fc + tt);
            g.pair_sums[0][k] = 2.0 * fc;
            g.pair_sums[512][k] = 2.0 * tt;
        }
    }

    for (std::int32_t i = 1; i <= level_limit && families_left > 0; ++i) {
        for (std::int32_t jj = 1; jj <= n_new; ++jj) {
            const double x = kisqj(n_new + jj - 1);
            for (int j = 0; j < R; ++j) {
                xs[j][2 * jj - 2] = c[j] + x * r[j];
                xs[j][2 * jj - 1] = c[j] - x * r[j];
            }
        }
        f(static_cast<const double(*)[max_block]>(xs), 2 * n_new, static_cast<const bool(*)[K]>(active), vals);
        for (int j = 0; j < R; ++j) {
            auto& g = fam[j];
            if (g.n_active == 0) continue;
            for (int k = 0; k < K; ++k) {
                g.sum[k] = 0.0;
                g.umid[k] = 0.0;
            }
            for (std::int32_t jj = 1; jj <= n_new; ++jj) {
                const double beta = betqj(n_new + jj - 1);
                const double* f_plus = vals[j][2 * jj - 2];
                const double* f_minus = vals[j][2 * jj - 1];
                double* ps = g.pair_sums[(2 * jj - 1) * stride];
                for (int k = 0; k < K; ++k) {
                    const double fx = f_plus[k] + f_minus[k];
                    g.sum[k] = g.sum[k] + fx;
                    g.umid[k] = g.umid[k] + beta * fx;
                    ps[k] = fx;
                }
            }
            const std::int32_t base = n + i - 2;
            const double alf0 = alfqj(base);
            for (int k = 0; k < K; ++k) g.cc[k] = g.pair_sums[0][k] * alf0;
            for (std::int32_t jj = 1; jj <= n; ++jj) {
                const double alf = alfqj(base + jj);
                const double* ps = g.pair_sums[jj * stride];
                for (int k = 0; k < K; ++k) g.cc[k] = g.cc[k] + ps[k] * alf;
            }
            for (int k = 0; k < K; ++k) {
                if (!active[j][k]) continue;
                const double um = g.umid[k] - 2.0 * g.d[k] / (w * w - 1.0);
                const double sm = 0.5 * q * g.sum[k];
                g.d[k] = 0.5 * (g.s[k] - sm);
                g.s[k] = g.s[k] - g.d[k];
                epsout[j][k] = std::fabs(0.5 * (g.tend[k] - um) / g.cc[k]);
                if (epsout[j][k] > eps && i < level_limit) {
                    g.tend[k] = g.cc[k];
                    continue;
                }
                result[j][k] = r[j] * g.cc[k];
                active[j][k] = false;
                g.n_active = g.n_active - 1;
            }
            if (g.n_active == 0) families_left = families_left - 1;
        }
        n_new = n;
        n = 2 * n;
        w = 2.0 * w;
        stride = stride / 2;
        q = 0.5 * q;
    }
}

// chebqu_multi with the integrand asked for a whole block of abscissae at a
// time: first a, b and the centre, then the 2^(i-1) new pairs of level i as
// c + x r, c - x r, pair after pair, in one call. f is called as
// f(const double* x, int n, const bool* active, double (*out)[K]) and must
// set out[m][k] = f_k(x[m]) for m < n and every k with active[k] true. The
// sums are formed from these values in exactly the order of chebqu_multi, so
// result[k] and epsout[k] are bit for bit those of chebqu_multi with the
// same f_k; only the grouping of the calls differs, which lets an integrand
// form the work of many abscissae together. No Cheint.
template <int K, class F>
void chebqu_multi_block(double a, double b, double eps, double (&result)[K], double (&epsout)[K], F&& f) {
    constexpr int max_block = 1 << detail::cheb_level_limit;
    const double a1[1] = {a};
    const double b1[1] = {b};
    double result1[1][K];
    double epsout1[1][K];
    std::unique_ptr<ChebRowsWork<1, K>> work(new ChebRowsWork<1, K>);  // the values need a first value
    for (auto& row : work->vals[0])
        for (double& v : row) v = 0.0;
    chebqu_multi_block_rows<1, K>(
        a1, b1, eps, result1, epsout1,
        [&f](const double (*x)[max_block], int n, const bool (*active)[K], double (*out)[max_block][K]) {
            f(x[0], n, active[0], out[0]);
        },
        *work);
    for (int k = 0; k < K; ++k) {
        result[k] = result1[0][k];
        epsout[k] = epsout1[0][k];
    }
}

}  // namespace bbn
