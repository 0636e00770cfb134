// Plasma conditions at a given time of the network run, interpolated
// linearly in time in the cosmic-history table.
#pragma once
#include <cstdint>

#include "platform/io.hpp"
#include "thermo/cosmic_history.hpp"

namespace bbn {

// The two lookups of the network run in one history table. Each keeps the
// lower row of the last interval it found and starts its search there; the
// row found does not depend on it (the times ascend strictly). Outside the
// table a warning goes to the console and the boundary row is used.
class Background {
public:
    Background(const Gprotd& gprotd, io::Console& console) : gprotd_(gprotd), console_(console) {}

    // Baryon density (g cm^-3) and T / 10^9 K at time (s).
    void rhob_t9(double& rho_b, double& t9, double time);

    // Photon temperature (K), baryon density (g cm^-3), neutrino temperature
    // (K) and 1 + z at time (s).
    void rhotnuz(double& temp, double& rho_b, double& tnu, double& zred, double time);

    const Gprotd& history() const { return gprotd_; }

private:
    std::int32_t locate(double t, std::int32_t& it0, std::int32_t& i1);

    const Gprotd& gprotd_;
    io::Console& console_;
    std::int32_t it0_rhob_t9_ = 1;  // remembered lower row of rhob_t9
    std::int32_t it0_rhotnuz_ = 1;  // remembered lower row of rhotnuz
};

}  // namespace bbn
