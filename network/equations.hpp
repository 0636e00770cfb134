// Network equations, their analytic Jacobian and the Newton iteration matrix.
#pragma once
#include "network/nucl_rates.hpp"
#include "network/nuclides.hpp"
#include "platform/array.hpp"

namespace bbn {

// f(k) = h dY_k/dt with the rates of gnurate.
void rhs(const Gnurate& gnurate, const Abund& y, Abund& f, double h);

// jac(i, j) = d(dY_i/dt)/dy_j with the rates of gnurate, every entry written.
void fprim(const Gnurate& gnurate, const Abund& y, Mat<n_nuc, n_nuc>& jac);

// iter_matrix = I - gamma J(y), the iteration matrix of the corrector.
void makejac(const Gnurate& gnurate, double gamma, const Abund& y, Mat<n_nuc, n_nuc>& iter_matrix);

}  // namespace bbn
