// The tables of the shipped rate sets beside the built-in ones, compiled
// into the library (network/rate_set_primat_2023.cpp is generated from the
// data files by tools/rate_set_source.py).
#pragma once
#include "network/rate_tables.hpp"

namespace bbn {

// PRIMAT v0.2.2 (2023): N_A<sigma v> (cm^3 mol^-1 s^-1) and the 1-sigma
// log-normal factor, rows in slot order (npg .. tpg), entry i at t9_tab(i + 1).
extern const double primat_2023_rate[12][n_grid];
extern const double primat_2023_factor[12][n_grid];
// The evaluation behind each rate (text of the data files), in slot order.
extern const char primat_2023_reference[12][256];

}  // namespace bbn
