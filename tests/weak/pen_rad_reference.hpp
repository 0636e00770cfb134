// The weak-rate tables computed the plain way: one quadrature per integral
// with the single-value integrands. Reference for the fused tabulation (the
// test compares the two bit for bit) and for the benchmark.
#pragma once
#include "numlib/chebqu.hpp"
#include "params/params.hpp"
#include "thermo/cosmic_history.hpp"
#include "weak/pen_rad.hpp"
#include "weak/weak_functions.hpp"
#include "weak/weak_integrands.hpp"

namespace bbn::reference {

// Rates at every history row from gprotd and tau_n; sets wk_pen as pen_rad does.
inline void pen_rad_reference(Cpenrate& out) {
    wk_pen.q_mev = 1.2933310000000802;
    const double m_e5 = 0.03484175496851422;
    const double u0 = 0.999999999 * 1.1881014908861518;
    double epsout = 0.0;
    const double j0 = chebqu(0.0, u0, 1e-8, epsout, 0, dlambrc0) / m_e5;
    const double j1 = chebqu(0.0, u0, 1e-8, epsout, 0, dlambrcfm) / m_e5;
    const double k_norm = 1.0 / (g_param.tau_n * (j0 + j1) * m_e5);
    for (int i = 1; i <= n_pen_rows; ++i) {
        const double temp = gprotd.hist_temp(i);
        const double z = 5929889829.150353 / temp;
        wk_pen.kt_mev = 8.617343e-11 * temp;
        wk_pen.kt_nu_mev = 8.617343e-11 * gprotd.hist_temp_nu(i);
        const double u = 10.0 / z > 20.0 ? 10.0 / z : 20.0;
        const double n0 = chebqu(0.0, u, 1e-8, epsout, 0, dgam_np_rc0);
        const double p0 = chebqu(0.0, u, 1e-8, epsout, 0, dgam_pn_rc0);
        const double n1 = chebqu(0.0, u, 1e-8, epsout, 0, dgam_np_rcfm);
        const double p1 = chebqu(0.0, u, 1e-8, epsout, 0, dgam_pn_rcfm);
        out.pen_rate_np(i) = (n1 + n0) * k_norm;
        out.pen_rate_pn(i) = (p1 + p0) * k_norm;
    }
}

}  // namespace bbn::reference
