/*
 * Frames a nucleosynthesis run: opening and closing console output, the calculation itself, and a
 * table row made from its abundances. start_programme sets the global parameters that later steps
 * read, do_run leaves its outcome in the caller's Abund, and save_heli turns that into ratios and
 * one text line for console and file.
 */
#include "run/run_sequence.hpp"

#include <string>

#include "network/bb_nucleo_gear.hpp"
#include "params/params.hpp"
#include "platform/fortran_format.hpp"
#include "platform/io.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"
#include "weak/pen_rad.hpp"

namespace bbn {

void start_programme() {
    io::console_free("Physical constants 14/06/18 phyconst ");
    io::console_free("");
    initialize_bbn();
}

void write_neutrino_line() {
    std::string line;
    fmt::put_text(line, " N_nu = ");
    fmt::put_f(line, g_neutrinos.n_nu, 4, 2);
    fmt::put_text(line, " Tau_n = ");
    fmt::put_f(line, g_param.tau_n, 5, 1);
    io::console_line(line);
    io::console_line("");
}

void normal_end() {
    io::console_free(" Normal end in TALVEN version 27/03/2019  ");
    io::finish();
}

// Only y and the elapsed time come back to the caller; the first three steps take no arguments and
// hand nothing over here, so they work through shared state.
double do_run(Abund& y) {
    set_thermo();
    cosmic_history();
    pen_rad();
    set_bbn_y(y);
    const float t0 = io::cpu_time();
    bb_nucleo_gear(y);
    const float t1 = io::cpu_time();
    // Subtracted in single precision before widening, so near 1000 s differences below about 6e-5
    // s are lost.
    return static_cast<double>(t1 - t0);
}

Ratios ratios_of(const Abund& y) {
    // Tritium decays to helium-3 and beryllium-7 to lithium-7 long after
    // nucleosynthesis: both are counted with their daughters.
    Ratios r;
    // Abundances are per baryon, so four nucleons per nucleus give the mass fraction: y(6) =
    // 0.0617 yields 0.2468.
    r.yp = 4.0 * y(6);
    r.d_h = y(3) / y(2);
    r.he3_h = (y(4) + y(5)) / y(2);
    r.li7_h = (y(7) + y(8)) / y(2);
    return r;
}

std::string results_header() {
    std::string head;
    // Labels must fall inside the columns of results_line: P1 ends at column 7 of 12, Yp at 42
    // within 37 to 45.
    fmt::put_x(head, 5);
    fmt::put_text(head, "P1");
    fmt::put_x(head, 10);
    fmt::put_text(head, "P2");
    fmt::put_x(head, 10);
    fmt::put_text(head, "P3");
    fmt::put_x(head, 9);
    fmt::put_text(head, "Yp");
    fmt::put_x(head, 6);
    fmt::put_text(head, "D/H");
    fmt::put_x(head, 8);
    fmt::put_text(head, "3He/H");
    fmt::put_x(head, 6);
    fmt::put_text(head, "7Li/H");
    return head;
}

std::string results_line(double p1, double p2, double p3, const Ratios& r) {
    std::string line;
    fmt::put_e(line, p1, 12, 4);
    fmt::put_e(line, p2, 12, 4);
    fmt::put_e(line, p3, 12, 4);
    fmt::put_f(line, r.yp, 9, 5);
    fmt::put_e(line, r.d_h, 11, 4);
    fmt::put_e(line, r.he3_h, 11, 4);
    fmt::put_e(line, r.li7_h, 11, 4);
    return line;
}

void save_heli(const Abund& y, double p1, double p2, double p3) {
    static bool first_call = true;
    static io::TextFile heli_file;
    if (first_call) {
        first_call = false;
        io::console_line(results_header());
        // The file is connected on the first call only, so write_heli must be set before it and
        // stay unchanged. The header goes to the console alone.
        if (g_control.write_heli != 0) io::connect(heli_file, "bbn_heli.dat");
    }
    const std::string line = results_line(p1, p2, p3, ratios_of(y));
    io::console_line(line);
    if (g_control.write_heli != 0) io::write_line(heli_file, line);
}

}  // namespace bbn
