// The plain routines of the Gear integrator that the fast ones are checked
// against: the dense solver of any size through the shared elimination,
// and the choice of the next order with every power formed. Only the tests
// link them.
#pragma once
#include <cstdint>

#include "crmath/crmath.hpp"
#include "gear/gearstep.hpp"
#include "gear/leqs.hpp"
#include "platform/array.hpp"

namespace bbn::reference {

// Solves a x = b in place: b receives the solution, a the equilibrated
// upper triangle. a: ndim x n by columns, element (i, j) at
// a[(j-1) ndim + i - 1]; b: n values.
void leqs(double* a, double* b, std::int32_t n, std::int32_t ndim);

namespace gear_plain {
using namespace bbn::gear_detail;

// The step ratio and change of order after an accepted step at order q,
// from the error estimates errs at the orders q, q - 1 and q + 1 (the last
// two only when flag is 1). Candidates are taken in the order up, down,
// same; a later one replaces an earlier one only if larger by more than the
// bias, so near-ties favour a higher order over a lower one and any change
// over keeping the order. The ratio is not yet limited.
inline void choose_order_plain(int q, std::int32_t flag, const Vec<double, 3>& errs, double eps, double& ratio,
                               std::int32_t& change) {
    ratio = 0.0;
    change = 0;
    if (flag == 1) {
        if (q <= gear_max_order - 1) {
            change = +1;
            ratio = accept_safety * cr::pow(eps / errs(3), 0.5 / (q + 2));
        }
        if (q > 1) {
            const double r_down = accept_safety * cr::pow(eps / errs(2), 0.5 / q);
            if (r_down - ratio > order_bias) {
                ratio = r_down;
                change = -1;
            }
        }
    }
    const double r_same = accept_safety * cr::pow(eps / errs(1), 0.5 / (q + 1));
    if (r_same - ratio > order_bias) {
        ratio = r_same;
        change = 0;
    }
}

}  // namespace gear_plain

using gear_plain::choose_order_plain;

}  // namespace bbn::reference
