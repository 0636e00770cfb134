// Network equations, their analytic Jacobian and the Newton iteration matrix.
#pragma once
#include "network/nuclides.hpp"
#include "platform/array.hpp"

namespace bbn {

struct Gequa {
    Vec<double, n_nuc> newton_rhs;   // right-hand side of the Newton system
    Mat<n_nuc, n_nuc> iter_matrix;   // I - gamma J, by columns
};

extern Gequa gequa;

// f(k) = h dY_k/dt with the rates of gnurate.
void rhs(const Abund& y, Abund& f, double h);

// jac(i, j) = d(dY_i/dt)/dy_j, every entry written.
void fprim(const Abund& y, Mat<n_nuc, n_nuc>& jac);

// iter_matrix = I - gamma J(y).
void makejac(double gamma, const Abund& y);

}  // namespace bbn
