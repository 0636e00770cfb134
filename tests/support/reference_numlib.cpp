/*
 * Fills the caller's record from the constant quadrature tables, element by element; the record
 * counts from 1 and the tables from 0, hence k - 1.
 */
#include "tests/support/reference_numlib.hpp"

#include "numlib/cheb_tables.hpp"

namespace bbn::reference {

void d115bd(Dpcheb& t, std::int32_t& flag) {
    for (int k = 1; k <= cheb_n_nodes; ++k) {
        t.betqj(k) = cheb_tables::betqj[k - 1];
        t.kisqj(k) = cheb_tables::kisqj[k - 1];
    }
    for (int k = 1; k <= cheb_n_weights; ++k) t.alfqj(k) = cheb_tables::alfqj[k - 1];
    t.level_limit = bbn::detail::cheb_level_limit;
    flag = 1;
}

}  // namespace bbn::reference
