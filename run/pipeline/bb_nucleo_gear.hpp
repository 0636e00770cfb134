// The network run: the abundances carried through the cosmic history with
// the Gear integrator. It joins the network system and the generic
// integrator, which know nothing of each other.
#pragma once
#include <cstdint>

#include "gear/gearstep.hpp"
#include "network/network_system.hpp"
#include "network/nuclides.hpp"
#include "platform/io.hpp"

namespace bbn {

// Optional observer of the network run: called after every accepted step
// that passed the baryon check, with the time reached (s) and the
// abundances. It must not change the run's records.
struct NetworkObserver {
    void (*on_step)(void* ctx, double time, const Abund& y);
    void* ctx;
};

// What a network run reports beside the abundances.
struct NetworkRunStats {
    std::int32_t steps;     // accepted steps, give-ups included
    std::int32_t give_ups;  // steps on which the Gear step gave up (tenth failed attempt)
};

// How closely the network run is integrated: the Gear step's tolerances,
// error-weight floor and corrector, the restart where the nuclear rates
// start, and the baryon-number check that goes with them.
struct IntegrationSettings {
    GearSettings step;        // the Gear step (its defaults are the reference's)
    bool restart;             // restart where the nuclear rates start (T9 = 10); false is the reference
    double baryon_tolerance;  // largest drift of baryon number the run accepts; 1e-10 is the reference

    // The programs' integration, bit for bit: tolerance 1e-7, floor 1e-8,
    // the reference corrector, no restart, baryon check 1e-10.
    static IntegrationSettings reference();
    // Converged abundances (the convergence study of the accuracy setting;
    // see bb_nucleo_gear.cpp for why each value).
    static IntegrationSettings high();
};

// Where the network run writes, besides the console of the system.
struct NetworkOutput {
    io::TextFile* mfrac00;            // evolution file of n, p, D (connected), or null
    io::TextFile* mfrac01;            // evolution file of the heavier nuclides (connected), or null
    const NetworkObserver* observer;  // or null
};

// Integrates y from the first to the last time of the history with the
// integrator records gs and nw, with the settings of integration.
// Logs every tenth accepted step into the two mfrac files when write_mfrac
// is on and both are given. Ends at the first accepted step that reaches the
// last time of the history, or throws StopError "Baryon" (after the
// " Baryon number" line on the console) when baryon number drifts by more
// than its baryon_tolerance, or StopError "Time step"
// (after a " Time step" line) when 1000 accepted steps in a row leave the
// time unchanged: the step has shrunk below the resolution of the time, and
// the run would never end.
NetworkRunStats bb_nucleo_gear(Abund& y, NetworkSystem& sys, GearState<n_nuc>& gs, NewtonWork<n_nuc>& nw,
                               const GControl& g_control, const NetworkOutput& out,
                               const IntegrationSettings& integration = IntegrationSettings::reference());

}  // namespace bbn
