// The quadrature tables in the record the tests read them from by element
// number. Only the tests link it.
#pragma once
#include <cstdint>

#include "numlib/chebqu.hpp"
#include "platform/array.hpp"

namespace bbn::reference {

// Abscissae and weights of the nested rules as one record, for a caller
// that wants them by the 1-based element numbers (d115bd fills it from the
// constant tables that chebqu reads).
struct Dpcheb {
    Vec<double, cheb_n_nodes> betqj;   // Fejer first-rule weight of each new node pair, level by level (one weight per pair)
    Vec<double, cheb_n_nodes> kisqj;   // new abscissae sin((2j-1) pi / 2^(m+1)) of level m, ascending within a level
    Vec<double, cheb_n_weights> alfqj; // Clenshaw-Curtis weights, block i at 2^i + i - 2, centre weight halved
    std::int32_t level_limit;          // number of levels (9)
};
// Copies the constant tables into t, sets level_limit to 9 and flag to 1.
void d115bd(Dpcheb& t, std::int32_t& flag);

}  // namespace bbn::reference
