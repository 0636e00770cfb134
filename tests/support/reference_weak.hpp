// The plain weak-rate routines that the fast ones are checked against: the
// whole tabulation in one call, and the kernels of weak/weak_kernels.hpp
// one function at a time. Only the tests and the benchmarks link them.
#pragma once
#include <cstdint>

#include "params/params.hpp"
#include "platform/thread_pool.hpp"
#include "thermo/cosmic_history.hpp"
#include "weak/pen_rad.hpp"
#include "weak/weak_functions.hpp"

namespace bbn::reference {

// Tabulates the two weak rates at every history row, normalised to tau_n:
// weak_integrals then weak_tables. wk_pen and wknpra hold the last row on
// return.
void pen_rad(const Gprotd& gprotd, const GParam& g_param, Cpenrate& cpenrate, Cpenltab& cpenltab, WkPen& wk_pen,
             Wknpra& wknpra, ThreadPool* pool = nullptr);

// Truncated series of (1/b) L(2b/(1+b)) / 4, L the Spence function, at the
// electron velocity b; -2 at b = 0.
double spence_g(double b);

// Sirlin's function g(e, y): electron total energy e, neutrino energy y > 0.
double sirlin_g(double e, double y);

// m-th derivative in y of y^n / (1 + exq(y / kt_nu_mev)) in closed form for
// (n, m) = (0,0), (2,0), (2,1), (3,1), (4,1), (2,2), (3,2), (4,2). Any other
// pair throws StopError "in gFerminp", carrying the line " n, p = " with n
// and m.
double gferminp(const WkPen& w, double y, std::int32_t n, std::int32_t m);

}  // namespace bbn::reference
