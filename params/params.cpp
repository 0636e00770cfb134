#include "params/params.hpp"

namespace bbn {

void initialize_bbn(RunParams& p) {
    GCosmo& g_cosmo = p.g_cosmo;
    g_cosmo.hubble_h = 0.6794;
    g_cosmo.omega_b_h2 = 0.02225;
    g_cosmo.omega_m = 0.3156;
    // Fixed here from the default baryon density: a driver that changes
    // omega_b_h2 later leaves the dark matter as it is.
    g_cosmo.omega_c = g_cosmo.omega_m - g_cosmo.omega_b_h2 / (g_cosmo.hubble_h * g_cosmo.hubble_h);
    p.g_neutrinos.n_nu = 3.0;
    p.g_param.tau_n = 879.5;
    p.g_temp.temp_init = 1e11;
    p.g_temp.temp_final = 4e7;
    p.g_control.interp_order = 2;
    p.g_control.write_mfrac = 0;
    p.g_control.write_heli = 0;
    for (double& f : p.g_options.rate_factor) f = 1.0;
    p.g_options.history = history_reference;
    p.g_options.delta_n_eff = 0.0;
    p.g_options.history_qed = true;
    p.g_options.history_transfer = true;
}

RunParams default_run_params() {
    RunParams p{};
    initialize_bbn(p);
    return p;
}

double eta_2_obh2() {
    // Mean mass per baryon for a helium-4 mass fraction of 0.27.
    const double xhe4 = 0.27;
    const double xh1 = 1.0 - xhe4;
    const double bmass0 = phys::amu_g * (phys::mass_he4_amu * xhe4 / 4.0 + xh1 * phys::mass_h1_amu);
    const double dphot0 = phys::dphot0;
    return dphot0 / phys::rho_crit_h2 * bmass0;
}

double eta_2_obh2_run() { return phys::dphot0 / phys::rho_crit_h2 * phys::amu_g; }

double c_obh2() {
    // The helium fraction is a single-precision constant; its widened value
    // fixes the eleventh digit of the result.
    const double xhe4 = static_cast<double>(0.24591f);
    const double xh1 = 1.0 - xhe4;
    const double cmass1 = phys::mass_he4_amu * xhe4 / 4.0 + xh1 * phys::mass_h1_amu;
    return 1.0 / cmass1;
}

}  // namespace bbn
