// How a piece of work of the library ended: one run, a point of a list, or a
// batch of runs (sensitivities, a Monte Carlo, a CMB table). Every front end
// maps this one record to its own convention: bbn to its status column and
// exit status, the C interface to talven_status, the Python package to
// StopError and status arrays.
#pragma once
#include <cstdint>
#include <string>

namespace bbn {

struct Outcome {
    bool stopped = false;          // a stop inside a stage ended a run: its results are NaN (a batch: none)
    std::string stop_text;         // the stage's text ("Baryon", ...), empty unless stopped
    std::string stopped_run;       // a batch: the run that stopped, in words ("monte carlo: draw 3 (tau_n = 879.5)");
                                   // empty for one point
    std::int32_t give_ups = 0;     // steps on which the integrator gave up and went on, over every run (0 when stopped)
    std::string warning;           // what the results hide ("D/H below 0 reported as 0"), empty when nothing

    // "ok"; "gave_up" (results present but not to be trusted); "warning:
    // <warning>" (results present, one of them set as the warning says;
    // "gave_up; warning: ..." with give-ups); or "STOP <text>" (no
    // results): bbn's status column.
    std::string status() const {
        if (stopped) return "STOP " + stop_text;
        if (!warning.empty()) return (give_ups > 0 ? "gave_up; warning: " : "warning: ") + warning;
        return give_ups > 0 ? "gave_up" : "ok";
    }

    // The one line that reports a stop: "<stopped_run>: STOP <text>", or
    // "STOP <text>" for one point; empty unless stopped.
    std::string stop_line() const {
        if (!stopped) return "";
        return stopped_run.empty() ? "STOP " + stop_text : stopped_run + ": STOP " + stop_text;
    }
};

}  // namespace bbn
