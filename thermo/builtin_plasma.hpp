// Plasma tables made when the library was built, by set_thermo itself, for
// the number of neutrino species that runs use unless told otherwise; a run
// for another N_nu computes its table.
#pragma once
#include "thermo/set_thermo.hpp"

namespace bbn {

// If the library holds the table of n_nu (the same double, bit for bit),
// writes into cwredtab and cbbnwk exactly what set_thermo would write and
// returns true; otherwise touches neither and returns false.
bool builtin_plasma(double n_nu, Cwredtab& cwredtab, Cbbnwk& cbbnwk);

// How many plasma tables the library holds (none in a build without them).
int builtin_plasma_count();

}  // namespace bbn
