/*
 * Shared frame of two fixed-format programs: program_main creates the console, thread pool,
 * session and files, and lends the last two to a body. That body fills the parameters through
 * start_programme, runs the network with the outputs chosen by network_output, stores results with
 * save_heli and closes with normal_end. Files connect only when a write flag of the parameters is
 * set, so the flags come after start_programme, which resets them, and before the first run or
 * save.
 */
#include "run/app/run_sequence.hpp"

#include <string>

#include <cstdio>

#include "params/params.hpp"
#include "platform/errors.hpp"
#include "platform/fortran_format.hpp"
#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "weak/builtin_weak.hpp"

namespace bbn {

// The pointers returned refer to members of this object, so it must outlive the run that writes
// through them; with write_mfrac zero all stay null.
NetworkOutput ProgramFiles::network_output(const RunParams& p) {
    NetworkOutput out{nullptr, nullptr, nullptr};
    if (p.g_control.write_mfrac != 0) {
        if (!mfrac00.connected()) mfrac00.connect("mfrac00.dat");
        if (!mfrac01.connected()) mfrac01.connect("mfrac01.dat");
        out.mfrac00 = &mfrac00;
        out.mfrac01 = &mfrac01;
    }
    return out;
}

void ProgramFiles::finish() {
    mfrac00.flush();
    mfrac01.flush();
    heli_file.flush();
}

void start_programme(io::Console& console, RunParams& p) {
    io::console_free(console, "Physical constants 14/06/18 phyconst ");
    io::console_free(console, "");
    initialize_bbn(p);
}

void write_neutrino_line(io::Console& console, const RunParams& p) {
    std::string line;
    fmt::put_text(line, " N_nu = ");
    fmt::put_f(line, p.g_neutrinos.n_nu, 4, 2);
    fmt::put_text(line, " Tau_n = ");
    fmt::put_f(line, p.g_param.tau_n, 5, 1);
    console.line(line);
    console.line("");
}

void normal_end(Session& s, ProgramFiles& files) {
    io::console_free(s.console(), " Normal end in TALVEN version 27/03/2019  ");
    files.finish();
}

std::string results_header() {
    std::string head;
    // The blanks put each title inside its field of results_line: Yp ends at column 42 in field 37
    // to 45, 7Li/H at 75 in 68 to 78. A width changed there needs a change here.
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

void save_heli(Session& s, ProgramFiles& files, const RunParams& p, const Abund& y, double p1, double p2, double p3) {
    // Only the first call connects the table, so write_heli must be set by then; the header goes
    // to the console alone.
    if (!files.results_header_printed) {
        files.results_header_printed = true;
        s.console().line(results_header());
        if (p.g_control.write_heli != 0 && !files.heli_file.connected()) files.heli_file.connect("bbn_heli.dat");
    }
    const std::string line = results_line(p1, p2, p3, ratios_of(y));
    s.console().line(line);
    if (p.g_control.write_heli != 0) files.heli_file.write_line(line);
}

namespace {

int io_failure(const IoError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::fflush(stderr);
    return 2;
}

}  // namespace

int program_main(const std::function<void(Session&, ProgramFiles&)>& body) {
    io::StreamConsole console(stdout, "standard output");
    // The programs' history is the default one: when its weak-rate
    // integrals come with the library no loop is left for other threads.
    ThreadPool pool(builtin_weak_history(default_run_params()) ? 1 : 0);
    Session session(console, &pool);
    ProgramFiles files;
    try {
        // Two levels, because the stop handler below writes too: an IoError thrown there reaches
        // the outer catch and gives status 2 instead of 1.
        try {
            body(session, files);
            io::flush_stdout();
            return 0;
        } catch (const StopError& e) {
            for (const std::string& line : e.lines()) console.line(line);
            // Flushed before the STOP text, so rows written by earlier runs are kept.
            files.finish();
            io::flush_stdout();
            std::fprintf(stderr, "STOP %s\n", e.text().c_str());
            std::fflush(stderr);
            return 1;
        }
    } catch (const IoError& e) {
        return io_failure(e);
    }
}

}  // namespace bbn
