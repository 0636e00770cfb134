#include "thermo/set_thermo.hpp"

#include <cmath>
#include <cstddef>

#include "crmath/crmath.hpp"
#include "numlib/chebqu.hpp"
#include "params/params.hpp"
#include "platform/errors.hpp"
#include "platform/thread_pool.hpp"

namespace bbn {

namespace {

// Beyond E = 174 the Fermi-Dirac factor is below exp(-174) and the
// exponential is skipped; a NaN energy also gives 0.
constexpr double e_cut = 174.0;

constexpr double t_cool = 3e8;   // cool end of the grid, K
constexpr double t_hot = 1e12;   // hot end of the grid, K
constexpr double x_max = 20.0;   // upper limit in x = pc/kT
constexpr double eps_int = 0.001;

constexpr double s_norm = 0.2309846007303976;   // 45 / (2 pi^4)
constexpr double e_norm = 0.30797946764053014;  // 30 / pi^4
constexpr double four_11 = 0.36363636363636365;  // 4/11
constexpr double fourth_pow_4_11 = 0.25955122018313026;  // (4/11)^(4/3)

}  // namespace

double d_s_int(const Cbbnwk& w, double x) {
    const double z = w.z_e;
    const double e = std::sqrt(x * x + z * z);
    if (e < e_cut) return x * x * (x * x / e / 3.0 + e) / (cr::exp(e) + 1.0);
    return 0.0;
}

double d_e_int(const Cbbnwk& w, double x) {
    const double z = w.z_e;
    const double e = std::sqrt(x * x + z * z);
    if (e < e_cut) return e * (x * x) / (cr::exp(e) + 1.0);
    return 0.0;
}

double d_sig_int(const Cbbnwk& w, double x) {
    const double z = w.z_e;
    const double e = std::sqrt(x * x + z * z);
    if (e < e_cut) return x * x * (e - x * x / e) / (cr::exp(e) + 1.0);
    return 0.0;
}

// The three integrands at one x, sharing the energy, the Fermi-Dirac
// denominator and x^2 / E: out[0] = d_s_int(x), out[1] = d_e_int(x),
// out[2] = d_sig_int(x), bit for bit (each formed by the same operations).
void pair_integrands(const Cbbnwk& w, double x, double* out) {
    const double z = w.z_e;
    const double e = std::sqrt(x * x + z * z);
    if (!(e < e_cut)) {
        out[0] = 0.0;
        out[1] = 0.0;
        out[2] = 0.0;
        return;
    }
    const double den = cr::exp(e) + 1.0;
    const double xx = x * x;
    const double xxe = xx / e;
    out[0] = xx * (xxe / 3.0 + e) / den;
    out[1] = e * xx / den;
    out[2] = xx * (e - xxe) / den;
}

double ew_low_limit(double n_nu) {
    return (2.0 * n_nu * 7.0 / 8.0 * fourth_pow_4_11 + 2.0) / 2.0;
}

double ew_high_limit(double n_nu) {
    return (2.0 * n_nu * 7.0 / 8.0 + 5.5) / 2.0;
}

void check_thermo_table(const Cwredtab& cwredtab, double n_nu) {
    // The threshold is a single-precision constant. A NaN passes: the
    // comparison below is false for it.
    const double thr = static_cast<double>(0.001f);
    const double sw_low = 1.0;
    const double sw_high = 2.75;
    const Cwredtab& t = cwredtab;
    if (std::fabs(t.tab_ew(1) / ew_low_limit(n_nu) - 1.0) > thr) throw StopError("XXXx");
    if (std::fabs(t.tab_ew(n_thermo_rows) / ew_high_limit(n_nu) - 1.0) > thr) throw StopError("XXXX");
    if (std::fabs(t.tab_sw(1) / sw_low - 1.0) > thr) throw StopError("XXXX");
    if (std::fabs(t.tab_sw(n_thermo_rows) / sw_high - 1.0) > thr) throw StopError("XXXX");
    if (std::fabs(t.tab_sig(1)) > thr) throw StopError("XXXX");
    if (std::fabs(t.tab_sig(n_thermo_rows)) > thr) throw StopError("XXXX");
}

namespace {

constexpr int rows_per_task = 50;  // plasma-table rows handed to one thread at a time

// Row i of the table for n_nu; cbbnwk is the work record of the row.
void plasma_row(double n_nu, int i, double ln_cool, double d, Cwredtab& cwredtab, Cbbnwk& cbbnwk) {
    const double temp = cr::exp(ln_cool + static_cast<double>(i - 1) * d);
    cbbnwk.z_e = phys::m_e / (phys::k_boltz * temp);

    // The integrals of d_s_int, d_e_int and d_sig_int on shared nodes,
    // each stopping at its own level as three chebqu calls would.
    double integral[3];
    double integral_eps[3];
    chebqu_multi<3>(0.0, x_max, eps_int, integral, integral_eps,
                    [&cbbnwk](double x, const bool*, double* out) { pair_integrands(cbbnwk, x, out); });
    const double i_s = integral[0];
    const double sw = s_norm * i_s + 1.0;

    // Decoupled neutrinos keep their entropy: (T_nu/T)^3 = (4/11) sw,
    // so c = (T_nu/T)^4.
    const double i_e = integral[1];
    const double c = cr::pow(four_11 * sw, 1.3333333333333333);
    const double ew = e_norm * i_e + (1.0 + c * n_nu * 0.875);

    const double i_sig = integral[2];

    // Entropy conservation: the scale factor relative to today is
    // sw^(-1/3) T0 / T.
    const double rar0 = cr::pow(sw, -0.3333333333333333) * (phys::t0_cmb / temp);
    const double z = 1.0 / rar0 - 1.0;

    cwredtab.tab_temp(i) = temp;
    cwredtab.tab_lnz(i) = cr::log(z + 1.0);
    cwredtab.tab_ew(i) = ew;
    cwredtab.tab_sw(i) = sw;
    cwredtab.tab_sig(i) = i_sig;
}

}  // namespace

// Reads n_nu alone: a caller may keep the table for the same n_nu (bit for
// bit), since a second call would write the same doubles again. Each row
// depends on its own temperature alone, so that rows shared among threads
// give the same doubles as rows in order.
void set_thermo(const GNeutrinos& g_neutrinos, Cwredtab& cwredtab, Cbbnwk& cbbnwk, ThreadPool* pool) {
    const double n_nu = g_neutrinos.n_nu;
    const double ln_cool = cr::log(t_cool);
    const double d = (cr::log(t_hot) - ln_cool) / static_cast<double>(n_thermo_rows - 1);
    if (pool != nullptr && pool->size() > 1) {
        constexpr int n_tasks = (n_thermo_rows + rows_per_task - 1) / rows_per_task;
        pool->for_each(n_tasks, [&](std::size_t k) {
            Cbbnwk w{};
            const int first = static_cast<int>(k) * rows_per_task + 1;
            const int last = first + rows_per_task - 1 < n_thermo_rows ? first + rows_per_task - 1 : n_thermo_rows;
            for (int i = first; i <= last; ++i) plasma_row(n_nu, i, ln_cool, d, cwredtab, w);
        });
        // The work record as the last row leaves it (the same expression on
        // the same temperature).
        cbbnwk.z_e = phys::m_e / (phys::k_boltz * cwredtab.tab_temp(n_thermo_rows));
    } else {
        for (int i = 1; i <= n_thermo_rows; ++i) plasma_row(n_nu, i, ln_cool, d, cwredtab, cbbnwk);
    }
    cwredtab.tab_lnz_hot = cwredtab.tab_lnz(n_thermo_rows);
    cwredtab.tab_lnz_cool = cwredtab.tab_lnz(1);
    check_thermo_table(cwredtab, n_nu);
}

}  // namespace bbn
