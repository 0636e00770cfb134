// Interpolation in a monotonic table by divided differences (Newton form).
#pragma once
#include <cstdint>

#include "numlib/kermtr.hpp"

namespace bbn {

// Largest polynomial degree d_divdif uses.
inline constexpr std::int32_t divdif_mmax = 10;

// Value at x of the interpolating polynomial of degree min(m, 10, n - 1)
// through the table points around x. f and a point at entry 1 of the table
// (n values and n strictly monotonic arguments, n >= 2; a(2) is always read).
// An even degree averages the two polynomials through the nearly centred
// point sets; near the ends and outside the table the first or last points
// are used without averaging (extrapolation outside). m <= 0 ends the run
// in the error monitor mon (StopError "ABEND in KERSET").
double d_divdif(const double* f, const double* a, std::int32_t n, double x, std::int32_t m, ErrorMonitor& mon);

// r = value at x of the polynomial through (a(j), f(j)), j = 1..min(k, 20);
// f and a point at the first point. k < 2 reports "e100.1" to the monitor,
// which stops the run; r is not set then.
void d_polint(const double* f, const double* a, std::int32_t k, double x, double& r, ErrorMonitor& mon);

// The point set d_divdif takes for the bracket ix on a table of n entries
// with the requested degree m: the first point lo (1-based), the number of
// points k = degree + 1, and whether the polynomials through lo.. and
// lo + 1.. are averaged. It depends only on ix, n and m, so lookups in
// several tables over the same arguments share it.
struct DivdifStencil {
    std::int32_t lo;
    std::int32_t k;
    bool average;
};
inline DivdifStencil divdif_stencil(std::int32_t ix, std::int32_t n, std::int32_t m) {
    std::int32_t deg = m;
    if (divdif_mmax < deg) deg = divdif_mmax;
    if (n - 1 < deg) deg = n - 1;

    // An even degree has no centred point set; average the two nearest.
    bool average = deg % 2 == 0;
    const std::int32_t p = average ? deg + 2 : deg + 1;
    std::int32_t lo = ix + 1 - p / 2;
    const std::int32_t hi = ix + p / 2;
    if (lo <= 0) {
        lo = 1;
        average = false;
    } else if (hi > n) {
        lo = n - deg;
        average = false;
    }
    return {lo, deg + 1, average};
}

// d_divdif(f, a, n, x, m) for the stencil of x on a.
double divdif_on_stencil(const double* f, const double* a, const DivdifStencil& s, double x, ErrorMonitor& mon);

// d_divdif(f1, a, n, x, m) and d_divdif(f2, a, n, x, m), bit for bit: one
// bracket search and one point set for both tables, whose polynomials are
// formed side by side (each by the operations of d_polint). ix_hint is a
// bracket remembered by the caller (any value, e.g. the result of the
// previous call); a search that starts there gives the same bracket as
// divdif_bracket, and is short when x moves little between calls. The
// bracket found is stored back.
void d_divdif_pair(const double* f1, const double* f2, const double* a, std::int32_t n, double x, std::int32_t m,
                   std::int32_t& ix_hint, double& r1, double& r2, ErrorMonitor& mon);

// The two polynomials of divdif_on_stencil side by side.
void divdif_pair_on_stencil(const double* f1, const double* f2, const double* a, const DivdifStencil& s, double x,
                            double& r1, double& r2, ErrorMonitor& mon);

// Several tables over one argument table, looked up at the same x on the
// same stencil: the values of divdif_on_stencil for each, bit for bit. The
// divided differences of a point set do not depend on x; they are kept for
// the stencil of the last lookup and formed anew (by the operations of
// d_polint) when the stencil changes. Per table and x, the Horner sums and
// the average are those of d_polint and divdif_on_stencil; the differences
// x - a(j) are formed once for all tables.
template <int NT>
class DivdifSet {
public:
    // f[t] and a point at entry 1 of table t and of the arguments.
    DivdifSet(const double* const (&f)[NT], const double* a) : a_(a) {
        for (int t = 0; t < NT; ++t) f_[t] = f[t];
    }

    void eval(const DivdifStencil& s, double x, double (&r)[NT], ErrorMonitor& mon) {
        if (s.k == 3 && s.lo == lo_ && k_ == 3 && s.average == average_) {
            quadratic(x, r);
            return;
        }
        eval_other(s, x, r, mon);
    }

private:
    // The quadratics of every lookup in the program, written out: two tables
    // at a time, each lane with the operations of its table.
    void quadratic(double x, double (&r)[NT]) const {
        constexpr int NP = NT - NT % 2;
        const double* A = a_ + (lo_ - 1);  // A[j - 1] = A(j) of the first point set
        const double d1 = x - A[0];
        const double d2 = x - A[1];
        if (!average_) {
            for (int t = 0; t < NP; t += 2)
                store(&r[t], (load(&c_[0][2][t]) * d2 + load(&c_[0][1][t])) * d1 + load(&c_[0][0][t]));
            if (NP < NT) r[NP] = (c_[0][2][NP] * d2 + c_[0][1][NP]) * d1 + c_[0][0][NP];
            return;
        }
        const double d3 = x - A[2];
        for (int t = 0; t < NP; t += 2) {
            const Pair p1 = (load(&c_[0][2][t]) * d2 + load(&c_[0][1][t])) * d1 + load(&c_[0][0][t]);
            const Pair p2 = (load(&c_[1][2][t]) * d3 + load(&c_[1][1][t])) * d2 + load(&c_[1][0][t]);
            store(&r[t], 0.5 * (p1 + p2));
        }
        if (NP < NT) {
            const double p1 = (c_[0][2][NP] * d2 + c_[0][1][NP]) * d1 + c_[0][0][NP];
            const double p2 = (c_[1][2][NP] * d3 + c_[1][1][NP]) * d2 + c_[1][0][NP];
            r[NP] = 0.5 * (p1 + p2);
        }
    }

    // A new stencil, another degree or the error path.
    [[gnu::noinline]] void eval_other(const DivdifStencil& s, double x, double (&r)[NT], ErrorMonitor& mon) {
        if (s.k < 2) {
            // d_polint's error path, table by table.
            for (int t = 0; t < NT; ++t) r[t] = divdif_on_stencil(f_[t], a_, s, x, mon);
            return;
        }
        if (!(s.lo == lo_ && s.k == k_ && s.average == average_)) fill(s);
        const std::int32_t n = k_ < max_points ? k_ : max_points;
        if (n == 3) {
            quadratic(x, r);
            return;
        }
        const double* A = a_ + (lo_ - 1);
        double d[max_points + 1];  // d[j - 1] = x - A(j), j = 1..n (and n + 1 for the second set)
        for (std::int32_t j = 0; j < n + (average_ ? 1 : 0); ++j) d[j] = x - A[j];
        for (int t = 0; t < NT; ++t) {
            double p1 = c_[0][n - 1][t];
            for (std::int32_t q = n - 1; q >= 1; --q) p1 = p1 * d[q - 1] + c_[0][q - 1][t];
            if (!average_) {
                r[t] = p1;
                continue;
            }
            double p2 = c_[1][n - 1][t];
            for (std::int32_t q = n - 1; q >= 1; --q) p2 = p2 * d[q] + c_[1][q - 1][t];
            r[t] = 0.5 * (p1 + p2);
        }
    }

    static constexpr std::int32_t max_points = 20;  // most points d_polint takes
    typedef double Pair __attribute__((vector_size(16)));
    static Pair load(const double* p) {
        Pair v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(double* p, Pair v) { __builtin_memcpy(p, &v, sizeof v); }

    // Divided differences of the point sets of s (k >= 2). The second point
    // set of one stencil is the first of the next one up, and the other way
    // round: a stencil one entry away keeps that set's differences.
    void fill(const DivdifStencil& s) {
        const bool both = average_ && s.average && s.k == k_;
        const std::int32_t n = s.k < max_points ? s.k : max_points;
        const std::int32_t old_lo = lo_;
        lo_ = s.lo;
        k_ = s.k;
        average_ = s.average;
        if (both && s.lo == old_lo - 1) {
            for (std::int32_t j = 0; j < n; ++j)
                for (int t = 0; t < NT; ++t) c_[1][j][t] = c_[0][j][t];
            fill_set(0);
            return;
        }
        if (both && s.lo == old_lo + 1) {
            for (std::int32_t j = 0; j < n; ++j)
                for (int t = 0; t < NT; ++t) c_[0][j][t] = c_[1][j][t];
            fill_set(1);
            return;
        }
        fill_set(0);
        if (average_) fill_set(1);
    }

    // Point set set (0 or 1) of the current stencil, in place as d_polint
    // forms its differences.
    void fill_set(int set) {
        const std::int32_t n = k_ < max_points ? k_ : max_points;
        const std::int32_t o = lo_ - 1 + set;
        const double* A = a_ + o;
        for (int t = 0; t < NT; ++t) {
            double c[max_points + 1];  // c[1..n]
            for (std::int32_t j = 1; j <= n; ++j) c[j] = f_[t][o + j - 1];
            for (std::int32_t i = 1; i <= n - 1; ++i) {
                for (std::int32_t j = i; j <= n - 1; ++j) {
                    const std::int32_t q = n - j;
                    const std::int32_t l = q + i;
                    c[l] = (c[l] - c[l - 1]) / (A[l - 1] - A[q - 1]);
                }
            }
            for (std::int32_t j = 1; j <= n; ++j) c_[set][j - 1][t] = c[j];
        }
    }

    const double* f_[NT];
    const double* a_;
    std::int32_t lo_ = 0;  // stencil of the kept differences; lo 0: none yet
    std::int32_t k_ = 0;
    bool average_ = false;
    double c_[2][max_points][NT] = {};  // [point set][j - 1][table]: Newton coefficient j
};

// divdif_bracket, searching from ix_hint first (same result for every hint).
std::int32_t divdif_bracket_near(const double* a, std::int32_t n, double x, std::int32_t ix_hint);

// Bracket of x in the table a(1..n): 0 before a(1) in the table's direction,
// k when a(k) <= x < a(k+1) (in that direction), n at or beyond a(n).
// divdif_bracket_scan is the literal linear scan that defines the rule
// (including equal first arguments, non-monotonic tables and NaN);
// divdif_bracket gives the same ix for every argument (NaN and infinities
// included) on any table the interpolation accepts, monotonic without NaN
// entries: by bisection where the outcome provably agrees with the scan,
// and by the scan otherwise (equal first arguments, fewer than three
// entries, a product underflowing to -0 at the bracket).
std::int32_t divdif_bracket_scan(const double* a, std::int32_t n, double x);
std::int32_t divdif_bracket(const double* a, std::int32_t n, double x);

}  // namespace bbn
