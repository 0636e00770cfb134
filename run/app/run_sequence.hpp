// What both programs share: the console lines of their own, the results
// line with the results table bbn_heli.dat, and the main that turns the
// library's errors into the programs' stop text and exit status.
#pragma once
#include <functional>
#include <string>

#include "network/nuclides.hpp"
#include "params/params.hpp"
#include "platform/io.hpp"
#include "run/pipeline/ratios.hpp"
#include "run/pipeline/session.hpp"

namespace bbn {

// Banner and empty line on the console; p receives the default parameters.
void start_programme(io::Console& console, RunParams& p);

// " N_nu = 3.00 Tau_n = 879.5" and an empty line.
void write_neutrino_line(io::Console& console, const RunParams& p);

// The closing line of a normal end; flushes the session's files.
void normal_end(Session& s);

// The results header and a results line: three chosen values in 1p,e12.4,
// then Yp in f9.5 and the three ratios in 1p,e11.4.
std::string results_header();
std::string results_line(double p1, double p2, double p3, const Ratios& r);

// Results line on the console (and, with write_heli of p, the same line in
// bbn_heli.dat, connected on the session's first call); the header is
// printed on the session's first call.
void save_heli(Session& s, const RunParams& p, const Abund& y, double p1, double p2, double p3);

// The main of a program: runs body with a session whose console is
// standard output and whose pool has the machine's cores, and turns the
// outcome into the exit status. A stop prints the lines it carries on the
// console, flushes every output, then "STOP <text>" on standard error:
// status 1. An I/O failure prints its message on standard error: status 2.
// A normal end flushes standard output: status 0.
int program_main(const std::function<void(Session&)>& body);

}  // namespace bbn
