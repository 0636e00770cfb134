#include "weak/weak_functions.hpp"

#include <string>

#include "platform/fortran_format.hpp"
#include "platform/errors.hpp"
#include "weak/weak_kernels.hpp"

namespace bbn {

namespace wk = weak_kernels;

double exq(double x) { return wk::exq(x); }

double rd(double x) { return wk::rd(x); }

double rcza(double e, double y) { return wk::rcza_y(wk::sirlin_e(e, wk::beta_of(e)), y); }

double fermi_f(double e) { return wk::fermi_of_beta(wk::beta_of(e)); }

// The comparison is written so that a NaN argument takes the "1" branch.
double fermi_fp(double x) { return x > 0.0 ? fermi_f(x) : 1.0; }

double fermi_fm(double x) { return x <= 0.0 ? fermi_f(-x) : 1.0; }

double ge_fd(const WkPen& w, double x) { return wk::occ(wk::exq(x / w.kt_mev)); }

double gnu_fd(const WkPen& w, double x) { return wk::occ(wk::exq(x / w.kt_nu_mev)); }

// Reads both temperatures and Q of w.
double chi_p(const WkPen& w, double x) {
    const double d = x - w.q_mev;
    return d * d * gnu_fd(w, d) * ge_fd(w, -x);
}

double chi_m(const WkPen& w, double x) {
    const double d = x + w.q_mev;
    return d * d * gnu_fd(w, d) * ge_fd(w, -x);
}

// Reads w (q_mev always; both temperatures in the thermal modes). The
// electron factor and the twelve neutrino derivatives of a thermal call all
// share one y, so each is computed once: a repeated evaluation would give the
// same doubles. An unknown mode ends the run.
double chi_fm(const WkPen& w, double x, const char* mode) {
    const double q = w.q_mev;
    const char c = mode[0];
    if (c != '+' && c != '-' && c != '0') throw StopError("in chi_FM");
    const double y = c == '+' ? x - q : (c == '-' ? x + q : q - x);
    const wk::ChiCoef& k = c == '-' ? wk::chi_neg : wk::chi_pos;
    const double p2 = wk::momentum2(x);
    if (c == '0') return wk::chi_fm_zero(x, y, k, wk::nucleon_mass(k, q), p2);
    const double t_nu = w.kt_nu_mev;
    const double ge = ge_fd(w, -x);
    const wk::GSet<double> g = wk::gset_general(y, t_nu, wk::exq(y / t_nu));
    const wk::ChiArgs<double> args = wk::chi_args(k, q, w.kt_mev);
    return wk::chi_fm_thermal(x, y, args, ge, g, p2, p2 / (args.m3 * x), args.t * p2 / (args.m3 * x));
}

}  // namespace bbn
