#include "weak/pen_rad.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "network/nucl_rates.hpp"
#include "numlib/chebqu.hpp"
#include "numlib/divdif.hpp"
#include "params/params.hpp"
#include "thermo/cosmic_history.hpp"
#include "weak/weak_functions.hpp"
#include "weak/weak_integrands.hpp"

namespace bbn {

Cpenrate cpenrate;
Cpenltab cpenltab;
Wknpra wknpra;

namespace {
constexpr double q_pen = phys::q_np;                  // Q, MeV
constexpr double me_over_k = 5929889829.150353;       // m_e / k_B, K
constexpr double k_b = phys::k_boltz;                 // MeV / K
constexpr double p_max = 1.1881014908861518;          // sqrt(Q^2 - m_e^2), MeV
constexpr double m_e5 = 0.03484175496851422;          // m_e^5, MeV^5
constexpr double eps_rate = 1e-8;                     // relative precision of every integral
constexpr int max_nodes = 1025;                       // integrand values of a nine-level quadrature

// Momentum factors of the thermal integrands (they depend on Q as well,
// through the nucleon masses, but not on the temperatures) at the quadrature
// nodes of the last interval [0, u], in the order in which the quadrature
// asks for them (always the same for the same interval: the ends, the
// centre, then the new pairs of each level). All rows below about 1.2e10 K
// integrate over [0, 20], so these factors are computed once instead of
// once per row; the hotter rows each have an interval of their own, visit
// each node once, and gain nothing from it. Each entry is checked against
// its momentum before it is used.
struct NodeCache {
    double u;                          // upper limit of the interval, MeV
    double q;                          // Q of the entries, MeV (the nucleon masses)
    int n;                             // entries filled
    double p[max_nodes];               // momentum of entry k, MeV
    ElectronTerms terms[max_nodes];    // electron_terms(p[k], q)
};
NodeCache node_cache;

// The tables depend only on the two temperature columns of the history and
// on tau_n. The temperatures are the same for every baryon density (the
// history rows sit at fixed ln(1+z) and the temperature there comes from the
// plasma table alone), so a scan over the baryon density would compute the
// same tables run after run; the last inputs and tables are kept and reused
// when the inputs are bit for bit the same.
struct LastTables {
    bool valid;                              // a call has completed
    double tau_n;                            // neutron lifetime of that call, s
    Vec<double, n_rows> temp;                // its hist_temp, K
    Vec<double, n_rows> temp_nu;             // its hist_temp_nu, K
    Cpenrate rate;                           // the tables it wrote
    Cpenltab ltab;
};
LastTables last;

bool same_inputs() {
    return last.valid && std::memcmp(&last.tau_n, &g_param.tau_n, sizeof(double)) == 0 &&
           std::memcmp(&last.temp, &gprotd.hist_temp, sizeof(last.temp)) == 0 &&
           std::memcmp(&last.temp_nu, &gprotd.hist_temp_nu, sizeof(last.temp_nu)) == 0;
}

// Temperatures of history row i into wknpra and wk_pen.
void set_row(int i) {
    wknpra.temp_row = gprotd.hist_temp(i);
    wknpra.z_row = me_over_k / wknpra.temp_row;
    wk_pen.kt_mev = k_b * wknpra.temp_row;
    wknpra.temp_nu_row = gprotd.hist_temp_nu(i);
    wk_pen.kt_nu_mev = k_b * wknpra.temp_nu_row;
}

// The four thermal integrals of the current wk_pen row over [0, u].
void thermal_integrals(double u, double (&g)[4], double (&g_eps)[4]) {
    NodeCache& nc = node_cache;
    const ThermalRow row = thermal_row();
    if (!(nc.u == u && nc.q == row.q)) {
        nc.u = u;
        nc.q = row.q;
        nc.n = 0;
    }
    int call = 0;
    chebqu_multi<4>(0.0, u, eps_rate, g, g_eps, [&nc, &call, &row](double p, const bool* active, double* out) {
        const int k = call++;
        if (k < nc.n && nc.p[k] == p) {
            dgam_quad_terms(row, nc.terms[k], active, out);
            return;
        }
        const ElectronTerms el = electron_terms(p, row.q);
        if (k == nc.n && k < max_nodes) {
            nc.p[k] = p;
            nc.terms[k] = el;
            nc.n = k + 1;
        }
        dgam_quad_terms(row, el, active, out);
    });
}
}  // namespace

// Reads gprotd (hist_temp, hist_temp_nu) and tau_n; writes wk_pen, wknpra,
// cpenrate and cpenltab (all of them, also when the tables of the previous
// call are reused). Reports nothing: chebqu's error estimates are not looked
// at.
void pen_rad() {
    wk_pen.q_mev = q_pen;
    if (same_inputs()) {
        set_row(n_pen_rows);  // the records hold the last row, as after the loop below
        cpenrate = last.rate;
        cpenltab = last.ltab;
        return;
    }

    // Free-neutron decay with the same corrections; the upper limit stays just
    // below p_max, where the antineutrino energy vanishes.
    const double u0 = 0.999999999 * p_max;
    double decay[2];  // integrals of dlambrc0 and dlambrcfm, MeV^5
    double decay_eps[2];
    chebqu_multi<2>(0.0, u0, eps_rate, decay, decay_eps,
                    [](double p, const bool*, double* out) { dlamb_pair(p, out); });
    const double j0 = decay[0] / m_e5;
    const double j1 = decay[1] / m_e5;
    const double k_norm = 1.0 / (g_param.tau_n * (j0 + j1) * m_e5);

    for (int i = 1; i <= n_pen_rows; ++i) {
        set_row(i);
        // 10 kT / m_e taken as a momentum in MeV, at least 20.
        const double u = 10.0 / wknpra.z_row > 20.0 ? 10.0 / wknpra.z_row : 20.0;
        // N0, P0, N1, P1 over the same nodes, each stopping at its own level.
        double g[4];
        double g_eps[4];
        thermal_integrals(u, g, g_eps);
        cpenrate.pen_rate_np(i) = (g[2] + g[0]) * k_norm;
        cpenrate.pen_rate_pn(i) = (g[3] + g[1]) * k_norm;
    }

    for (int j = 1; j <= n_pen_rows; ++j) {
        const int i = n_pen_rows + 1 - j;
        cpenltab.pen_ln_np(j) = std::log(cpenrate.pen_rate_np(i));
        cpenltab.pen_ln_pn(j) = std::log(cpenrate.pen_rate_pn(i));
        cpenltab.pen_t9(j) = 1e-9 * gprotd.hist_temp(i);
    }

    last.valid = true;
    last.tau_n = g_param.tau_n;
    last.temp = gprotd.hist_temp;
    last.temp_nu = gprotd.hist_temp_nu;
    last.rate = cpenrate;
    last.ltab = cpenltab;
}

// Reads cpenltab and interp_order; writes only the weak slot of gnurate.
// Outside the table the logarithms are extrapolated. Both logarithms come
// from one bracket search, started at the last bracket (t9 falls slowly
// through the network run).
void pen_sv(double t9) {
    static std::int32_t ix_last = 0;
    double ln_np = 0.0;
    double ln_pn = 0.0;
    d_divdif_pair(cpenltab.pen_ln_np.data(), cpenltab.pen_ln_pn.data(), cpenltab.pen_t9.data(), n_pen_rows, t9,
                  g_control.interp_order, ix_last, ln_np, ln_pn);
    gnurate.rate_rev(1) = std::exp(ln_np);
    gnurate.rate_fwd(1) = std::exp(ln_pn);
}

}  // namespace bbn
