// The nuclide network as a system for the integrator: the history it runs
// through, the two rate lookups with their brackets, the rate record, and
// the right-hand side and iteration matrix built on them.
#pragma once
#include <cstdint>

#include "network/background.hpp"
#include "network/equations.hpp"
#include "network/nucl_rates.hpp"
#include "network/nuclides.hpp"
#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/io.hpp"
#include "weak/pen_rad.hpp"

namespace bbn {

class NetworkSystem {
public:
    static constexpr int size = n_nuc;

    // gprotd, cpenltab and logs are read; gnurate is the rate record the
    // system fills. sources_printed is the flag of the rate-source lines,
    // which are printed on the console at the first thermonuclear lookup
    // while it is false (then it is set).
    // rate_factor: factors on the forward thermonuclear rates by slot
    // (entries 2..13), or null for the tabulated rates. own: the tables on
    // grids of their own (or null); tags: the source tags by slot for the
    // rate-source lines (or null for the built-in tables').
    NetworkSystem(const Gprotd& gprotd, const Cpenltab& cpenltab, const RateLogs& logs, const GControl& g_control,
                  Gnurate& gnurate, io::Console& console, ErrorMonitor& mon, bool& sources_printed,
                  const double* rate_factor = nullptr, const OwnGridLogs* own = nullptr,
                  const char (*tags)[6] = nullptr)
        : background(gprotd, console), weak_(cpenltab, g_control.interp_order, mon),
          thermonuclear_(logs, g_control.interp_order, mon, rate_factor, own), gnurate_(gnurate), console_(console),
          sources_printed_(sources_printed), tags_(tags) {}

    // The rates at the end of the step about to be attempted, at time (s):
    // baryon density and T9 from the history, then all of gnurate. t9() and
    // rho_b() give the conditions found.
    void prepare(double time) {
        background.rhob_t9(rho_b_, t9_, time);
        const WeakRates weak = weak_.pen_sv(t9_);
        if (!sources_printed_ && !(t9_ > 10.0)) {
            print_rate_sources(console_, tags_);
            sources_printed_ = true;
        }
        nucl_rates(t9_, rho_b_, weak, thermonuclear_, gnurate_);
    }

    // f = h dY/dt at y with the prepared rates.
    void rhs(const Abund& y, Abund& f, double h) { bbn::rhs(gnurate_, y, f, h); }

    // m = I - gamma J(y) with the prepared rates.
    void iteration_matrix(double gamma, const Abund& y, Mat<n_nuc, n_nuc>& m) { makejac(gnurate_, gamma, y, m); }

    double t9() const { return t9_; }
    double rho_b() const { return rho_b_; }
    io::Console& console() { return console_; }
    const Gnurate& rates() const { return gnurate_; }

    Background background;  // the history lookups (also for the evolution log)

private:
    WeakLookup weak_;
    ThermonuclearRates thermonuclear_;
    Gnurate& gnurate_;
    io::Console& console_;
    bool& sources_printed_;
    const char (*tags_)[6];  // source tags by slot, or null
    double t9_ = 0.0;     // T9 of the last prepare
    double rho_b_ = 0.0;  // baryon density of the last prepare, g cm^-3
};

}  // namespace bbn
