// The records of the library's interface: the parameters of a run, its
// results, its evolution and how a point ended, with the few calls that
// read or make them. They hold nothing of the pipeline's own records.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/array.hpp"
#include "run/api/outcome.hpp"
#include "run/api/parameters.hpp"

namespace bbn {

class RateSet;  // network/rate_set.hpp

// Abundances per baryon (or mass fractions) of the eight nuclides, indexed
// 1..8 in the order n, p, D, T, 3He, 4He, 7Li, 7Be.
inline constexpr int n_nuclides = 8;
using Abundances = Vec<double, n_nuclides>;

// How the baryon density is quoted.
enum class BaryonQuote : std::int32_t {
    eta10 = 1,           // eta10 = 1e10 n_b / n_gamma, converted as Eta10Convention says
    omega_b_h2_cmb = 2,  // Omega_b h^2 as quoted from the microwave background; the run uses c_obh2() times it
};

// What an eta10 means, given or reported. The network reads the baryon
// density as Omega_b h^2 of the run = n_b m_u / (rho_crit / h^2) (atomic
// mass units per baryon), so eta10 = 1e10 n_b/n_gamma of the run is that
// value divided by eta_2_obh2_run() * 1e-10 = 3.63076e-3. A CMB quote counts
// the true mean mass per baryon: the run uses c_obh2() = 1/1.00606 times it.
// (docs/conventions.md has the numbers.)
enum class Eta10Convention : std::int32_t {
    // eta10 is the run's 1e10 n_b/n_gamma: a given eta10 X runs at Omega_b h^2
    // (CMB) = X * eta_2_obh2_run() * 1e-10 / c_obh2() = X * 3.65277e-3, which is
    // then converted as a CMB quote is, so that the reported CMB value given
    // back as omega_b_h2 is the same run; a CMB quote Y reports eta10 =
    // 1e10 c_obh2() Y / eta_2_obh2_run().
    ratio = 0,
    // eta_scan's: a given eta10 X runs at Omega_b h^2 = X * eta_2_obh2() *
    // 1e-10 = X * 3.65214e-3 (a mean mass of 1.00589 u per baryon and no
    // c_obh2(): the run's n_b/n_gamma is 1.00589 X), and a CMB quote Y reports
    // eta10 = Y / (eta_2_obh2() * 1e-10), as single_run prints it.
    eta_scan = 1,
};

// The names of the conventions ("ratio", "eta_scan"), and the convention of a
// name (false when it names none).
const char* eta10_convention_name(Eta10Convention c);
bool eta10_convention_of(const char* name, Eta10Convention& c);

// How closely the network run is integrated.
enum class Accuracy : std::int32_t {
    reference = 0,  // the integrator's reference tolerance: the programs' results, bit for bit
    high = 1,       // a tolerance at which the abundances have converged (see docs/accuracy.md)
};

// The text of an accuracy setting ("reference", "high"), and the setting of
// a text (false when it names none).
const char* accuracy_name(Accuracy a);
bool accuracy_of(const char* name, Accuracy& a);

// The thermal history of a run.
enum class History : std::int32_t {
    reference = 0,       // ideal e+- gamma plasma, N_nu neutrinos decoupled instantaneously: the programs' own
    standard_model = 1,  // QED plasma and non-instantaneous decoupling of three flavours (N_eff = 3.044)
};

// The text of a history ("reference", "standard-model"), and the history of
// a text (false when it names none).
const char* history_name(History h);
bool history_of(const char* name, History& h);

struct BbnParameters {
    BaryonQuote baryon_quote;  // meaning of baryon
    double baryon;             // eta10, or the CMB-quoted Omega_b h^2
    double n_nu;               // effective number of neutrino species
    double tau_n;              // neutron lifetime, s
    Accuracy accuracy = Accuracy::high;  // integration of the network run
    // Factor on the forward rate of reaction slot r = 2..13 (codes in
    // network/rate_codes.hpp); the reverse rate follows by detailed balance.
    // 1 is the tabulated rate; entries 0 and 1 are unused.
    double rate_factor[14] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    // The thermonuclear rate tables (network/rate_set.hpp); null is the
    // built-in tables, the same as the set "reference". The factors above
    // apply on top of the set.
    std::shared_ptr<const RateSet> rates = nullptr;
    // Shift of slot r's rate curve in units of the set's 1-sigma factor: the
    // run uses rate_r(T9) * f_r(T9)^rate_shift[r] (a Monte Carlo draw). 0 is
    // the set's rate; a table without factors ignores it.
    double rate_shift[14] = {};
    History history = History::reference;  // thermal history
    // Extra free-streaming radiation of the standard-model history, in
    // neutrino species decoupled at its start (0 with the reference history,
    // whose n_nu says the same).
    double delta_n_eff = 0.0;
    Eta10Convention eta10_convention = Eta10Convention::ratio;  // meaning of eta10, given and reported
};

// The baryon density of a point in its three quotes.
struct BaryonDensity {
    double eta10;           // baryon-to-photon ratio times 1e10, in the point's convention
    double omega_b_h2_cmb;  // Omega_b h^2 as quoted from the microwave background (true mean mass per baryon)
    double omega_b_h2_run;  // Omega_b h^2 the network runs with: c_obh2() times the CMB quote, n_b m_u / (rho_crit/h^2)
};
BaryonDensity baryon_density_of(const BbnParameters& par);

// The name of the rate set of par ("reference" when none is given).
std::string rates_name(const BbnParameters& par);

// The checked ranges of the values are those of the parameter table
// (run/api/parameters.hpp).

// The first value of par that is not a finite number inside the checked
// ranges of the parameter table, as one line in the words of bbn's options without the
// program's name, e.g. "eta10 expects a number from 0.5 to 20, got 25" (names
// eta10, omega_b_h2, n_nu, tau_n, and the rate codes for a factor outside
// 0.001 to 1000); empty when every value is good. The
// bindings raise it as their error for bad input.
std::string parameter_error(const BbnParameters& par);

struct BbnResults {
    double eta10;           // baryon-to-photon ratio times 1e10 (in the point's Eta10Convention)
    double omega_b_h2_cmb;  // Omega_b h^2 as quoted from the microwave background, the value --omega-b-h2 takes
    double omega_b_h2_run;  // Omega_b h^2 used by the run (c_obh2() times the CMB quote)
    double n_nu;        // effective number of neutrino species
    double tau_n;       // neutron lifetime, s
    double n_eff;       // N_eff after e+- annihilation: n_nu for the reference history, the model's for the standard model
    Accuracy accuracy;  // integration of the network run
    Eta10Convention eta10_convention;  // meaning of eta10
    History history;    // thermal history of the run
    double yp;          // helium-4 nucleon fraction 4 y(4He), the Yp of BBN codes
    double yp_mass;     // helium-4 mass fraction with the atomic masses (helium_mass_fraction), about 0.0013 below yp
    double d_h;         // D/H by number
    double he3_h;       // (T + 3He)/H by number: tritium decays to helium-3
    double li7_h;       // (7Li + 7Be)/H by number: beryllium-7 decays to lithium-7
    Abundances y;       // abundances per baryon at the end of the run (n, p, D, T, 3He, 4He, 7Li, 7Be)
    double cpu_time;    // processor time of the network run, s
    std::int32_t steps;     // accepted network steps (0 for a stopped run)
    std::int32_t give_ups;  // steps on which the integrator gave up and went on (0 for a sound run, and when stopped)
    // The reported ratios that came out below 0 (the undershoot of a nuclide
    // destroyed to nothing) and are reported as 0: bit k for ratio k of
    // yp, d_h, he3_h, li7_h (1, 2, 4, 8; yp_mass goes with yp); 0 for a
    // sound run. y keeps the abundances as the integrator left them.
    std::int32_t below_zero;
};

// The names of the ratios in bit order of BbnResults::below_zero.
inline constexpr const char* ratio_names[4] = {"Yp", "D/H", "3He/H", "7Li/H"};

// "D/H below 0 reported as 0" (several joined by "and") for the bits of
// below_zero; empty for none.
std::string below_zero_text(std::int32_t below_zero);

// One accepted step of the network run.
struct EvolutionPoint {
    double time;                    // time reached, s
    double temp;                    // photon temperature, K
    double temp_nu;                 // neutrino temperature, K
    double zplus1;                  // 1 + z
    Abundances mass_frac;           // A_k y(k), in the nuclide order
};

// Receiver of the evolution log: called after every accepted network step
// (after the baryon check) with the conditions at the time reached.
struct EvolutionLog {
    void (*on_point)(void* ctx, const EvolutionPoint& point);
    void* ctx;
};

// The parameters of single_run, Omega_b h^2 = 0.02225 (CMB), N_nu = 3,
// tau_n = 879.5 s, at accuracy high (Accuracy::reference gives its bits).
BbnParameters default_parameters();

// The mass fraction of helium-4 for y = y(4He) per baryon, with the atomic
// masses of 4He and 1H: y m_He4 / (y m_He4 + (1 - 4y) m_H1). It is about
// 0.0013 below 4y, which counts every baryon as one mass unit.
double helium_mass_fraction(double y_he4);

// How one point of run_points ended (stopped, stop_text, give_ups: Outcome)
// and what it gave. A stopped point has eta10 .. eta10_convention set, NaN in yp ..
// y and cpu_time, steps = give_ups = 0, and no evolution.
struct PointOutcome : Outcome {
    BbnResults results;                       // the run's results
    std::vector<std::string> console_lines;   // the console lines of the run, in order
    std::vector<EvolutionPoint> evolution;    // every accepted step, when asked for
};

// o.status(): "ok", "gave_up", "warning: ..." or "STOP <text>", bbn's
// status column.
inline std::string status_of(const Outcome& o) { return o.status(); }

// The names of the columns of an evolution row, comma-separated (bbn
// --evolution's header): run, time_s, T_K, T_nu_K, z_plus_1, X_n .. X_Be7.
std::string evolution_header();

// The version line of the library and its programs (bbn --version).
std::string version_text();

}  // namespace bbn
