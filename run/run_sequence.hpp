// What both programs share: the console lines of their own, one run of the
// pipeline, and the results line with the results table bbn_heli.dat.
#pragma once
#include <string>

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

// The reported abundances of a run.
struct Ratios {
    double yp;     // helium-4 mass fraction
    double d_h;    // D/H
    double he3_h;  // (3He + T)/H
    double li7_h;  // (7Li + 7Be)/H
};
Ratios ratios_of(const Abund& y);

// The results header and a results line: three chosen values in 1p,e12.4,
// then Yp in f9.5 and the three ratios in 1p,e11.4.
std::string results_header();
std::string results_line(double p1, double p2, double p3, const Ratios& r);

// Results line (and, with write_heli, the same line in bbn_heli.dat); the
// header is printed on the first call of the process.
void save_heli(const Abund& y, double p1, double p2, double p3);

}  // namespace bbn
