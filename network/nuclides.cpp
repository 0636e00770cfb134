// Nuclide labels and mass numbers, the equilibrium start of the abundance
// vector and the baryon-number residual.
#include "network/nuclides.hpp"

#include <cmath>

#include "crmath/crmath.hpp"
#include "params/params.hpp"
#include "thermo/cosmic_history.hpp"

namespace bbn {

const char g_ch_isot[n_nuc + 1][4] = {"", "  n", "  p", "  D", "  T", "3He", "4He", "7Li", "7Be"};
const std::int32_t g_ia_isot[n_nuc + 1] = {0, 1, 1, 2, 3, 3, 4, 7, 7};

// Neutrons and protons in weak equilibrium at the hot end of the history,
// n/p = exp(-Q / kT); every compound nucleus starts at zero. Reads
// hist_temp(1) of gprotd; writes all of y.
void set_bbn_y(Abund& y, const Gprotd& gprotd) {
    for (int k = 1; k <= n_nuc; ++k) y(k) = 0.0;
    const double temp = gprotd.hist_temp(1);
    y(1) = 1.0 / (cr::exp(phys::q_over_k / temp) + 1.0);
    y(2) = 1.0 - y(1);
}

// 1 - sum A_k y(k). The subtraction runs in nuclide order, which fixes the
// last bits that the conservation test of the network run sees.
void bconserv(const Abund& y, double& residual) {
    residual = 1.0;
    for (int k = 1; k <= n_nuc; ++k) residual = residual - static_cast<double>(g_ia_isot[k]) * y(k);
}

}  // namespace bbn
