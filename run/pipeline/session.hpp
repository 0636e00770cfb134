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
#include "thermo/standard_history.hpp"
#include "weak/pen_rad.hpp"
#include "weak/weak_functions.hpp"

namespace bbn {

// How the weak rates of the standard-model history change with the neutrino
// temperature, at the rows of the model without extra radiation: extra
// radiation moves the electron-neutrino temperature at a given photon
// temperature by less than 1e-3 (it changes the expansion rate, and so how
// much the neutrinos are heated), and the rates follow it as T_nu^slope.
struct WeakSlopes {
    Vec<double, n_pen_rows> np;  // d ln(n0 + n1) / d ln T_nu at history row i
    Vec<double, n_pen_rows> pn;  // d ln(p0 + p1) / d ln T_nu at history row i
};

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
    char rate_tags[rate_slot_end][6];      // source tags of the tables by slot (2..13)
    // What rate_logs and rate_own hold: the set (null: the built-in tables)
    // and the shifts in units of ln f by slot.
    std::shared_ptr<const RateSet> logs_set;
    double logs_shift[rate_slot_end];
    Gnurate gnurate;            // rates at the last attempted step
    GearState<n_nuc> gear;      // integrator records (gear, gearfact, gearint), carried from run to run
    NewtonWork<n_nuc> newton;   // Newton system and the solver's kept factorisation
    NetworkRunStats stats;      // steps and give-ups of the last network run
    std::shared_ptr<const ThermalSolution> thermal;  // the standard-model solution of the last run; null for the reference history
    Gprotd base_gprotd;         // standard-model history with extra radiation: the history without it
    WeakIntegrals weak_moved;   // and the weak-rate integrals moved to this run's neutrino temperatures
};

// The settings of the standard-model history that the run parameters p ask for.
ThermalModel thermal_model_of(const GOptions& g_options);

// Tables that depend on few inputs, kept by their inputs bit for bit: the
// plasma table by n_nu, the solution of the standard-model history by its
// settings, and the weak-rate integrals by the two temperature columns of
// the history (which do not depend on the baryon density or on tau_n). A
// hit gives exactly the doubles that computing again would give.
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

    // The slopes of the weak rates in the neutrino temperature at the rows
    // of gprotd, whose integrals are `integrals` (weak_slopes on a miss, with
    // pool), kept by the two temperature columns as the integrals are.
    std::shared_ptr<const WeakSlopes> slopes(const Gprotd& gprotd, const WeakIntegrals& integrals, ThreadPool* pool);

    // The solution of the standard-model history for model m over the span
    // of g_temp (solve_thermal_model on a miss, whose StopError propagates
    // and caches nothing). It does not depend on the baryon density or tau_n,
    // so a grid over those solves it once per model.
    std::shared_ptr<const ThermalSolution> thermal(const ThermalModel& m, const GTemp& g_temp);

    // How many tables were filled on a miss (from the built-in tables or
    // computed), for the tests.
    std::int64_t plasma_computed() const;
    std::int64_t weak_computed() const;
    std::int64_t thermal_computed() const;
    std::int64_t slopes_computed() const;

private:
    struct PlasmaEntry;
    struct WeakEntry;
    struct ThermalEntry;
    struct SlopesEntry;
    std::size_t keys_;
    mutable std::mutex mutex_;
    std::list<std::shared_ptr<PlasmaEntry>> plasma_;  // most recent first
    std::list<std::shared_ptr<WeakEntry>> weak_;      // most recent first
    std::list<std::shared_ptr<ThermalEntry>> thermal_;  // most recent first
    std::list<std::shared_ptr<SlopesEntry>> slopes_;    // most recent first
    std::int64_t plasma_computed_ = 0;
    std::int64_t weak_computed_ = 0;
    std::int64_t thermal_computed_ = 0;
    std::int64_t slopes_computed_ = 0;
};

// The slopes of the weak rates in ln T_nu at the rows of gprotd whose
// integrals are `integrals`: the integrals again at T_nu (1 + 1e-3) on every
// eighth row (and the last), secant slopes there, linear in the row number
// between them. Some 1/8 of the cost of the integrals.
void weak_slopes(const Gprotd& gprotd, const WeakIntegrals& integrals, WeakSlopes& out, ThreadPool* pool);

// The rows of the slopes (1, 9, ..., 993, 1000) into rows; returns their count.
int slope_rows(int* rows);

// The history whose neutrino temperature is moved by 1e-3 at the rows of
// the slopes (moved), and its integrals (at): those of the rows of the
// slopes computed, or the built-in ones when the library holds them; the
// other rows are those of integrals.
void weak_slope_integrals(const Gprotd& gprotd, const WeakIntegrals& integrals, Gprotd& moved, WeakIntegrals& at,
                          ThreadPool* pool);

// The weak-rate integrals of the run in w, from the tables of cache: those
// of its own history, or, for the standard-model history with extra
// radiation, those of the history without it moved to this run's neutrino
// temperatures by the slopes, so that a grid over the extra radiation makes
// the integrals once. The moved rates lie within 3e-5 of those of the run's
// own integrals (the abundances within 2e-7 relative), and a run does not
// depend on which other runs were made.
const WeakIntegrals& weak_stage(TableCache& cache, Workspace& w, ThreadPool* pool,
                                std::shared_ptr<const WeakIntegrals>& keep);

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

// The history of the run parameters w.par in w.gprotd: the plasma table
// and the history of the Friedmann equation, or the standard-model history
// (w.thermal its solution), with the tables of cache.
void history_stage(TableCache& cache, Workspace& w, ErrorMonitor& mon, ThreadPool* pool = nullptr);

// One run of the pipeline for the parameters p in the session's workspace:
// plasma table and history (or the standard-model history, when p asks for
// it), weak rates, initial abundances and the network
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
