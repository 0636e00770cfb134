#include "thermo/standard_history.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "crmath/crmath.hpp"
#include "numlib/chebqu.hpp"
#include "params/params.hpp"
#include "platform/errors.hpp"
#include "thermo/plasma_tables.hpp"

namespace {

using namespace bbn;

constexpr double pi = 3.141592653589793;
constexpr double rho_g_coef = pi * pi / 15.0;

ThermalSolution solve(const ThermalModel& m) {
    ThermalSolution s{};
    solve_thermal_model(m, default_run_params().g_temp, s);
    return s;
}

ThermalModel model(bool qed, bool transfer, double delta_n = 0.0, double rtol = ThermalModel{}.rtol) {
    ThermalModel m;
    m.qed = qed;
    m.transfer = transfer;
    m.delta_n = delta_n;
    m.rtol = rtol;
    return m;
}

// N_eff of three flavours that keep the entropy of the start, each at the
// temperature a_s T_s / a: the plasma's entropy a^3 (rho + p) / T is then
// conserved through annihilation, which fixes (T a) at the end against the
// start, and N_eff = 3 (11/4)^(4/3) (T_s a_s / (T a)_end)^4.
double entropy_n_eff(const ThermalModel& m) {
    const ThermalRates r = thermal_rates(m, m.t_start, m.t_start, m.t_start, m.t_start);
    const double t = m.t_start;
    const double s_plasma = (4.0 / 3.0 * r.rho_g + r.rho_e + r.p_e + t * r.dp_int) / t;
    const double s_gamma = 4.0 / 3.0 * r.rho_g / t;
    return 3.0 * cr::pow(11.0 / 4.0, 4.0 / 3.0) * cr::pow(s_plasma / s_gamma, -4.0 / 3.0);
}

// The published value: N_eff = 3.044 for the Standard Model (Escudero
// 2020; Bennett et al. 2021 find 3.0440 with the full kinetic treatment).
TEST(StandardHistory, EffectiveNumberOfNeutrinos) {
    const ThermalSolution s = solve(ThermalModel{});
    std::printf("N_eff = %.5f, T/T_e = %.6f, T/T_mu = %.6f, %lld steps\n", s.n_eff, s.t_over_te, s.t_over_tmu,
                static_cast<long long>(s.steps));
    EXPECT_NEAR(s.n_eff, 3.044, 0.002);
    EXPECT_EQ(s.n_eff, s.n_eff_nu);
    // The electron neutrinos, which also take part in charged-current
    // scattering, are heated more than the others; both stay below the
    // photons' 11/4 ratio of instantaneous decoupling.
    const double inst = cr::pow(11.0 / 4.0, 1.0 / 3.0);
    EXPECT_LT(s.t_over_te, s.t_over_tmu);
    EXPECT_LT(s.t_over_tmu, inst);
    EXPECT_GT(s.t_over_te, inst - 0.01);
}

// The default tolerance against a much tighter one: the late-time ratios
// and N_eff agree far inside 0.1 %.
TEST(StandardHistory, ConvergedAgainstATighterTolerance) {
    const ThermalSolution a = solve(ThermalModel{});
    const ThermalSolution b = solve(model(true, true, 0.0, 1e-13));
    EXPECT_NEAR(a.t_over_te / b.t_over_te, 1.0, 1e-7);
    EXPECT_NEAR(a.t_over_tmu / b.t_over_tmu, 1.0, 1e-7);
    EXPECT_NEAR(a.n_eff, b.n_eff, 1e-6);
    for (int i : {1, 300, 600, 1000}) {
        EXPECT_NEAR(a.temp_e(i) / b.temp_e(i), 1.0, 1e-8) << i;
        EXPECT_NEAR(a.time(i) / b.time(i), 1.0, 1e-8) << i;
        EXPECT_NEAR(a.ln_a(i) - b.ln_a(i), 0.0, 1e-8) << i;
    }
}

// With the transfer off the neutrinos decouple at the start and the plasma
// keeps its entropy: N_eff follows from the entropy at the start alone, with
// and without the QED terms. With both off it is the instantaneous history's
// 3 (the pairs' mass at 10 MeV adds 7e-4).
TEST(StandardHistory, DecoupledNeutrinosFollowTheEntropy) {
    for (bool qed : {false, true}) {
        const ThermalModel m = model(qed, false);
        const ThermalSolution s = solve(m);
        EXPECT_NEAR(s.n_eff, entropy_n_eff(m), 2e-7) << qed;
        EXPECT_EQ(s.t_over_te, s.t_over_tmu);
    }
    EXPECT_NEAR(solve(model(false, false)).n_eff, 3.0, 1e-3);
    // The QED terms alone raise N_eff by about 0.01 (Mangano et al. 2002).
    EXPECT_NEAR(solve(model(true, false)).n_eff - solve(model(false, false)).n_eff, 0.0096, 0.001);
}

// What the neutrinos gain is what the plasma loses: at states across the
// annihilation, the plasma's energy equation -(d rho_pl/dt + 3 H (rho_pl +
// p_pl)) against the neutrinos' sum over flavours of d rho_nu/dt + 4 H rho_nu,
// both formed here from the thermodynamic functions and the three
// temperature derivatives.
TEST(StandardHistory, TransferTermsConserveEnergy) {
    const ThermalModel m = ThermalModel{};
    struct State {
        double t, te, tmu, tx;
    };
    const State states[] = {
        {10.0, 9.99999, 9.999995, 10.0}, {3.0, 2.99, 2.995, 2.98},   {1.0, 0.9, 0.95, 0.9},
        {0.3, 0.21, 0.215, 0.2},         {0.05, 0.036, 0.0361, 0.035}, {0.2, 0.25, 0.19, 0.18},
    };
    for (const State& st : states) {
        const ThermalRates r = thermal_rates(m, st.t, st.te, st.tmu, st.tx);
        const double t = st.t;
        const double rho_pl = r.rho_g + r.rho_e - r.p_int + t * r.dp_int;
        const double p_pl = r.rho_g / 3.0 + r.p_e + r.p_int;
        const double drho_pl_dt = 4.0 * r.rho_g / t + r.drho_e_dt + t * r.d2p_int;
        const double lost = -(drho_pl_dt * r.dtemp_dt + 3.0 * r.hubble * (rho_pl + p_pl));
        const double rho_e = 7.0 / 8.0 * rho_g_coef * std::pow(st.te, 4);
        const double rho_mu = 7.0 / 8.0 * rho_g_coef * std::pow(st.tmu, 4);
        const double gained = 4.0 * rho_e / st.te * (r.dtemp_e_dt + r.hubble * st.te) +
                              2.0 * 4.0 * rho_mu / st.tmu * (r.dtemp_mu_dt + r.hubble * st.tmu);
        // Both sides are differences of terms of the size of the
        // expansion's H (rho + p), which set the rounding.
        const double scale = 3.0 * r.hubble * (rho_pl + p_pl);
        EXPECT_NEAR(gained, lost, 1e-13 * scale) << st.t;
        EXPECT_NEAR(lost, r.q_e + 2.0 * r.q_mu, 1e-13 * scale) << st.t;
        EXPECT_GT(std::fabs(lost), 1e-9 * scale) << st.t;
        // Energy flows from the hotter to the colder: into the neutrinos
        // when the plasma is the hottest.
        if (st.t > st.te && st.t > st.tmu) {
            EXPECT_GT(gained, 0.0);
        }
        // The total energy density is that of its parts.
        EXPECT_DOUBLE_EQ(r.rho_tot, rho_pl + rho_e + 2.0 * rho_mu + r.rho_x);
        EXPECT_NEAR(r.hubble, std::sqrt(8.0 * pi / 3.0 * r.rho_tot) / 1.22091e22, 1e-15 * r.hubble);
    }
    // At one common temperature nothing is exchanged.
    const ThermalRates eq = thermal_rates(m, 2.0, 2.0, 2.0, 2.0);
    EXPECT_EQ(eq.q_e, 0.0);
    EXPECT_EQ(eq.q_mu, 0.0);
}

// The electron-positron functions of the built-in tables against a direct
// quadrature between their nodes, in units of the photons' T^4 (the scale of
// the energy density they enter).
TEST(StandardHistory, PairTablesMatchTheirIntegrals) {
    const ThermalModel m = model(false, false);
    for (double t : {0.0123, 0.0777, 0.3141, 0.5, 1.234, 7.77, 33.3}) {
        const double x = 0.5109989461 / t;
        auto integral = [&](int which) {
            double eps = 0.0;
            const double v = chebqu(0.0, x + 60.0, 1e-11, eps, 0, [&](double p) {
                const double e = std::sqrt(p * p + x * x);
                const double f = 1.0 / (cr::exp(e) + 1.0);
                if (which == 0) return p * p * e * f;
                if (which == 1) return p * p * p * p / e * f / 3.0;
                return p * p * e * e * f * (1.0 - f);
            });
            return 2.0 / (pi * pi) * v;
        };
        const ThermalRates r = thermal_rates(m, t, t, t, t);
        const double t4 = t * t * t * t;
        EXPECT_NEAR(r.rho_e / t4, integral(0), 2e-8 * rho_g_coef) << t;
        EXPECT_NEAR(r.p_e / t4, integral(1), 2e-8 * rho_g_coef) << t;
        EXPECT_NEAR(r.drho_e_dt / (t4 / t), integral(2), 1e-7 * rho_g_coef) << t;
        EXPECT_EQ(r.p_int, 0.0);
    }
    // Massless limit at the top of the table: 7/8 of two photon gases.
    const ThermalRates hot = thermal_rates(m, 40.0, 40.0, 40.0, 40.0);
    EXPECT_NEAR(hot.rho_e / hot.rho_g, 7.0 / 4.0, 2e-4);
}

// The history table: rows at the same photon temperatures whatever the
// model, 1 + z normalised to today's photons at the end, the baryon density
// as (1 + z)^3, the neutrino column the electron neutrinos', time rising.
TEST(StandardHistory, FillsTheHistoryTable) {
    const RunParams p = default_run_params();
    const ThermalSolution a = solve(ThermalModel{});
    const ThermalSolution b = solve(model(true, true, 2.5));
    Gprotd g{};
    standard_model_history(p, a, g);
    for (int i = 1; i <= n_rows; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.temp(i)), std::bit_cast<std::uint64_t>(b.temp(i)));
        EXPECT_EQ(g.hist_temp(i), a.temp(i));
        EXPECT_EQ(g.hist_temp_nu(i), a.temp_e(i));
        EXPECT_NEAR(g.hist_rho_b(i) / (std::pow(g.hist_zplus1(i), 3) * p.g_cosmo.omega_b_h2 * phys::rho_crit_h2), 1.0,
                    1e-14);
        if (i > 1) {
            EXPECT_GT(g.hist_time(i), g.hist_time(i - 1));
            EXPECT_LT(g.hist_temp(i), g.hist_temp(i - 1));
        }
    }
    EXPECT_NEAR(g.hist_temp(1), p.g_temp.temp_init, 1e-9 * p.g_temp.temp_init);
    EXPECT_NEAR(g.hist_temp(n_rows), p.g_temp.temp_final, 1e-9 * p.g_temp.temp_final);
    EXPECT_NEAR(g.hist_zplus1(n_rows) * phys::t0_cmb / g.hist_temp(n_rows), 1.0, 1e-12);
    // Radiation domination at the first row: t = 1 / (2 H) within the
    // pairs' mass corrections; matter shortens the last times by some 1e-4.
    EXPECT_NEAR(g.hist_time(1) / a.time(1), 1.0, 1e-12);
    EXPECT_LT(g.hist_time(n_rows), a.time(n_rows));
    EXPECT_GT(g.hist_time(n_rows), a.time(n_rows) * (1.0 - 1e-3));
    // The extra radiation speeds up the expansion: less time to each temperature,
    // earlier decoupling and less heating of the neutrinos.
    EXPECT_LT(b.time(n_rows), a.time(n_rows));
    EXPECT_LT(b.n_eff_nu, a.n_eff_nu);
    // Decoupled at 10 MeV, the extra species misses the heating by the
    // pairs that the photons get after it, less the part the neutrinos take:
    // it ends slightly warmer against the photons than 11/4 would give.
    EXPECT_GT(b.n_eff - b.n_eff_nu, 2.5);
    EXPECT_LT(b.n_eff - b.n_eff_nu, 2.5 * 1.01);
}

// Temperatures the tables do not cover, and an energy density that is not
// positive, stop with the library's error.
TEST(StandardHistory, RefusesWhatItCannotIntegrate) {
    GTemp span = default_run_params().g_temp;
    ThermalSolution s{};
    ThermalModel hot;
    hot.t_start = 50.0;
    EXPECT_THROW(solve_thermal_model(hot, span, s), StopError);
    GTemp above = span;
    above.temp_init = 2e11;  // 17 MeV, above the start
    EXPECT_THROW(solve_thermal_model(ThermalModel{}, above, s), StopError);
    EXPECT_THROW(thermal_rates(model(true, true, -100.0), 1.0, 1.0, 1.0, 1.0), StopError);
}

}  // namespace
