// The standard-model thermal history: photons with the electron-positron
// plasma (temperature T, with its finite-temperature QED corrections), the
// electron neutrinos (T_e) and the mu and tau neutrinos (T_mu) exchanging
// energy with the plasma through the weak interaction while the pairs
// annihilate, and optional extra free-streaming radiation. The model of
// Escudero (arXiv:1812.05605, arXiv:2001.04466) with the QED pressure of
// Mangano et al. (astro-ph/0111408, e^2) and Bennett et al. (arXiv:1911.04504,
// e^3); the equations are written out in docs/thermal-history.md.
//
// Natural units throughout: energies and temperatures in MeV, time in MeV^-1.
// The temperatures are integrated against u = ln(T / MeV) from a common
// starting temperature, with the state (ln a, ln t, ln(a T_e), ln(a T_mu)),
// a the scale factor relative to the start; the history rows lie at fixed
// photon temperatures, so that the photon-temperature column is the same
// double for every setting of the model.
#pragma once
#include <cstdint>

#include "params/params.hpp"
#include "platform/array.hpp"
#include "thermo/cosmic_history.hpp"

namespace bbn {

// The settings of one solution of the model.
struct ThermalModel {
    bool qed = true;             // the QED corrections to the plasma's equation of state
    bool transfer = true;        // the neutrino-plasma energy transfer (false: neutrinos decouple at the start)
    double delta_n = 0.0;        // extra radiation: species of one neutrino flavour's energy, free from the start
    double t_start = 10.0;       // common starting temperature, MeV (the neutrinos are coupled there); at most 40
    double rtol = 1e-10;         // relative tolerance of the integration (absolute: rtol / 100)
};

// Everything the right-hand side of the model forms at one state, for the
// integration and for the tests of its conservation laws.
struct ThermalRates {
    double rho_g;        // photon energy density, MeV^4
    double rho_e;        // electron-positron energy density, MeV^4
    double p_e;          // electron-positron pressure, MeV^4
    double drho_e_dt;    // d rho_e / dT at fixed a, MeV^3
    double p_int;        // QED pressure correction, MeV^4
    double dp_int;       // its dT derivative, MeV^3
    double d2p_int;      // its second dT derivative, MeV^2
    double rho_nu_e;     // electron-neutrino energy density (neutrinos and antineutrinos), MeV^4
    double rho_nu_mu;    // the same for one of the mu and tau flavours, MeV^4
    double rho_x;        // extra radiation, MeV^4
    double rho_tot;      // total energy density, MeV^4
    double hubble;       // expansion rate H, MeV
    double q_e;          // energy per time and volume into the electron neutrinos, MeV^5
    double q_mu;         // the same into one mu or tau flavour, MeV^5
    double dtemp_dt;     // dT/dt of the photons, MeV^2
    double dtemp_e_dt;   // dT_e/dt, MeV^2
    double dtemp_mu_dt;  // dT_mu/dt, MeV^2
};

// The rates at photon temperature temp, neutrino temperatures temp_e and
// temp_mu, extra-radiation temperature temp_x (all MeV). Throws StopError
// when the total energy density is not positive.
ThermalRates thermal_rates(const ThermalModel& m, double temp, double temp_e, double temp_mu, double temp_x);

// The solution of the model at the history rows and at its end.
struct ThermalSolution {
    ThermalModel model;                // the settings it was made with
    double temp_init;                  // photon temperature of row 1, K
    double temp_final;                 // photon temperature of the last row, K
    Vec<double, n_rows> temp;          // photon temperature of row i, K (a fixed grid, uniform in ln T)
    Vec<double, n_rows> time;          // time since the big bang with radiation alone, s
    Vec<double, n_rows> ln_a;          // ln of the scale factor relative to the start
    Vec<double, n_rows> temp_e;        // electron-neutrino temperature, K
    Vec<double, n_rows> temp_mu;       // mu and tau neutrino temperature, K
    Vec<double, n_rows> rho_tot;       // total energy density, MeV^4
    Vec<double, n_rows> dtime_du;      // dt/du, u = ln(T / MeV), s
    double ln_a_end;                   // ln a at the end of the integration (the last row)
    double temp_end;                   // photon temperature there, MeV
    double t_over_te;                  // T / T_e at the end
    double t_over_tmu;                 // T / T_mu at the end
    double n_eff_nu;                   // N_eff of the three neutrino flavours at the end
    double n_eff;                      // N_eff with the extra radiation
    std::int64_t steps;                // accepted integration steps
};

// Integrates the model from m.t_start down to temp_final of g_temp (which
// must lie below the start and below the pairs' annihilation) and samples it
// at the 1000 rows from temp_init to temp_final. Throws StopError for
// temperatures the tables do not cover or a failed integration.
void solve_thermal_model(const ThermalModel& m, const GTemp& g_temp, ThermalSolution& out);

// Fills gprotd from the solution for the cosmology of p: the temperatures of
// the solution, 1 + z from T a = T0 a0 at the end (T0 the photon temperature
// today), the baryon density as (1 + z)^3 from today's, the electron-neutrino
// temperature as the neutrino temperature, and the time of the solution
// corrected for the matter density of p (which the temperatures do not feel
// at any digit that matters: it is below 1e-4 of the energy density).
void standard_model_history(const RunParams& p, const ThermalSolution& sol, Gprotd& gprotd);

}  // namespace bbn
