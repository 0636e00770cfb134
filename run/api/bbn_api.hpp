// The library's runs on the pipeline's own records: a run in a session the
// caller owns, the run parameters of a point, and the points of a list on
// the threads of a pool. (The interface's records are in records.hpp; the
// public header is talven.hpp.)
//
// A run calls the stages in the order of the two programs (the default
// parameters, then the caller's, then plasma table, cosmic history, weak
// rates, initial abundances and the network run), so the default parameters
// give bit for bit the results of single_run.
//
// run_bbn makes its run in a session the caller owns: runs in one session
// carry the integrator state from run to run, exactly as the runs of
// eta_scan do, so a sequence of runs in one session gives the lines of
// eta_scan. run_points runs each point in a fresh session of its own, on
// several threads; a point gives the same doubles as it would alone in a
// new process. Neither writes a file; console lines (rate-source lines,
// warnings) go to the session's console. A stop inside a stage throws
// StopError, an I/O failure IoError; the caller's process goes on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "network/nuclides.hpp"
#include "params/params.hpp"
#include "platform/thread_pool.hpp"
#include "run/api/records.hpp"
#include "run/api/runner.hpp"
#include "run/pipeline/session.hpp"

namespace bbn {

static_assert(n_nuclides == n_nuc);

// The integration of the network run at an accuracy setting.
IntegrationSettings integration_of(Accuracy a);

// The integrator tolerance of an accuracy setting.
double gear_eps_of(Accuracy a);

// The smallest error weight of the integrator at an accuracy setting: an
// abundance below it is controlled absolutely.
double gear_floor_of(Accuracy a);

// The run parameters of par: the defaults with the caller's baryon
// density, N_nu, tau_n and rate factors; eta10 receives the
// baryon-to-photon ratio. (The accuracy is integration_of(par.accuracy).)
RunParams run_params_of(const BbnParameters& par, double& eta10);

// One run in the session s; log may be null. Does not check the ranges
// above (the caller does). Throws StopError for a stop inside a stage.
BbnResults run_bbn(Session& s, const BbnParameters& par, const EvolutionLog* log = nullptr);

}  // namespace bbn
