// Reaction rates of the thirteen slots: the weak n <-> p rates and the twelve
// thermonuclear rates interpolated in tables of N_A<sigma v>, with reverse
// rates from detailed balance.
#pragma once
#include "platform/array.hpp"

namespace bbn {

inline constexpr int n_slots = 13;

// Slots: 1 weak, 2 npg, 3 dpg, 4 ddn, 5 ddp, 6 tdn, 7 tag, 8 hnp, 9 hdp,
// 10 hag, 11 lpa, 12 bnp, 13 tpg.
struct Gnurate {
    Vec<double, n_slots> rate_fwd;      // forward rate: N_A<sigma v> (cm^3 mol^-1 s^-1); slot 1 p->n, s^-1
    Vec<double, n_slots> rate_rev;      // reverse rate; slot 1 n->p, s^-1
    Vec<double, n_slots> rate_fwd_eff;  // forward rate as the equations use it, s^-1
    Vec<double, n_slots> rate_rev_eff;  // reverse rate as the equations use it, s^-1
};

extern Gnurate gnurate;

// Fills all of gnurate at t9 (10^9 K) and baryon density rho_b (g cm^-3).
void nucl_rates(double t9, double rho_b);

// Thermonuclear forward and reverse rates, slots 2..13; t9 <= 10.
void main_sv(double t9);

}  // namespace bbn
