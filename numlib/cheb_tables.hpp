// Constant abscissae and weights of the nested Clenshaw-Curtis quadrature
// (see chebqu.hpp for their layout). Defined in numlib/cheb_tables.cpp,
// which tools/gen_cheb_tables writes; each entry is the double nearest to
// the exact value of its closed form.
#pragma once

namespace bbn::cheb_tables {

extern const double betqj[511];
extern const double kisqj[511];
extern const double alfqj[1031];

}  // namespace bbn::cheb_tables
