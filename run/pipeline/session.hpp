// The objects a caller owns to make runs: the per-run workspace with every
// record of a run, a cache of tables that runs can share, and the session
// that carries what the programs deliberately keep from one run to the next.
//
// Nothing here is global. Two sessions never share mutable state except
// through a TableCache they were both given, which is safe to share between
// threads; a session and its workspace are used by one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "gear/gearstep.hpp"
#include "run/pipeline/bb_nucleo_gear.hpp"
#include "network/nucl_rates.hpp"
#include "network/nuclides.hpp"
#include "network/rate_set.hpp"
#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"
#include "weak/pen_rad.hpp"
#include "weak/weak_functions.hpp"

namespace bbn {

// Every record of one run, in the order the stages write them. A run
// rewrites all of them except the integrator records (gear), which it
// starts from the state the previous run of the workspace left (see
// run_pipeline).
struct Workspace {
    Workspace();  // takes the logarithms of the rate tables; the rest zero

    RunParams par;              // the run parameters (g_cosmo, g_neutrinos, g_param, g_temp, g_control)
    Cwredtab cwredtab;          // plasma table
    Cbbnwk cbbnwk;              // work record of the plasma table (last row)
    Gprotd gprotd;              // cosmic history
    WkPen wk_pen;               // row record of the weak rates (last row)
    Wknpra wknpra;              // row temperatures of the weak rates (last row)
    Cpenrate cpenrate;          // weak rates at the history rows
    Cpenltab cpenltab;          // weak-rate lookup table
    RateLogs rate_logs;         // logarithms of the thermonuclear rate tables on the built-in grid
    OwnGridLogs rate_own;       // logarithms of the tables on grids of their own
    char rate_tags[14][6];      // source tags of the tables by slot (2..13)
    // What rate_logs and rate_own hold: the set (null: the built-in tables)
    // and the shifts in units of ln f by slot.
    std::shared_ptr<const RateSet> logs_set;
    double logs_shift[14];
    Gnurate gnurate;            // rates at the last attempted step
    GearState<n_nuc> gear;      // integrator records (gear, gearfact, gearint), carried from run to run
    NewtonWork<n_nuc> newton;   // Newton system and the solver's kept factorisation
    NetworkRunStats stats;      // steps and give-ups of the last network run
};

// Tables that depend on few inputs, kept by their inputs bit for bit: the
// plasma table by n_nu, and the weak-rate integrals by the two temperature
// columns of the history (which do not depend on the baryon density or on
// tau_n). A hit gives exactly the doubles that computing again would give.
// A miss takes the table the library was built with when it has the key
// (the default N_nu, the default history), and computes it otherwise.
// A few keys of each are kept (the oldest is dropped), so that runs that
// cycle through several N_nu still find theirs. Safe to share between
// threads: a table asked for by several threads at once is computed once
// while the others wait for it.
class TableCache {
public:
    explicit TableCache(std::size_t keys = 4);
    TableCache(const TableCache&) = delete;
    TableCache& operator=(const TableCache&) = delete;

    // The plasma table for n_nu of g_neutrinos (set_thermo on a miss, with
    // pool, whose StopError propagates and caches nothing), and its last
    // work record.
    void plasma(const GNeutrinos& g_neutrinos, Cwredtab& cwredtab, Cbbnwk& cbbnwk, ThreadPool* pool = nullptr);

    // The weak-rate integrals at the rows of gprotd (weak_integrals on a
    // miss, with pool).
    std::shared_ptr<const WeakIntegrals> weak(const Gprotd& gprotd, ThreadPool* pool);

    // How many tables were filled on a miss (from the built-in tables or
    // computed), for the tests.
    std::int64_t plasma_computed() const;
    std::int64_t weak_computed() const;

private:
    struct PlasmaEntry;
    struct WeakEntry;
    std::size_t keys_;
    mutable std::mutex mutex_;
    std::list<std::shared_ptr<PlasmaEntry>> plasma_;  // most recent first
    std::list<std::shared_ptr<WeakEntry>> weak_;      // most recent first
    std::int64_t plasma_computed_ = 0;
    std::int64_t weak_computed_ = 0;
};

// What a session carries from one run to the next, and where it writes.
//
// - console: the sink of every console line of its runs;
// - monitor: the error monitor's counts, which live as long as the process
//   would in the programs;
// - the workspace, whose integrator records (Workspace::gear) are the ones
//   the last run left: the next run starts from them (init_gear resets only
//   part of them), as the ten runs of eta_scan do; a new session starts
//   from zeros, as a new process does;
// - rate_sources_printed: the rate-source lines are printed once;
// - the table cache (its own, or one shared with other sessions) and the
//   thread pool for the weak-rate rows (none: one thread).
// The programs' own files live with the programs (run/app/run_sequence.hpp).
class Session {
public:
    explicit Session(io::Console& console, ThreadPool* pool = nullptr, std::shared_ptr<TableCache> cache = nullptr);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    io::Console& console() { return *console_; }
    ErrorMonitor& monitor() { return monitor_; }
    ThreadPool* pool() { return pool_; }
    TableCache& cache() { return *cache_; }
    Workspace& workspace() { return *workspace_; }

    bool rate_sources_printed = false;  // the rate-source lines have been printed

private:
    io::Console* console_;
    ErrorMonitor monitor_;
    ThreadPool* pool_;
    std::shared_ptr<TableCache> cache_;
    std::unique_ptr<Workspace> workspace_;
};

// One run of the pipeline for the parameters p in the session's workspace:
// plasma table, history, weak rates, initial abundances and the network
// run, the integrator starting from the workspace's carried state and
// leaving its final state there. The network run writes to out (the
// evolution files when p asks for them and out has them, the observer).
// y receives the final abundances. integration is how closely the network
// run integrates. rates: the rate set (null: the built-in tables); shift:
// by slot, moves ln rate_r by shift[r] ln f_r (null: none). Returns the
// processor time of the network run (s).
// Throws StopError or IoError; the carried state is then that of the
// failed run, as it would be in the programs.
double run_pipeline(Session& s, const RunParams& p, Abund& y, const NetworkOutput& out = NetworkOutput{},
                    const IntegrationSettings& integration = IntegrationSettings::reference(),
                    const std::shared_ptr<const RateSet>& rates = nullptr, const double* shift = nullptr);

}  // namespace bbn
