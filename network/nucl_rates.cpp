// Reaction rates of the network: weak n <-> p rates from the weak-rate
// tables, thermonuclear forward rates interpolated in log N_A<sigma v>
// against T9, reverse rates from detailed balance.
#include "network/nucl_rates.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "network/rate_tables.hpp"
#include "numlib/divdif.hpp"
#include "params/params.hpp"
#include "platform/io.hpp"
#include "weak/pen_rad.hpp"

namespace bbn {

Gnurate gnurate;

namespace {

// Natural logarithms of the rate tables, taken on the first call of main_sv.
RateGrid slm_npg;
RateGrid slm_dpg;
RateGrid slm_ddn;
RateGrid slm_ddp;
RateGrid slm_tdn;
RateGrid slm_tag;
RateGrid slm_hnp;
RateGrid slm_hdp;
RateGrid slm_hag;
RateGrid slm_lpa;
RateGrid slm_bnp;
RateGrid slm_tpg;

bool first_call = true;

void take_logs(const RateGrid& svm, RateGrid& slm) {
    for (int i = 1; i <= n_grid; ++i) slm(i) = std::log(svm(i));
}

// The lines naming the source of each table, in their printing order
// (which is not the slot order).
void print_sources() {
    io::console_free(" npg / dpg / ddp / ddn / tpg / tdn / tag / hnp / hdp / hag / lpa / bnp =");
    const char* const tags[12] = {ch_npg, ch_dpg, ch_ddp, ch_ddn, ch_tpg, ch_tdn,
                                  ch_tag, ch_hnp, ch_hdp, ch_hag, ch_lpa, ch_bnp};
    char line[12 * 6];
    std::size_t len = 0;
    for (int k = 0; k < 12; ++k) {
        if (k > 0) line[len++] = '/';
        std::memcpy(line + len, tags[k], 5);
        len += 5;
    }
    line[len] = '\0';
    io::console_free(line);
    io::console_free("");
}

// The point set that d_divdif would choose on t9_tab for x and degree m_req:
// the first point lo, the number of points k and whether the two nearly
// centred polynomials are averaged. It depends only on the grid and x, so
// the twelve lookups at one temperature share it.
struct Stencil {
    std::int32_t lo;
    std::int32_t k;
    bool average;
};

Stencil grid_stencil(double x, std::int32_t m_req) {
    const std::int32_t n = n_grid;
    const std::int32_t ix = divdif_bracket(t9_tab.data(), n, x);
    std::int32_t m = m_req;
    if (m > divdif_mmax) m = divdif_mmax;
    if (m > n - 1) m = n - 1;
    bool average = (m % 2 == 0);
    const std::int32_t p = average ? m + 2 : m + 1;
    std::int32_t lo = ix + 1 - p / 2;
    const std::int32_t hi = ix + p / 2;
    if (lo <= 0) {
        lo = 1;
        average = false;
    } else if (hi > n) {
        lo = n - m;
        average = false;
    }
    return {lo, m + 1, average};
}

// d_divdif(slm, t9_tab, 60, x, m) with the point set already chosen.
double grid_lookup(const RateGrid& slm, const Stencil& s, double x) {
    double p1 = 0.0;
    d_polint(slm.data() + (s.lo - 1), t9_tab.data() + (s.lo - 1), s.k, x, p1);
    if (!s.average) return p1;
    double p2 = 0.0;
    d_polint(slm.data() + s.lo, t9_tab.data() + s.lo, s.k, x, p2);
    return 0.5 * (p1 + p2);
}

// Detailed-balance coefficients (single-precision constants, widened; the
// hag prefactor is a double).
constexpr double rev_npg_a = static_cast<double>(4.7188e9f);
constexpr double rev_npg_q = static_cast<double>(25.816f);
constexpr double rev_dpg_a = static_cast<double>(1.6349e10f);
constexpr double rev_dpg_q = static_cast<double>(63.7518f);
constexpr double rev_ddn_a = static_cast<double>(1.7323f);
constexpr double rev_ddn_q = static_cast<double>(37.9358f);
constexpr double rev_ddp_a = static_cast<double>(1.7344f);
constexpr double rev_ddp_q = static_cast<double>(46.7994f);
constexpr double rev_tag_a = static_cast<double>(1.1138e10f);
constexpr double rev_tag_q = static_cast<double>(28.6295f);
constexpr double rev_hnp_a = static_cast<double>(1.0012f);
constexpr double rev_hnp_q = static_cast<double>(8.8636f);
constexpr double rev_hag_a = 1.1136e10;
constexpr double rev_hag_q = static_cast<double>(18.4126f);
constexpr double rev_bnp_a = static_cast<double>(1.0014f);
constexpr double rev_bnp_q = static_cast<double>(19.0805f);

}  // namespace

// Thermonuclear forward and reverse rates of slots 2..13 at t9 (<= 10).
// Reads g_control.interp_order; writes rate_fwd(2..13) and rate_rev(2..13).
// The first call of the process takes the logarithms of the tables and
// prints the source lines.
void main_sv(double t9) {
    if (first_call) {
        take_logs(svm_npg_tab, slm_npg);
        take_logs(svm_dpg_tab, slm_dpg);
        take_logs(svm_ddn_tab, slm_ddn);
        take_logs(svm_ddp_tab, slm_ddp);
        take_logs(svm_tdn_tab, slm_tdn);
        take_logs(svm_tag_tab, slm_tag);
        take_logs(svm_hnp_tab, slm_hnp);
        take_logs(svm_hdp_tab, slm_hdp);
        take_logs(svm_hag_tab, slm_hag);
        take_logs(svm_lpa_tab, slm_lpa);
        take_logs(svm_bnp_tab, slm_bnp);
        take_logs(svm_tpg_tab, slm_tpg);
        print_sources();
        first_call = false;
    }

    Vec<double, n_slots>& fwd = gnurate.rate_fwd;
    Vec<double, n_slots>& rev = gnurate.rate_rev;

    const Stencil s = grid_stencil(t9, g_control.interp_order);
    fwd(3) = std::exp(grid_lookup(slm_dpg, s, t9));
    fwd(4) = std::exp(grid_lookup(slm_ddn, s, t9));
    fwd(5) = std::exp(grid_lookup(slm_ddp, s, t9));
    fwd(6) = std::exp(grid_lookup(slm_tdn, s, t9));
    fwd(7) = std::exp(grid_lookup(slm_tag, s, t9));
    fwd(8) = std::exp(grid_lookup(slm_hnp, s, t9));
    fwd(9) = std::exp(grid_lookup(slm_hdp, s, t9));
    fwd(10) = std::exp(grid_lookup(slm_hag, s, t9));
    fwd(11) = std::exp(grid_lookup(slm_lpa, s, t9));
    fwd(12) = std::exp(grid_lookup(slm_bnp, s, t9));
    fwd(2) = std::exp(grid_lookup(slm_npg, s, t9));
    fwd(13) = std::exp(grid_lookup(slm_tpg, s, t9));

    const double t9_15 = std::pow(t9, 1.5);
    rev(2) = ((fwd(2) * rev_npg_a) * t9_15) * std::exp(-rev_npg_q / t9);
    rev(3) = (std::exp(-rev_dpg_q / t9) * (rev_dpg_a * t9_15)) * fwd(3);
    rev(4) = (std::exp(-rev_ddn_q / t9) * rev_ddn_a) * fwd(4);
    rev(5) = (std::exp(-rev_ddp_q / t9) * rev_ddp_a) * fwd(5);
    rev(6) = 0.0;
    rev(7) = (std::exp(-rev_tag_q / t9) * (rev_tag_a * t9_15)) * fwd(7);
    rev(8) = (std::exp(-rev_hnp_q / t9) * rev_hnp_a) * fwd(8);
    rev(9) = 0.0;
    rev(10) = (std::exp(-rev_hag_q / t9) * (rev_hag_a * t9_15)) * fwd(10);
    rev(11) = 0.0;
    rev(12) = (std::exp(-rev_bnp_q / t9) * rev_bnp_a) * fwd(12);
    rev(13) = 0.0;
}

// Fills all of gnurate at t9 and rho_b. Above T9 = 10 the nuclei are not
// bound against the photon bath and only the weak slot is set.
void nucl_rates(double t9, double rho_b) {
    Gnurate& g = gnurate;
    for (int r = 1; r <= n_slots; ++r) {
        g.rate_fwd(r) = 0.0;
        g.rate_rev(r) = 0.0;
        g.rate_fwd_eff(r) = 0.0;
        g.rate_rev_eff(r) = 0.0;
    }
    pen_sv(t9);
    g.rate_fwd_eff(1) = g.rate_fwd(1);
    g.rate_rev_eff(1) = g.rate_rev(1);
    if (t9 > 10.0) return;

    main_sv(t9);
    for (int r = 2; r <= n_slots; ++r) g.rate_fwd_eff(r) = rho_b * g.rate_fwd(r);
    // Photodisintegrations (and the absent reverse of tpg) are one-body;
    // the other reverse reactions are two-body and take the density.
    g.rate_rev_eff(2) = g.rate_rev(2);
    g.rate_rev_eff(3) = g.rate_rev(3);
    g.rate_rev_eff(4) = rho_b * g.rate_rev(4);
    g.rate_rev_eff(5) = rho_b * g.rate_rev(5);
    g.rate_rev_eff(6) = rho_b * g.rate_rev(6);
    g.rate_rev_eff(7) = g.rate_rev(7);
    g.rate_rev_eff(8) = rho_b * g.rate_rev(8);
    g.rate_rev_eff(9) = rho_b * g.rate_rev(9);
    g.rate_rev_eff(10) = g.rate_rev(10);
    g.rate_rev_eff(11) = rho_b * g.rate_rev(11);
    g.rate_rev_eff(12) = rho_b * g.rate_rev(12);
    g.rate_rev_eff(13) = g.rate_rev(13);
}

}  // namespace bbn
