// The network run: the abundances carried through the cosmic history with
// the Gear integrator.
#pragma once
#include "network/nuclides.hpp"

namespace bbn {

// Integrates y from the first to the last time of the history table.
void bb_nucleo_gear(Abund& y);

}  // namespace bbn
