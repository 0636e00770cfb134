// Weak-rate integrals made when the library was built, by weak_integrals
// itself, for the histories that runs use unless told otherwise. They are
// used only for a history whose two temperature columns are the ones they
// were made from, bit for bit; any other history computes its integrals.
#pragma once
#include "thermo/cosmic_history.hpp"
#include "weak/pen_rad.hpp"

namespace bbn {

// If the library holds the integrals of the temperature columns of gprotd
// (hist_temp and hist_temp_nu, every bit), writes into out exactly what
// weak_integrals would write and returns true; otherwise touches nothing
// and returns false.
bool builtin_weak_integrals(const Gprotd& gprotd, WeakIntegrals& out);

// How many sets of integrals the library holds (none in a build without them).
int builtin_weak_count();

// Whether the library holds the integrals of a history of the model and
// options of p (GOptions::history, history_qed, history_transfer) that
// starts and ends at the temperatures of p.g_temp (bit for bit). The
// temperature columns of a history depend on those alone (not on the baryon
// density, N_nu, the extra radiation or tau_n), so that a run can know
// before its history is made that it will find its integrals here and need
// no threads for them. Only that choice rests on it: builtin_weak_integrals
// still compares the columns.
bool builtin_weak_history(const RunParams& p);

}  // namespace bbn
