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

// The files and the once-only line of the two programs, which live as long
// as the program: the evolution files of single_run, the results table of
// eta_scan, and whether the results header has been printed.
struct ProgramFiles {
    io::TextFile mfrac00;                 // evolution of n, p, D (single_run)
    io::TextFile mfrac01;                 // evolution of the heavier nuclides (single_run)
    io::TextFile heli_file;               // bbn_heli.dat (eta_scan)
    bool results_header_printed = false;  // the results header has been printed

    // Where the network run of p writes: the two evolution files when p
    // asks for them (write_mfrac), connected in the working directory on
    // first use.
    NetworkOutput network_output(const RunParams& p);

    // Flushes the files; throws IoError on failure.
    void finish();
};

// Banner and empty line on the console; p receives the default parameters.
void start_programme(io::Console& console, RunParams& p);

// " N_nu = 3.00 Tau_n = 879.5" and an empty line.
void write_neutrino_line(io::Console& console, const RunParams& p);

// The closing line of a normal end; flushes the program's files.
void normal_end(Session& s, ProgramFiles& files);

// The results header and a results line: three chosen values in 1p,e12.4,
// then Yp in f9.5 and the three ratios in 1p,e11.4.
std::string results_header();
std::string results_line(double p1, double p2, double p3, const Ratios& r);

// Results line on the session's console (and, with write_heli of p, the
// same line in bbn_heli.dat, connected on the first call); the header is
// printed on the first call.
void save_heli(Session& s, ProgramFiles& files, const RunParams& p, const Abund& y, double p1, double p2, double p3);

// The main of a program: runs body with a session whose console is
// standard output and whose pool has the machine's cores, and the
// program's files, and turns the
// outcome into the exit status. A stop prints the lines it carries on the
// console, flushes every output, then "STOP <text>" on standard error:
// status 1. An I/O failure prints its message on standard error: status 2.
// A normal end flushes standard output: status 0.
int program_main(const std::function<void(Session&, ProgramFiles&)>& body);

}  // namespace bbn
