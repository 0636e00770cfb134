// Neutron-proton interconversion rates: tabulation at the 1000 rows of the
// cosmic history and lookup by interpolation in T9.
#pragma once
#include "platform/array.hpp"

namespace bbn {

inline constexpr int n_pen_rows = 1000;  // one table row per history row

// Rates at the history rows, row 1 the hottest.
struct Cpenrate {
    Vec<double, n_pen_rows> pen_rate_np;  // n -> p rate at history row i, s^-1
    Vec<double, n_pen_rows> pen_rate_pn;  // p -> n rate at history row i, s^-1
};

// Lookup table, rows reversed so that T9 ascends: row j is history row 1001 - j.
struct Cpenltab {
    Vec<double, n_pen_rows> pen_t9;     // T9 = 1e-9 hist_temp(1001 - j), ascending
    Vec<double, n_pen_rows> pen_ln_np;  // ln of the n -> p rate, ln(s^-1)
    Vec<double, n_pen_rows> pen_ln_pn;  // ln of the p -> n rate, ln(s^-1)
};

// The history row being computed.
struct Wknpra {
    double z_row;        // m_e / kT, dimensionless
    double temp_row;     // photon temperature, K
    double temp_nu_row;  // neutrino temperature, K
};

extern Cpenrate cpenrate;
extern Cpenltab cpenltab;
extern Wknpra wknpra;

// Tabulates the two weak rates at every history row, normalised to tau_n.
void pen_rad();

// Writes rate_rev(1) (n -> p) and rate_fwd(1) (p -> n), s^-1, of gnurate at t9.
void pen_sv(double t9);

}  // namespace bbn
