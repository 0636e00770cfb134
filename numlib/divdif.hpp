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
DivdifStencil divdif_stencil(std::int32_t ix, std::int32_t n, std::int32_t m);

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
