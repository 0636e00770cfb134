// The plain Jacobian of the network equations, which the iteration matrix
// of the corrector is checked against. Only the tests link it.
#pragma once
#include "network/nucl_rates.hpp"
#include "network/nuclides.hpp"
#include "platform/array.hpp"

namespace bbn::reference {

// jac(i, j) = d(dY_i/dt)/dy_j with the rates of gnurate, every entry written.
void fprim(const Gnurate& gnurate, const Abund& y, Mat<n_nuc, n_nuc>& jac);

}  // namespace bbn::reference
