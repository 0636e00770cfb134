// What both programs share: the console lines of their own, one run of the
// pipeline, and the results line with the results table bbn_heli.dat.
#pragma once
#include "network/nuclides.hpp"

namespace bbn {

// Banner and empty line, then the default parameters.
void start_programme();

// " N_nu = 3.00 Tau_n = 879.5" and an empty line.
void write_neutrino_line();

// The closing line of a normal end; flushes every output.
void normal_end();

// One run: plasma table, history, weak rates, initial abundances and the
// network run. Returns the processor time of the network run (s).
double do_run(Abund& y);

// Results line (and, with write_heli, the same line in bbn_heli.dat); the
// header is printed on the first call of the process.
void save_heli(const Abund& y, double p1, double p2, double p3);

}  // namespace bbn
