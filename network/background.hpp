// Plasma conditions at a given time of the network run, interpolated
// linearly in time in the cosmic-history table.
#pragma once

namespace bbn {

// Baryon density (g cm^-3) and T / 10^9 K at time (s).
void rhob_t9(double& rho_b, double& t9, double time);

// Photon temperature (K), baryon density (g cm^-3), neutrino temperature (K)
// and 1 + z at time (s).
void rhotnuz(double& temp, double& rho_b, double& tnu, double& zred, double time);

}  // namespace bbn
