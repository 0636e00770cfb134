// Neutron-proton interconversion rates: tabulation at the 1000 rows of the
// cosmic history and lookup by interpolation in T9.
#pragma once
#include "platform/array.hpp"

namespace bbn {

// Tabulates the two weak rates at every history row, normalised to tau_n.
void pen_rad();

// Writes rate_rev(1) (n -> p) and rate_fwd(1) (p -> n), s^-1, of gnurate at t9.
void pen_sv(double t9);

}  // namespace bbn
