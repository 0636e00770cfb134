// Run parameters and the physical constants shared by the stages.
#pragma once
#include <cstdint>

namespace bbn {

// Physical constants (set "Physical constants 14/06/18 phyconst").
namespace phys {
inline constexpr double rho_crit_h2 = 1.8784710832006987e-29;  // critical density / h^2, g cm^-3
inline constexpr double amu_g = 1.660538921e-24;                // atomic mass unit, g
inline constexpr double mass_he4_amu = 4.00260325413;           // atomic mass of 4He, u
inline constexpr double mass_h1_amu = 1.00782503223;            // atomic mass of 1H, u
inline constexpr double dphot0 = 410.72677728839324;            // photon number density today, cm^-3
inline constexpr double t0_cmb = 2.7255;                        // photon temperature today, K
inline constexpr double cbrt_11_4 = 1.401019665;                // (11/4)^(1/3)
inline constexpr double t0_nu = 1.945368839630099;              // neutrino temperature today, K
inline constexpr double k_boltz = 8.617343e-11;                 // Boltzmann constant, MeV/K
inline constexpr double m_e = 0.5109989461;                     // electron rest energy, MeV
inline constexpr double q_np = 1.2933310000000802;              // neutron-proton mass difference, MeV
inline constexpr double q_over_k = 15008466066.62959;           // Q / k_B, K
}  // namespace phys

// Cosmological parameters.
struct GCosmo {
    double omega_b_h2;  // baryon density Omega_b h^2 used by the run
    double omega_m;     // total matter density Omega_m
    double omega_c;     // cold dark matter Omega_c, fixed at initialisation
    double hubble_h;    // H0 / (100 km s^-1 Mpc^-1)
};

struct GNeutrinos {
    double n_nu;  // effective number of neutrino species
};

struct GParam {
    double tau_n;  // neutron lifetime, s
};

struct GTemp {
    double temp_init;   // photon temperature at the start of the history, K
    double temp_final;  // photon temperature at its end, K
};

struct GControl {
    std::int32_t write_mfrac;   // 1: write mfrac00.dat and mfrac01.dat
    std::int32_t write_heli;    // 1: write bbn_heli.dat
    std::int32_t interp_order;  // degree of every rate lookup in temperature
};

// Departures from the reference physics, all neutral by default: factors on
// the thermonuclear rates. (How closely the network run is integrated is
// its own record, IntegrationSettings in run/pipeline/bb_nucleo_gear.hpp.)
struct GOptions {
    double rate_factor[14];    // factor on the forward rate of slot r = 2..13 (1: the tabulated rate); 0, 1 unused
    std::int32_t history;      // thermal history: history_reference (the reference) or history_standard_model
    double delta_n_eff;        // standard-model history: extra free-streaming radiation, in neutrino species; 0
    bool history_qed;          // standard-model history: QED corrections of the plasma; true
    bool history_transfer;     // standard-model history: neutrino-plasma energy transfer; true
};

// The thermal histories (GOptions::history).
inline constexpr std::int32_t history_reference = 0;       // ideal plasma, neutrinos decoupled instantaneously
inline constexpr std::int32_t history_standard_model = 1;  // thermo/standard_history.hpp

// The run-parameter records of one run, read by the later stages.
struct RunParams {
    GCosmo g_cosmo;          // cosmological parameters
    GNeutrinos g_neutrinos;  // number of neutrino species
    GParam g_param;          // neutron lifetime
    GTemp g_temp;            // temperature span of the history
    GControl g_control;      // run-control switches
    GOptions g_options;      // rate factors
};

// Fills every run-parameter record of p with the built-in defaults.
void initialize_bbn(RunParams& p);

// The built-in defaults as a value.
RunParams default_run_params();

// Omega_b h^2 per unit baryon-to-photon ratio eta (not eta10), with the
// mean mass of a gas of helium-4 mass fraction 0.27 (1.00589 u per baryon):
// the conversion of eta_scan.
double eta_2_obh2();

// Omega_b h^2 of the run per unit eta: n_gamma m_u / (rho_crit / h^2), the
// density n_b m_u that the network reads (its rates are rho_b N_A <sigma v>)
// for n_b = eta n_gamma.
double eta_2_obh2_run();

// Factor turning a CMB-quoted Omega_b h^2 into the one of the run.
double c_obh2();

}  // namespace bbn
