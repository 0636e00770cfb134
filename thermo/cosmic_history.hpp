// Cosmic time-temperature history: 1000 moments from T = temp_init down to
// about temp_final, from the Friedmann equation integrated in s = ln(1+z).
#pragma once
#include "platform/array.hpp"

namespace bbn {

inline constexpr int n_rows = 1000;

struct Gprotd {
    Vec<double, n_rows> hist_time;     // cosmic time, s; row 1 is 1e-5, increasing
    Vec<double, n_rows> hist_temp;     // photon temperature, K, decreasing
    Vec<double, n_rows> hist_rho_b;    // baryon mass density, g cm^-3
    Vec<double, n_rows> hist_zplus1;   // 1 + z
    Vec<double, n_rows> hist_temp_nu;  // neutrino temperature, K
};

extern Gprotd gprotd;

// Photon temperature T (K), radiation-plus-baryon energy density rho_1 and
// cold-dark-matter energy density rho_cdm (erg cm^-3) at s = ln(1+z).
void get_thermo(double s, double& temp, double& rho_1, double& rho_cdm);

// dt/ds = -1/H for the Runge-Kutta step; y(1) is the time (not read).
void right_hs(double s, const double* y, double* f);

// Fills gprotd from the run parameters and cwredtab.
void cosmic_history();

}  // namespace bbn
