#include "run/bbn_api.hpp"

#include "network/background.hpp"
#include "network/bb_nucleo_gear.hpp"
#include "params/params.hpp"
#include "run/run_sequence.hpp"
#include "thermo/cosmic_history.hpp"

namespace bbn {

namespace {

// Conditions and mass fractions after an accepted step, handed to the log.
// The final step may end a last bit beyond the table; its conditions are
// then those of the last row, which rhotnuz would give after a warning.
void forward_point(void* ctx, double time, const Abund& y) {
    const EvolutionLog& log = *static_cast<const EvolutionLog*>(ctx);
    EvolutionPoint p;
    p.time = time;
    double rho_b = 0.0;
    const double t_last = gprotd.hist_time(n_rows);
    rhotnuz(p.temp, rho_b, p.temp_nu, p.zplus1, time > t_last ? t_last : time);
    for (int k = 1; k <= n_nuc; ++k) p.mass_frac(k) = static_cast<double>(g_ia_isot[k]) * y(k);
    log.on_point(log.ctx, p);
}

}  // namespace

BbnParameters default_parameters() {
    return BbnParameters{BaryonQuote::omega_b_h2_cmb, 0.02225, 3.0, 879.5};
}

// Reads and writes every run record; leaves network_observer as it found it.
BbnResults run_bbn(const BbnParameters& par, const EvolutionLog* log) {
    initialize_bbn();
    const double e10 = eta_2_obh2() * 1e-10;

    BbnResults r{};
    if (par.baryon_quote == BaryonQuote::omega_b_h2_cmb) {
        g_cosmo.omega_b_h2 = c_obh2() * par.baryon;
        r.eta10 = par.baryon / e10;
    } else {
        g_cosmo.omega_b_h2 = par.baryon * e10;
        r.eta10 = par.baryon;
    }
    g_neutrinos.n_nu = par.n_nu;
    g_param.tau_n = par.tau_n;

    const NetworkObserver saved = network_observer;
    if (log != nullptr && log->on_point != nullptr)
        network_observer = NetworkObserver{forward_point, const_cast<EvolutionLog*>(log)};
    Abund y{};
    r.cpu_time = do_run(y);
    network_observer = saved;

    r.omega_b_h2 = g_cosmo.omega_b_h2;
    r.n_nu = g_neutrinos.n_nu;
    r.tau_n = g_param.tau_n;
    const Ratios q = ratios_of(y);
    r.yp = q.yp;
    r.d_h = q.d_h;
    r.he3_h = q.he3_h;
    r.li7_h = q.li7_h;
    r.y = y;
    return r;
}

}  // namespace bbn
