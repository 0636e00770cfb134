#include "thermo/cosmic_history.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "crmath/crmath.hpp"
#include "numlib/divdif.hpp"
#include "numlib/drkstp.hpp"
#include "numlib/ipow.hpp"
#include "params/params.hpp"
#include "thermo/set_thermo.hpp"

namespace bbn {

namespace {

constexpr double c_light2 = 8.987551787368177e20;     // c^2, cm^2 s^-2
constexpr double a_rad = 7.565767381646406e-15;       // radiation constant, erg cm^-3 K^-4
constexpr double eight_pi_g_3c2 = 6.22089669838726e-28;  // 8 pi G / (3 c^2), cgs
constexpr double t_start = 1e-5;                      // time of the first row, s
constexpr int rk_steps_per_row = 4;

void store_row(Gprotd& gprotd, int i, double t, double temp, double zp1, double rho_b0) {
    gprotd.hist_time(i) = t;
    gprotd.hist_temp(i) = temp;
    gprotd.hist_rho_b(i) = ipow(zp1, 3) * rho_b0;
    gprotd.hist_zplus1(i) = zp1;
    gprotd.hist_temp_nu(i) = phys::t0_nu * zp1;
}

}  // namespace

// The present energy densities come from the run parameters, which stay the
// same through the run.
ThermoLookup::ThermoLookup(const RunParams& p, const Cwredtab& cwredtab, ErrorMonitor& mon)
    : cwredtab_(cwredtab), mon_(mon), ix_last_(0) {
    const double rhoc0 = phys::rho_crit_h2;
    emat0_ord_ = p.g_cosmo.omega_b_h2 * rhoc0 * c_light2;
    emat0_drk_ = p.g_cosmo.hubble_h * p.g_cosmo.hubble_h * (p.g_cosmo.omega_c * rhoc0) * c_light2;
    ew_low_ = ew_low_limit(p.g_neutrinos.n_nu);
    ew_high_ = ew_high_limit(p.g_neutrinos.n_nu);
}

void ThermoLookup::get_thermo(double s, double& temp, double& rho_1, double& rho_cdm) {
    const Cwredtab& cwredtab = cwredtab_;
    double ew;
    if (s <= cwredtab.tab_lnz_cool) {
        // Below the table the pairs have annihilated.
        temp = phys::t0_cmb * cr::exp(s);
        ew = ew_low_;
    } else if (s >= cwredtab.tab_lnz_hot) {
        // Above it the pairs are fully relativistic.
        temp = phys::t0_cmb * cr::exp(s) / phys::cbrt_11_4;
        ew = ew_high_;
    } else {
        // Both columns on the same arguments: one search (s moves little
        // between calls, so it starts from the last bracket) and the two
        // quadratics side by side.
        d_divdif_pair(cwredtab.tab_temp.data(), cwredtab.tab_ew.data(), cwredtab.tab_lnz.data(), n_thermo_rows, s, 2,
                      ix_last_, temp, ew, mon_);
    }
    const double rho_rad = ipow(temp, 4) * (ew * a_rad);
    const double zp1_3 = cr::exp(3.0 * s);  // (1+z)^3, the same exponential for both terms
    rho_1 = zp1_3 * emat0_ord_ + rho_rad;
    rho_cdm = zp1_3 * emat0_drk_;
}

void ThermoLookup::right_hs(double s, const double* /*y*/, double* f) {
    double temp, rho_1, rho_cdm;
    get_thermo(s, temp, rho_1, rho_cdm);
    // s = ln(1+z) falls as time runs: dt/ds = -1/H.
    f[0] = -1.0 / std::sqrt(eight_pi_g_3c2 * (rho_1 + rho_cdm));
}

void cosmic_history(const RunParams& p, const Cwredtab& cwredtab, Gprotd& gprotd, ErrorMonitor& mon) {
    const GTemp& g_temp = p.g_temp;
    ThermoLookup lookup(p, cwredtab, mon);
    const double rho_b0 = p.g_cosmo.omega_b_h2 * phys::rho_crit_h2;
    // s_init assumes the hot limit, s_fin the cool one.
    const double s_init = cr::log(g_temp.temp_init / phys::t0_cmb * phys::cbrt_11_4);
    const double s_fin = cr::log(g_temp.temp_final / phys::t0_cmb);
    // The step divides by 4 x 1000 - 1 while only 3996 steps are made: the
    // last row lies three steps short of s_fin, and the network run ends
    // there.
    const double h = (s_fin - s_init) / static_cast<double>(rk_steps_per_row * n_rows - 1);

    double x = s_init;
    double t = t_start;
    double w[3];
    double temp, rho_1, rho_cdm;

    // dt/ds does not depend on t, and a Runge-Kutta step asks for it twice
    // at its midpoint and, first, at the end of the previous step: the last
    // value is kept for an argument that is the same double.
    bool have_last = false;
    double s_last = 0.0;
    double f_last = 0.0;
    auto rhs_kept = [&](double s, const double* y, double* f) {
        if (have_last && std::memcmp(&s, &s_last, sizeof s) == 0) {
            f[0] = f_last;
            return;
        }
        lookup.right_hs(s, y, f);
        have_last = true;
        s_last = s;
        f_last = f[0];
    };

    lookup.get_thermo(s_init, temp, rho_1, rho_cdm);
    store_row(gprotd, 1, t_start, temp, cr::exp(s_init), rho_b0);

    for (int i = 1; i <= n_rows - 1; ++i) {
        for (int k = 0; k < rk_steps_per_row; ++k) drkstp(1, h, x, &t, rhs_kept, w, mon);
        // s is counted from the step number, not taken from x.
        const double s = (s_init + static_cast<double>(4 * i - 1) * h) + h;
        lookup.get_thermo(s, temp, rho_1, rho_cdm);
        store_row(gprotd, i + 1, t, temp, cr::exp(s), rho_b0);
    }
}

}  // namespace bbn
