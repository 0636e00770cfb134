// Right-hand side of the eight-nuclide network, its analytic Jacobian and
// the Newton iteration matrix of the Gear corrector.
//
// Every sum is written out and accumulated left to right in the order of
// the reactions, and every product left to right: the integrator's step
// sequence depends on the last bit of these values.
#include "network/equations.hpp"

#include "network/jacobian.hpp"
#include "network/nucl_rates.hpp"

namespace bbn {

using jacobian_detail::jacobian;

// iter_matrix = I - gamma J(y), J as jacobian forms it. Reads gnurate; writes
// all of iter_matrix: each entry the negated product -(J gamma), and on the
// diagonal 1 plus that, formed as each entry of J is. iter_matrix shares no
// storage with gnurate or y (restrict: the rates and abundances are then
// read where they are used, not all kept aside before the first store).
void makejac(const Gnurate& gnurate, double gamma, const Abund& y, Mat<n_nuc, n_nuc>& __restrict iter_matrix) {
    jacobian(gnurate, y, [&iter_matrix, gamma](int i, int j, double v) {
        const double off = -(v * gamma);
        iter_matrix(i, j) = i == j ? 1.0 + off : off;
    });
}

}  // namespace bbn
