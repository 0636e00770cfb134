// The network run: from the first to the last time of the history table,
// rates at the end of every attempted step, a Gear step, and after each
// accepted step the clock, the optional evolution log and the baryon check.
#include "network/bb_nucleo_gear.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "gear/gearstep.hpp"
#include "network/background.hpp"
#include "network/nucl_rates.hpp"
#include "params/params.hpp"
#include "platform/fortran_format.hpp"
#include "platform/io.hpp"
#include "thermo/cosmic_history.hpp"

namespace bbn {

NetworkObserver network_observer{nullptr, nullptr};

namespace {

constexpr double baryon_tolerance = 1e-10;

// Evolution files, connected once per process and kept for every later run.
io::TextFile mfrac00;
io::TextFile mfrac01;

// Mass fraction A_k y(k).
double mass_fraction(const Abund& y, int k) { return static_cast<double>(g_ia_isot[k]) * y(k); }

void write_mfrac(double time, const Abund& y) {
    double temp = 0.0;
    double rho_b = 0.0;
    double tnu = 0.0;
    double zred = 0.0;
    rhotnuz(temp, rho_b, tnu, zred, time);

    std::string line;
    fmt::put_d(line, time, 11, 4);
    fmt::put_d(line, temp, 11, 4);
    fmt::put_d(line, tnu, 11, 4);
    fmt::put_d(line, zred, 11, 4);
    for (int k = 1; k <= 3; ++k) fmt::put_d(line, mass_fraction(y, k), 11, 4);
    io::write_line(mfrac00, line);

    line.clear();
    for (int k = 4; k <= n_nuc; ++k) fmt::put_d(line, mass_fraction(y, k), 12, 4);
    io::write_line(mfrac01, line);
}

}  // namespace

// Reads gprotd and g_control; writes gnurate (through nucl_rates), the Gear
// records and, if asked, the evolution files. Ends at the first accepted
// step that reaches the last time of the history, or stops the process with
// "Baryon" when baryon number drifts by more than 1e-10.
void bb_nucleo_gear(Abund& y) {
    static bool first_call = true;
    if (first_call) {
        first_call = false;
        if (g_control.write_mfrac != 0) {
            io::connect(mfrac00, "mfrac00.dat");
            io::connect(mfrac01, "mfrac01.dat");
        }
    }

    double d_time = 1e-6;                 // step just taken, s
    double a_time = d_time;               // step to attempt next, s
    const std::int32_t moprint = 10;      // log every moprint accepted steps
    double time = gprotd.hist_time(1);    // time reached, s
    const double time_f = gprotd.hist_time(n_rows);
    std::int32_t stepcount = 1;           // 1 + accepted steps
    std::int32_t stepstatus = step_accepted;
    double rho_b = 0.0;
    double t9 = 0.0;
    double deltab = 0.0;

    init_gear(y, a_time);

    for (;;) {
        // The rates belong to the end of the step about to be attempted and
        // are evaluated again for every retry.
        rhob_t9(rho_b, t9, time + a_time);
        nucl_rates(t9, rho_b);
        gearstep(y, a_time, d_time, time, stepstatus);
        if (stepstatus == step_rejected) continue;

        stepcount = stepcount + 1;
        time = time + d_time;
        if (g_control.write_mfrac != 0 && (stepcount - 1) % moprint == 0) write_mfrac(time, y);

        bconserv(y, deltab);
        if (std::fabs(deltab) > baryon_tolerance) {
            std::string line = " Baryon number ";
            fmt::put_e(line, deltab, 10, 2);
            fmt::put_e(line, time, 10, 2);
            fmt::put_e(line, t9, 10, 2);
            io::console_line(line);
            io::stop("Baryon");
        }
        if (network_observer.on_step != nullptr) network_observer.on_step(network_observer.ctx, time, y);
        if (!(time < time_f)) return;
    }
}

}  // namespace bbn
