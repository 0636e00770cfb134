// Tables of the standard-model thermal history, generated from data/thermal/
// by tools/gen_thermal_tables.py (plasma_tables.cpp), and their lookup.
//
// Every table is a function of u = ln(T / MeV) on a uniform grid, read by a
// Catmull-Rom cubic: the Hermite cubic of the two neighbouring nodes with
// slopes from centred differences (a linear continuation of the end nodes
// gives the outer slopes). It is continuous with its first derivative, so an
// adaptive integrator crossing the nodes sees no kinks.
#pragma once

namespace bbn::plasma_tables {

// The plasma grid: T from 0.005 MeV to 40 MeV, 1001 nodes (ascending).
inline constexpr int n_plasma = 1001;
inline constexpr double plasma_t_lo = 0.005;  // MeV
inline constexpr double plasma_t_hi = 40.0;   // MeV

// The QED correction to the pressure of the e+- gamma plasma (the e^2 and
// e^3 terms summed) and the ideal electron-positron gas, dimensionless.
extern const double qed_p[n_plasma];    // P_int / T^4
extern const double qed_dp[n_plasma];   // (dP_int/dT) / T^3
extern const double qed_d2p[n_plasma];  // (d2P_int/dT2) / T^2
extern const double e_rho[n_plasma];    // rho_e / T^4 (electrons and positrons, two spin states each)
extern const double e_p[n_plasma];      // p_e / T^4
extern const double e_drho[n_plasma];   // (drho_e/dT) / T^3

// The rate grid: log10(T / MeV) from -2 to 1 in steps of 0.01, 301 nodes.
inline constexpr int n_rate = 301;
inline constexpr double rate_log10_lo = -2.0;
inline constexpr double rate_log10_step = 0.01;

// Electron-mass suppression of the neutrino-electron energy-transfer rates,
// against massless electrons: annihilation and scattering terms, for
// electron neutrinos and for mu (tau) neutrinos.
extern const double nue_ann[n_rate];
extern const double nue_scatt[n_rate];
extern const double numu_ann[n_rate];
extern const double numu_scatt[n_rate];

// Weights of the cubic at a point: the four nodes i-1 .. i+2 (i-1 and i+2
// clamped to the grid, with their linear continuation) in lookup().
struct Cubic {
    int i;       // lower node of the interval
    double w;    // position in the interval, 0 .. 1
    double h00;  // weight of node i
    double h10;  // weight of the slope at node i (in grid steps)
    double h01;  // weight of node i + 1
    double h11;  // weight of the slope at node i + 1
};

// The interval and weights of s (in grid steps from node 0) on an n-node grid;
// s outside [0, n - 1] uses the end interval's cubic.
inline Cubic cubic_at(double s, int n) {
    int i = static_cast<int>(s);
    if (s < 0.0) i = 0;
    if (i > n - 2) i = n - 2;
    const double w = s - static_cast<double>(i);
    const double w2 = w * w;
    const double w3 = w2 * w;
    return Cubic{i, w, 2.0 * w3 - 3.0 * w2 + 1.0, w3 - 2.0 * w2 + w, -2.0 * w3 + 3.0 * w2, w3 - w2};
}

// The value of table f (n nodes) with the weights c.
inline double lookup(const double* f, int n, const Cubic& c) {
    const int i = c.i;
    const double f0 = f[i];
    const double f1 = f[i + 1];
    const double fm = i > 0 ? f[i - 1] : 2.0 * f0 - f1;
    const double fp = i + 2 < n ? f[i + 2] : 2.0 * f1 - f0;
    const double m0 = 0.5 * (f1 - fm);
    const double m1 = 0.5 * (fp - f0);
    return c.h00 * f0 + c.h10 * m0 + c.h01 * f1 + c.h11 * m1;
}

}  // namespace bbn::plasma_tables
