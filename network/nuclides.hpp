// The eight nuclides of the network, their labels and mass numbers, the
// abundance vector and baryon-number bookkeeping.
#pragma once
#include <cstdint>

#include "platform/array.hpp"
#include "thermo/cosmic_history.hpp"

namespace bbn {

inline constexpr int n_nuc = 8;

// Number abundances per baryon, in the order n, p, D, T, 3He, 4He, 7Li, 7Be.
using Abund = Vec<double, n_nuc>;

// Labels, right-aligned in three characters, and mass numbers.
extern const char g_ch_isot[n_nuc + 1][4];        // index 1..8 (0 unused)
extern const std::int32_t g_ia_isot[n_nuc + 1];  // index 1..8 (0 unused)

// Neutron-proton equilibrium at the first history temperature,
// hist_temp(1) of gprotd.
void set_bbn_y(Abund& y, const Gprotd& gprotd);

// residual = 1 - sum A_k y(k), accumulated in index order.
void bconserv(const Abund& y, double& residual);

}  // namespace bbn
