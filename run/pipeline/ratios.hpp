// The reported abundances of a run, formed from the abundances per baryon
// at its end.
#pragma once
#include "network/nuclides.hpp"

namespace bbn {

// The reported abundances of a run.
struct Ratios {
    double yp;     // helium-4 nucleon fraction 4 y(4He)
    double d_h;    // D/H
    double he3_h;  // (3He + T)/H
    double li7_h;  // (7Li + 7Be)/H
};

// The four ratios of the abundances y (n, p, D, T, 3He, 4He, 7Li, 7Be).
Ratios ratios_of(const Abund& y);

}  // namespace bbn
