// Library entry point: one whole run of the pipeline for parameters chosen by
// the caller, returning the four reported abundances.
//
// The run calls the stages in the order of the two programs (initialize_bbn,
// then the caller's parameters, then plasma table, cosmic history, weak rates,
// initial abundances and the network run), so the default parameters give bit
// for bit the results of single_run. Runs in one process carry the
// integrator state and the remembered search rows from run to run, exactly as
// the runs of eta_scan do; a scan through this entry point therefore gives the
// lines of eta_scan.
//
// The entry point writes no file. The stages print their own console lines
// (rate-source lines on the first run of the process, warnings); a caller
// whose standard output must stay machine-readable calls
// io::console_to_stderr() first. A stop inside a stage ends the process
// (status 1) as in the programs; nothing is thrown.
#pragma once
#include <cstdint>

#include "network/nuclides.hpp"

namespace bbn {

// How the baryon density is quoted.
enum class BaryonQuote : std::int32_t {
    eta10 = 1,           // eta10 = 1e10 n_b / n_gamma; Omega_b h^2 = eta10 * eta_2_obh2() * 1e-10
    omega_b_h2_cmb = 2,  // Omega_b h^2 as quoted from the microwave background; the run uses c_obh2() times it
};

struct BbnParameters {
    BaryonQuote baryon_quote;  // meaning of baryon
    double baryon;             // eta10, or the CMB-quoted Omega_b h^2
    double n_nu;               // effective number of neutrino species
    double tau_n;              // neutron lifetime, s
};

// Ranges in which runs have been checked to end normally with sane results
// (corners and edges of the box, and scans across it).
inline constexpr double eta10_min = 0.5;
inline constexpr double eta10_max = 20.0;
inline constexpr double omega_b_h2_cmb_min = 0.0019;  // inside eta10_min * eta_2_obh2() * 1e-10 = 0.001826
inline constexpr double omega_b_h2_cmb_max = 0.073;   // inside eta10_max * eta_2_obh2() * 1e-10 = 0.07304
inline constexpr double n_nu_min = 0.0;
inline constexpr double n_nu_max = 10.0;
inline constexpr double tau_n_min = 800.0;
inline constexpr double tau_n_max = 1000.0;

struct BbnResults {
    double eta10;       // baryon-to-photon ratio times 1e10
    double omega_b_h2;  // Omega_b h^2 used by the run
    double n_nu;        // effective number of neutrino species
    double tau_n;       // neutron lifetime, s
    double yp;          // helium-4 mass fraction, 4 y(4He)
    double d_h;         // D/H by number
    double he3_h;       // (T + 3He)/H by number: tritium decays to helium-3
    double li7_h;       // (7Li + 7Be)/H by number: beryllium-7 decays to lithium-7
    Abund y;            // abundances per baryon at the end of the run (n, p, D, T, 3He, 4He, 7Li, 7Be)
    double cpu_time;    // processor time of the network run, s
};

// One accepted step of the network run.
struct EvolutionPoint {
    double time;                    // time reached, s
    double temp;                    // photon temperature, K
    double temp_nu;                 // neutrino temperature, K
    double zplus1;                  // 1 + z
    Vec<double, n_nuc> mass_frac;   // A_k y(k), in the nuclide order
};

// Receiver of the evolution log: called after every accepted network step
// (after the baryon check) with the conditions at the time reached.
struct EvolutionLog {
    void (*on_point)(void* ctx, const EvolutionPoint& point);
    void* ctx;
};

// The parameters of single_run: Omega_b h^2 = 0.02225 (CMB), N_nu = 3,
// tau_n = 879.5 s.
BbnParameters default_parameters();

// One run; log may be null. Does not check the ranges above (the caller
// does). Ends only by returning or by a stop inside a stage.
BbnResults run_bbn(const BbnParameters& par, const EvolutionLog* log = nullptr);

}  // namespace bbn
