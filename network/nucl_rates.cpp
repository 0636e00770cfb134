// Reaction rates of the network: weak n <-> p rates from the weak-rate
// tables, thermonuclear forward rates interpolated in log N_A<sigma v>
// against T9, reverse rates from detailed balance.
// The four-lane vectors of the AVX2 copy below never cross a function
// boundary (everything that takes them is inlined into it), so the ABI of
// passing them, of which GCC warns, does not arise.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "network/nucl_rates.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "crmath/crmath.hpp"
#include "crmath/pow_three_halves.hpp"
#include "network/rate_tables.hpp"
#include "numlib/divdif.hpp"

namespace bbn {

namespace {

void take_logs(const RateGrid& svm, RateGrid& slm) {
    for (int i = 1; i <= n_grid; ++i) slm(i) = cr::log(svm(i));
}

}  // namespace

// The lines naming the source of each table, in their printing order
// (which is not the slot order).
void print_rate_sources(io::Console& console, const char (*by_slot)[6]) {
    io::console_free(console, " npg / dpg / ddp / ddn / tpg / tdn / tag / hnp / hdp / hag / lpa / bnp =");
    const char* tags[12] = {ch_npg, ch_dpg, ch_ddp, ch_ddn, ch_tpg, ch_tdn,
                            ch_tag, ch_hnp, ch_hdp, ch_hag, ch_lpa, ch_bnp};
    if (by_slot != nullptr) {
        const int order[12] = {2, 3, 5, 4, 13, 6, 7, 8, 9, 10, 11, 12};
        for (int k = 0; k < 12; ++k) tags[k] = by_slot[order[k]];
    }
    char line[12 * 6];
    std::size_t len = 0;
    for (int k = 0; k < 12; ++k) {
        if (k > 0) line[len++] = '/';
        std::memcpy(line + len, tags[k], 5);
        len += 5;
    }
    line[len] = '\0';
    io::console_free(console, line);
    io::console_free(console, "");
}

namespace {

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

void take_rate_logs(RateLogs& logs) {
    take_logs(svm_npg_tab, logs.slm_npg);
    take_logs(svm_dpg_tab, logs.slm_dpg);
    take_logs(svm_ddn_tab, logs.slm_ddn);
    take_logs(svm_ddp_tab, logs.slm_ddp);
    take_logs(svm_tdn_tab, logs.slm_tdn);
    take_logs(svm_tag_tab, logs.slm_tag);
    take_logs(svm_hnp_tab, logs.slm_hnp);
    take_logs(svm_hdp_tab, logs.slm_hdp);
    take_logs(svm_hag_tab, logs.slm_hag);
    take_logs(svm_lpa_tab, logs.slm_lpa);
    take_logs(svm_bnp_tab, logs.slm_bnp);
    take_logs(svm_tpg_tab, logs.slm_tpg);
}

// Thermonuclear forward and reverse rates of slots 2..13 at t9 (<= 10).
// Reads the logarithms; writes rate_fwd(2..13) and rate_rev(2..13).
namespace {

// exp of the n values x[0..n) into y (x and y may be the same array):
// with Four, four lanes at a time while four are left, then as cr::exp_n
// (two lanes, and the last odd one alone). Every value bit for bit
// cr::exp(x[i]).
template <bool Four>
[[gnu::always_inline]] inline void exp_values(const double* x, double* y, int n) {
    int i = 0;
    if constexpr (Four) {
        for (; i + 3 < n; i += 4) {
            cr::Lanes4 v;
            __builtin_memcpy(&v, x + i, sizeof v);
            v = cr::exp(v);
            __builtin_memcpy(y + i, &v, sizeof v);
        }
    }
    cr::exp_n(x + i, y + i, n - i);
}

// The rates from the interpolated logarithms ln[2..13] (by slot): the
// forward rates, times the factors where rate_factor is given, and the
// reverse rates by detailed balance.
template <bool Four>
[[gnu::always_inline]] inline void rates_of_logs(const double* ln, double t9, const double* rate_factor,
                                                 Vec<double, n_slots>& fwd, Vec<double, n_slots>& rev) {
    exp_values<Four>(ln + 2, &fwd(2), n_slots - 1);
    // A varied rate: the factor on the forward rate, which detailed balance
    // carries into the reverse rate below. A factor of 1 leaves the bits.
    if (rate_factor != nullptr)
        for (int r = 2; r <= n_slots; ++r)
            if (rate_factor[r] != 1.0) fwd(r) = fwd(r) * rate_factor[r];

    const double t9_15 = cr::pow_three_halves(t9);  // cr::pow(t9, 1.5), bit for bit
    // The Boltzmann factors exp(-Q / T9) of the eight reverse rates.
    double b[8] = {-rev_npg_q / t9, -rev_dpg_q / t9, -rev_ddn_q / t9, -rev_ddp_q / t9,
                   -rev_tag_q / t9, -rev_hnp_q / t9, -rev_hag_q / t9, -rev_bnp_q / t9};
    exp_values<Four>(b, b, 8);
    rev(2) = ((fwd(2) * rev_npg_a) * t9_15) * b[0];
    rev(3) = (b[1] * (rev_dpg_a * t9_15)) * fwd(3);
    rev(4) = (b[2] * rev_ddn_a) * fwd(4);
    rev(5) = (b[3] * rev_ddp_a) * fwd(5);
    rev(6) = 0.0;
    rev(7) = (b[4] * (rev_tag_a * t9_15)) * fwd(7);
    rev(8) = (b[5] * rev_hnp_a) * fwd(8);
    rev(9) = 0.0;
    rev(10) = (b[6] * (rev_hag_a * t9_15)) * fwd(10);
    rev(11) = 0.0;
    rev(12) = (b[7] * rev_bnp_a) * fwd(12);
    rev(13) = 0.0;
}

// The copy for processors with AVX2: the twenty exponentials of a lookup in
// five four-lane calls instead of ten two-lane ones, the same operations
// lane by lane.
[[gnu::target("avx2")]] void rates_of_logs_avx2(const double* ln, double t9, const double* rate_factor,
                                                Vec<double, n_slots>& fwd, Vec<double, n_slots>& rev) {
    rates_of_logs<true>(ln, t9, rate_factor, fwd, rev);
}

}  // namespace

std::vector<ThermonuclearRates::OwnGroup> ThermonuclearRates::own_groups_of(const OwnGridLogs* own) {
    std::vector<OwnGroup> groups;
    if (own == nullptr) return groups;
    for (int k = 0; k < own->count; ++k) {
        const std::int32_t n = own->n[k];
        OwnGroup* g = nullptr;
        for (OwnGroup& x : groups)
            if (x.n == n && std::memcmp(x.t9, own->t9[k], static_cast<std::size_t>(n) * sizeof(double)) == 0) g = &x;
        if (g == nullptr) {
            groups.push_back(OwnGroup{own->t9[k], n, 0, {}, 0, nullptr, nullptr});
            g = &groups.back();
        }
        g->slots[g->count] = k;  // the table's index in own, for now
        g->count = g->count + 1;
    }
    for (OwnGroup& g : groups) {
        if (g.count == 1) {
            const double* const f[1] = {own->ln[g.slots[0]].data()};
            g.one = std::make_unique<DivdifSet<1>>(f, g.t9);
        } else {
            const double* f[12];
            for (int t = 0; t < 12; ++t) f[t] = own->ln[g.slots[t < g.count ? t : 0]].data();
            const double* const (&ff)[12] = f;
            g.many = std::make_unique<DivdifSet<12>>(ff, g.t9);
        }
        for (int t = 0; t < g.count; ++t) g.slots[t] = own->slot[g.slots[t]];
    }
    return groups;
}

void ThermonuclearRates::main_sv(double t9, Gnurate& gnurate) {
    double ln[rate_slot_end];  // ln N_A<sigma v> by slot
    if (builtin_needed_) {
        // The twelve tables share the grid, hence the bracket and the point
        // set of t9 (the bracket search starts at the last one).
        ix_last_ = divdif_bracket_near(t9_tab.data(), n_grid, t9, ix_last_);
        const DivdifStencil s = divdif_stencil(ix_last_, n_grid, interp_order_);
        double v[12];
        tables_.eval(s, t9, v, mon_);
        for (int r = 3; r <= 12; ++r) ln[r] = v[r - 3];
        ln[2] = v[10];
        ln[13] = v[11];
    }
    // Tables on grids of their own: the same interpolation on their grid.
    for (OwnGroup& g : own_groups_) {
        g.ix = divdif_bracket_near(g.t9, g.n, t9, g.ix);
        const DivdifStencil s = divdif_stencil(g.ix, g.n, interp_order_);
        if (g.one) {
            double v[1];
            g.one->eval(s, t9, v, mon_);
            ln[g.slots[0]] = v[0];
        } else {
            double v[12];
            g.many->eval(s, t9, v, mon_);
            for (int t = 0; t < g.count; ++t) ln[g.slots[t]] = v[t];
        }
    }
    if (four_lanes_) {
        rates_of_logs_avx2(ln, t9, rate_factor_, gnurate.rate_fwd, gnurate.rate_rev);
    } else {
        rates_of_logs<false>(ln, t9, rate_factor_, gnurate.rate_fwd, gnurate.rate_rev);
    }
}

// Fills all of gnurate at t9 and rho_b. Above T9 = 10 the nuclei are not
// bound against the photon bath and only the weak slot is set, the others
// are 0; below, main_sv and the effective rates write every entry of slots
// 2..13.
void nucl_rates(double t9, double rho_b, const WeakRates& weak, ThermonuclearRates& thermonuclear, Gnurate& gnurate) {
    Gnurate& g = gnurate;
    g.rate_rev(1) = weak.np;
    g.rate_fwd(1) = weak.pn;
    g.rate_fwd_eff(1) = g.rate_fwd(1);
    g.rate_rev_eff(1) = g.rate_rev(1);
    if (t9 > 10.0) {
        for (int r = 2; r <= n_slots; ++r) {
            g.rate_fwd(r) = 0.0;
            g.rate_rev(r) = 0.0;
            g.rate_fwd_eff(r) = 0.0;
            g.rate_rev_eff(r) = 0.0;
        }
        return;
    }

    thermonuclear.main_sv(t9, g);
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
