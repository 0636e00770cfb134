#include "tests/support/reference_network.hpp"

#include "network/jacobian.hpp"

namespace bbn::reference {

// jac(i, j) = d(dY_i/dt)/dy_j at y, exact, from the effective rates of
// gnurate. Writes all 64 entries, the pairs that no reaction links as 0.
void fprim(const Gnurate& gnurate, const Abund& y, Mat<n_nuc, n_nuc>& jac) {
    jacobian_detail::jacobian(gnurate, y, [&jac](int i, int j, double v) { jac(i, j) = v; });
}

}  // namespace bbn::reference
