#include "thermo/standard_history.hpp"

#include <cmath>
#include <cstdint>

#include "crmath/crmath.hpp"
#include "numlib/dopri5.hpp"
#include "params/params.hpp"
#include "platform/errors.hpp"
#include "thermo/plasma_tables.hpp"

namespace bbn {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double pi2 = pi * pi;
constexpr double hbar_s = 6.582119569e-22;      // hbar, MeV s: 1 MeV^-1 of time in s
constexpr double g_fermi = 1.1663787e-11;       // Fermi constant, MeV^-2
constexpr double m_planck = 1.22091e22;         // Planck mass, MeV
constexpr double f_a = 0.884;                   // annihilation coefficient of the transfer rate
constexpr double f_s = 0.829;                   // scattering coefficient
constexpr double g_el = 0.727, g_er = 0.233;    // electron couplings seen by electron neutrinos
constexpr double g_mul = -0.273, g_mur = 0.233; // seen by mu and tau neutrinos
constexpr double rho_g_coef = pi2 / 15.0;       // rho_gamma / T^4
constexpr double rho_nu_coef = 7.0 / 8.0 * pi2 / 15.0;  // rho of one flavour (nu + nubar) / T^4
constexpr double erg_per_mev = 1.602176634e-6;  // erg per MeV
constexpr double hbar_c_cm = 1.973269804e-11;   // hbar c, MeV cm
constexpr double c_light2 = 8.987551787368177e20;  // c^2, cm^2 s^-2 (as the reference history)

// ln T of node 0 and the step of the plasma grid.
struct PlasmaGrid {
    double u0;  // ln(plasma_t_lo)
    double h;   // step in u
};

PlasmaGrid plasma_grid() {
    const double u0 = cr::log(plasma_tables::plasma_t_lo);
    return {u0, (cr::log(plasma_tables::plasma_t_hi) - u0) / static_cast<double>(plasma_tables::n_plasma - 1)};
}

// sum_{k=0}^{8} t1^k t2^(8-k), so that t1^9 - t2^9 = (t1 - t2) sum9(t1, t2)
// without the cancellation of the two ninth powers when t1 is near t2.
double sum9(double t1, double t2) {
    double s = 1.0;
    const double r = t2 / t1;
    for (int k = 0; k < 8; ++k) s = s * r + 1.0;
    const double t1_2 = t1 * t1;
    const double t1_4 = t1_2 * t1_2;
    return s * (t1_4 * t1_4);
}

// The model's rates with u = ln(temp / MeV) given.
ThermalRates rates_at(const ThermalModel& m, const PlasmaGrid& g, double u, double temp, double temp_e, double temp_mu,
                      double temp_x) {
    using namespace plasma_tables;
    ThermalRates r{};
    const double t2 = temp * temp;
    const double t3 = t2 * temp;
    const double t4 = t2 * t2;
    r.rho_g = rho_g_coef * t4;
    double fe_rho = 0.0, fe_p = 0.0, fe_drho = 0.0, fq_p = 0.0, fq_dp = 0.0, fq_d2p = 0.0;
    if (temp >= plasma_t_lo) {
        const Cubic c = cubic_at((u - g.u0) / g.h, n_plasma);
        fe_rho = lookup(e_rho, n_plasma, c);
        fe_p = lookup(e_p, n_plasma, c);
        fe_drho = lookup(e_drho, n_plasma, c);
        if (m.qed) {
            fq_p = lookup(qed_p, n_plasma, c);
            fq_dp = lookup(qed_dp, n_plasma, c);
            fq_d2p = lookup(qed_d2p, n_plasma, c);
        }
    }
    r.rho_e = fe_rho * t4;
    r.p_e = fe_p * t4;
    r.drho_e_dt = fe_drho * t3;
    r.p_int = fq_p * t4;
    r.dp_int = fq_dp * t3;
    r.d2p_int = fq_d2p * t2;

    const double te2 = temp_e * temp_e;
    const double te4 = te2 * te2;
    const double tm2 = temp_mu * temp_mu;
    const double tm4 = tm2 * tm2;
    const double tx2 = temp_x * temp_x;
    r.rho_nu_e = rho_nu_coef * te4;
    r.rho_nu_mu = rho_nu_coef * tm4;
    r.rho_x = m.delta_n * (rho_nu_coef * (tx2 * tx2));
    r.rho_tot = r.rho_g + r.rho_e + r.rho_nu_e + 2.0 * r.rho_nu_mu - r.p_int + temp * r.dp_int + r.rho_x;
    if (!(r.rho_tot > 0.0)) throw StopError("thermal history: energy density not positive");
    r.hubble = std::sqrt(8.0 * pi / 3.0 * r.rho_tot) / m_planck;

    r.q_e = 0.0;
    r.q_mu = 0.0;
    if (m.transfer) {
        double ann_e = 1.0, scatt_e = 1.0, ann_mu = 1.0, scatt_mu = 1.0;
        const double s = (u / 2.302585092994046 - rate_log10_lo) / rate_log10_step;
        if (s < 0.0) {
            ann_e = scatt_e = ann_mu = scatt_mu = 0.0;
        } else if (s < static_cast<double>(n_rate - 1)) {
            const Cubic c = cubic_at(s, n_rate);
            ann_e = lookup(nue_ann, n_rate, c);
            scatt_e = lookup(nue_scatt, n_rate, c);
            ann_mu = lookup(numu_ann, n_rate, c);
            scatt_mu = lookup(numu_scatt, n_rate, c);
        }
        const double pref = g_fermi * g_fermi / (pi2 * pi2 * pi);
        // F(T1, T2) = (T1 - T2) [32 f_a (T1^9 - T2^9)/(T1 - T2) + 56 f_s T1^4 T2^4].
        const double f_e = (temp - temp_e) * (32.0 * f_a * ann_e * sum9(temp, temp_e) + 56.0 * f_s * scatt_e * t4 * te4);
        const double f_mu =
            (temp - temp_mu) * (32.0 * f_a * ann_mu * sum9(temp, temp_mu) + 56.0 * f_s * scatt_mu * t4 * tm4);
        const double f_mue = (temp_mu - temp_e) * (32.0 * f_a * sum9(temp_mu, temp_e) + 56.0 * f_s * tm4 * te4);
        r.q_e = pref * (4.0 * (g_el * g_el + g_er * g_er) * f_e + 2.0 * f_mue);
        r.q_mu = pref * (4.0 * (g_mul * g_mul + g_mur * g_mur) * f_mu - f_mue);
    }
    const double num = r.hubble * (4.0 * r.rho_g + 3.0 * (r.rho_e + r.p_e) + 3.0 * temp * r.dp_int) + r.q_e + 2.0 * r.q_mu;
    const double den = 4.0 * r.rho_g / temp + r.drho_e_dt + temp * r.d2p_int;
    r.dtemp_dt = -num / den;
    r.dtemp_e_dt = -r.hubble * temp_e + r.q_e / (4.0 * r.rho_nu_e / temp_e);
    r.dtemp_mu_dt = -r.hubble * temp_mu + r.q_mu / (4.0 * r.rho_nu_mu / temp_mu);
    return r;
}

// N_eff of the energy density rho_nu (MeV^4) against the photons' rho_g.
double n_eff_of(double rho_nu, double rho_g) {
    return 8.0 / 7.0 * cr::pow(11.0 / 4.0, 4.0 / 3.0) * rho_nu / rho_g;
}

}  // namespace

ThermalRates thermal_rates(const ThermalModel& m, double temp, double temp_e, double temp_mu, double temp_x) {
    return rates_at(m, plasma_grid(), cr::log(temp), temp, temp_e, temp_mu, temp_x);
}

void solve_thermal_model(const ThermalModel& m, const GTemp& g_temp, ThermalSolution& out) {
    const double k_b = phys::k_boltz;
    const double t_s = m.t_start;
    const double t_first = g_temp.temp_init * k_b;
    const double t_last = g_temp.temp_final * k_b;
    if (!(t_s <= plasma_tables::plasma_t_hi) || !(t_first <= t_s) || !(t_last < t_first) || !(t_last > 0.0))
        throw StopError("thermal history: temperatures outside the model's range");
    const PlasmaGrid g = plasma_grid();
    const double u_s = cr::log(t_s);
    const double u_first = cr::log(t_first);
    const double u_last = cr::log(t_last);
    const double du = (u_last - u_first) / static_cast<double>(n_rows - 1);
    double out_u[n_rows];
    for (int i = 0; i < n_rows; ++i) out_u[i] = u_first + static_cast<double>(i) * du;
    out_u[n_rows - 1] = u_last;

    // Radiation-dominated start: t = 1 / (2 H).
    const ThermalRates r0 = rates_at(m, g, u_s, t_s, t_s, t_s, t_s);
    const double time_s = 0.5 / r0.hubble;  // MeV^-1

    // State: y0 = ln a, y1 = ln(t / time_s), y2 = ln(a T_e / T_s), y3 = ln(a T_mu / T_s).
    auto rhs = [&](double u, const double* y, double* dy) {
        const double temp = cr::exp(u);
        const double inv_a = cr::exp(-y[0]);
        const double temp_x = t_s * inv_a;
        const double temp_e = temp_x * cr::exp(y[2]);
        const double temp_mu = temp_x * cr::exp(y[3]);
        const ThermalRates r = rates_at(m, g, u, temp, temp_e, temp_mu, temp_x);
        const double dudt = r.dtemp_dt / temp;  // negative
        const double time = time_s * cr::exp(y[1]);
        dy[0] = r.hubble / dudt;
        dy[1] = 1.0 / (time * dudt);
        dy[2] = r.q_e / (4.0 * r.rho_nu_e) / dudt;
        dy[3] = r.q_mu / (4.0 * r.rho_nu_mu) / dudt;
    };
    double y[4] = {0.0, 0.0, 0.0, 0.0};
    double rows[n_rows][4];
    auto emit = [&](int k, double, const double* yk) {
        for (int j = 0; j < 4; ++j) rows[k][j] = yk[j];
    };
    Dopri5Settings s;
    s.rtol = m.rtol;
    s.atol = m.rtol * 1e-2;
    s.h_first = -1e-3;
    const Dopri5Stats st = dopri5(4, u_s, y, u_last, rhs, out_u, n_rows, emit, s);

    out.model = m;
    out.temp_init = g_temp.temp_init;
    out.temp_final = g_temp.temp_final;
    out.steps = st.accepted;
    for (int i = 0; i < n_rows; ++i) {
        const double u = out_u[i];
        const double temp = cr::exp(u);
        const double temp_x = t_s * cr::exp(-rows[i][0]);
        const double temp_e = temp_x * cr::exp(rows[i][2]);
        const double temp_mu = temp_x * cr::exp(rows[i][3]);
        const ThermalRates r = rates_at(m, g, u, temp, temp_e, temp_mu, temp_x);
        out.temp(i + 1) = temp / k_b;
        out.time(i + 1) = time_s * cr::exp(rows[i][1]) * hbar_s;
        out.ln_a(i + 1) = rows[i][0];
        out.temp_e(i + 1) = temp_e / k_b;
        out.temp_mu(i + 1) = temp_mu / k_b;
        out.rho_tot(i + 1) = r.rho_tot;
        out.dtime_du(i + 1) = temp / r.dtemp_dt * hbar_s;
    }
    // The end: the state the integration reached at u_last.
    const double temp = t_last;
    const double temp_x = t_s * cr::exp(-y[0]);
    const double temp_e = temp_x * cr::exp(y[2]);
    const double temp_mu = temp_x * cr::exp(y[3]);
    const double rho_g = rho_g_coef * (temp * temp) * (temp * temp);
    const double e4 = (temp_e * temp_e) * (temp_e * temp_e);
    const double m4 = (temp_mu * temp_mu) * (temp_mu * temp_mu);
    const double x4 = (temp_x * temp_x) * (temp_x * temp_x);
    out.ln_a_end = y[0];
    out.temp_end = temp;
    out.t_over_te = temp / temp_e;
    out.t_over_tmu = temp / temp_mu;
    out.n_eff_nu = n_eff_of(rho_nu_coef * (e4 + 2.0 * m4), rho_g);
    out.n_eff = n_eff_of(rho_nu_coef * (e4 + 2.0 * m4 + m.delta_n * x4), rho_g);
}

void standard_model_history(const RunParams& p, const ThermalSolution& sol, Gprotd& gprotd) {
    const double rho_b0 = p.g_cosmo.omega_b_h2 * phys::rho_crit_h2;  // g cm^-3
    // Today's matter energy density (baryons and cold dark matter), MeV^4.
    const double rhoc0 = phys::rho_crit_h2;
    const double mat0_erg = (p.g_cosmo.omega_b_h2 * rhoc0 + p.g_cosmo.hubble_h * p.g_cosmo.hubble_h *
                                                                 (p.g_cosmo.omega_c * rhoc0)) *
                            c_light2;  // erg cm^-3
    const double mat0 = mat0_erg / erg_per_mev * (hbar_c_cm * hbar_c_cm * hbar_c_cm);
    // 1 + z from T a = T0 a0 at the end.
    const double t0 = phys::t0_cmb * phys::k_boltz;
    const double zp1_end = sol.temp_end / t0;
    double shift = 0.0;     // matter's change of the time up to row i, s
    double g_prev = 0.0;    // its integrand at row i - 1
    double u_prev = 0.0;
    for (int i = 1; i <= n_rows; ++i) {
        const double zp1 = zp1_end * cr::exp(sol.ln_a_end - sol.ln_a(i));
        const double rho_m = mat0 * (zp1 * zp1) * zp1;
        // dt/du scales as H_rad / H = (1 + rho_m / rho_rad)^(-1/2).
        const double gi = sol.dtime_du(i) * (1.0 / std::sqrt(1.0 + rho_m / sol.rho_tot(i)) - 1.0);
        const double u = cr::log(sol.temp(i) * phys::k_boltz);
        if (i > 1) shift = shift + 0.5 * (gi + g_prev) * (u - u_prev);
        g_prev = gi;
        u_prev = u;
        gprotd.hist_time(i) = sol.time(i) + shift;
        gprotd.hist_temp(i) = sol.temp(i);
        gprotd.hist_rho_b(i) = (zp1 * zp1) * zp1 * rho_b0;
        gprotd.hist_zplus1(i) = zp1;
        gprotd.hist_temp_nu(i) = sol.temp_e(i);
    }
}

}  // namespace bbn
