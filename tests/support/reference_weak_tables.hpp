// The weak-rate tables computed the plain way: one quadrature per integral
// with the single-value integrands, one row record per row. Reference for
// the fused tabulation (the tests compare the two bit for bit) and for the
// benchmark.
#pragma once
#include "numlib/chebqu.hpp"
#include "params/params.hpp"
#include "thermo/cosmic_history.hpp"
#include "weak/pen_rad.hpp"
#include "weak/weak_functions.hpp"
#include "weak/weak_integrands.hpp"

namespace bbn::reference {

// The free-decay and thermal integrals at every history row of gprotd.
inline void weak_integrals_reference(const Gprotd& gprotd, WeakIntegrals& out) {
    const double m_e5 = 0.03484175496851422;
    const double u0 = 0.999999999 * 1.1881014908861518;
    double epsout = 0.0;
    WkPen w{0.0, 0.0, 1.2933310000000802};
    out.j0 = chebqu(0.0, u0, 1e-8, epsout, 0, [](double p) { return dlambrc0(p); }) / m_e5;
    out.j1 = chebqu(0.0, u0, 1e-8, epsout, 0, [&w](double p) { return dlambrcfm(w, p); }) / m_e5;
    for (int i = 1; i <= n_pen_rows; ++i) {
        const double temp = gprotd.hist_temp(i);
        const double z = 5929889829.150353 / temp;
        w.kt_mev = 8.617343e-11 * temp;
        w.kt_nu_mev = 8.617343e-11 * gprotd.hist_temp_nu(i);
        const double u = 10.0 / z > 20.0 ? 10.0 / z : 20.0;
        out.n0(i) = chebqu(0.0, u, 1e-8, epsout, 0, [&w](double p) { return dgam_np_rc0(w, p); });
        out.p0(i) = chebqu(0.0, u, 1e-8, epsout, 0, [&w](double p) { return dgam_pn_rc0(w, p); });
        out.n1(i) = chebqu(0.0, u, 1e-8, epsout, 0, [&w](double p) { return dgam_np_rcfm(w, p); });
        out.p1(i) = chebqu(0.0, u, 1e-8, epsout, 0, [&w](double p) { return dgam_pn_rcfm(w, p); });
    }
}

// Rates at every history row from the integrals and tau_n.
inline void rates_reference(const WeakIntegrals& in, const GParam& g_param, Cpenrate& out) {
    const double m_e5 = 0.03484175496851422;
    const double k_norm = 1.0 / (g_param.tau_n * (in.j0 + in.j1) * m_e5);
    for (int i = 1; i <= n_pen_rows; ++i) {
        out.pen_rate_np(i) = (in.n1(i) + in.n0(i)) * k_norm;
        out.pen_rate_pn(i) = (in.p1(i) + in.p0(i)) * k_norm;
    }
}

// Rates at every history row from gprotd and tau_n.
inline void pen_rad_reference(const Gprotd& gprotd, const GParam& g_param, Cpenrate& out) {
    WeakIntegrals in{};
    weak_integrals_reference(gprotd, in);
    rates_reference(in, g_param, out);
}

}  // namespace bbn::reference
