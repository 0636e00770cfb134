// The network run: the abundances carried through the cosmic history with
// the Gear integrator.
#pragma once
#include "network/nuclides.hpp"

namespace bbn {

// Integrates y from the first to the last time of the history table.
void bb_nucleo_gear(Abund& y);

// Optional observer of the network run: called after every accepted step
// that passed the baryon check, with the time reached (s) and the
// abundances. The two programs leave it empty; the library entry point uses
// it for the evolution log. It must not change the run's records.
struct NetworkObserver {
    void (*on_step)(void* ctx, double time, const Abund& y);
    void* ctx;
};
extern NetworkObserver network_observer;

}  // namespace bbn
