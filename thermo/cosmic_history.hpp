// Cosmic time-temperature history: 1000 moments from T = temp_init down to
// about temp_final, from the Friedmann equation integrated in s = ln(1+z).
#pragma once
#include <cstdint>

#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/array.hpp"
#include "thermo/set_thermo.hpp"

namespace bbn {

inline constexpr int n_rows = 1000;

struct Gprotd {
    Vec<double, n_rows> hist_time;     // cosmic time, s; row 1 is 1e-5, increasing
    Vec<double, n_rows> hist_temp;     // photon temperature, K, decreasing
    Vec<double, n_rows> hist_rho_b;    // baryon mass density, g cm^-3
    Vec<double, n_rows> hist_zplus1;   // 1 + z
    Vec<double, n_rows> hist_temp_nu;  // neutrino temperature, K
};

// The plasma at s = ln(1+z) for the run parameters p, from the plasma table.
// Keeps the bracket of its last lookup (s moves little between calls); the
// bracket found does not depend on it.
class ThermoLookup {
public:
    ThermoLookup(const RunParams& p, const Cwredtab& cwredtab, ErrorMonitor& mon);

    // Photon temperature T (K), radiation-plus-baryon energy density rho_1
    // and cold-dark-matter energy density rho_cdm (erg cm^-3) at s.
    void get_thermo(double s, double& temp, double& rho_1, double& rho_cdm);

    // dt/ds = -1/H for the Runge-Kutta step; y(1) is the time (not read).
    void right_hs(double s, const double* y, double* f);

private:
    const Cwredtab& cwredtab_;
    ErrorMonitor& mon_;
    double emat0_ord_;       // present baryon energy density, erg cm^-3
    double emat0_drk_;       // present cold-dark-matter energy density, erg cm^-3
    double ew_low_;          // energy-density ratio below the table
    double ew_high_;         // energy-density ratio above the table
    std::int32_t ix_last_;   // bracket of the last lookup in tab_lnz
};

// Fills gprotd from the run parameters p and the plasma table.
void cosmic_history(const RunParams& p, const Cwredtab& cwredtab, Gprotd& gprotd, ErrorMonitor& mon);

}  // namespace bbn
