// Thermodynamic table of the photon, electron-positron and neutrino plasma
// against photon temperature, 1000 rows from 3e8 K to 1e12 K.
#pragma once
#include "params/params.hpp"
#include "platform/array.hpp"
#include "platform/thread_pool.hpp"

namespace bbn {

inline constexpr int n_thermo_rows = 1000;

struct Cwredtab {
    Vec<double, n_thermo_rows> tab_temp;  // photon temperature of row i, ascending, K
    Vec<double, n_thermo_rows> tab_lnz;   // ln(1+z) at that temperature, ascending
    Vec<double, n_thermo_rows> tab_ew;    // total / photon energy density
    Vec<double, n_thermo_rows> tab_sw;    // (photon + pair) / photon entropy, 1 .. 11/4
    Vec<double, n_thermo_rows> tab_sig;   // pair integral of (energy density - 3 pressure)
    double tab_lnz_hot;                   // ln(1+z) at the hot end (row 1000)
    double tab_lnz_cool;                  // ln(1+z) at the cool end (row 1)
};

struct Cbbnwk {
    double z_e;  // m_e c^2 / kT of the row being computed
};

// Pair integrands in x = pc/kT at the row of w (its z_e).
double d_s_int(const Cbbnwk& w, double x);
double d_e_int(const Cbbnwk& w, double x);
double d_sig_int(const Cbbnwk& w, double x);

// All three at x: out[0..2] = d_s_int(w, x), d_e_int(w, x), d_sig_int(w, x),
// bit for bit.
void pair_integrands(const Cbbnwk& w, double x, double* out);

// Energy-density ratios of the cool (pairs annihilated) and hot (pairs fully
// relativistic) limits for n_nu neutrino species.
double ew_low_limit(double n_nu);
double ew_high_limit(double n_nu);

// Runs the six consistency checks on the table for n_nu species; a failed
// check throws StopError "XXXx" or "XXXX".
void check_thermo_table(const Cwredtab& cwredtab, double n_nu);

// Fills cwredtab from n_nu of g_neutrinos and checks it; cbbnwk is the work
// record of the row being computed (it holds the last row on return).
// With a pool the rows are shared among its threads, with the same doubles
// for any thread count. Throws StopError when a check fails.
void set_thermo(const GNeutrinos& g_neutrinos, Cwredtab& cwredtab, Cbbnwk& cbbnwk, ThreadPool* pool = nullptr);

}  // namespace bbn
