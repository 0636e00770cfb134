// Dense linear solver for the Newton systems of the Gear corrector.
#pragma once
#include <cstdint>

#include "network/nuclides.hpp"

namespace bbn {

// Solves iter_matrix x = newton_rhs of gequa, which is left unchanged.
void solve_equation(Abund& x);

// Row equilibration, elimination without pivoting, back substitution.
// a: ndim x n by columns, element (i, j) at a[(j-1) ndim + i - 1]; b: n values.
void leqs(double* a, double* b, std::int32_t n, std::int32_t ndim);

}  // namespace bbn
