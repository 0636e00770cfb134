// How the four abundances respond to the inputs: logarithmic derivatives by
// central differences, and the spread under random rate and lifetime
// variations (Monte Carlo). Both run at accuracy high, on the threads of a
// pool, each run from a fresh state (run_points).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run/api/runner.hpp"
#include "run/api/text_fields.hpp"
#include "run/api/rate_sigma.hpp"

namespace bbn {

// What a caller may watch while the runs go on: progress(done, total) after
// each run in input order, and the console lines of each run (warnings), in
// order. Either may be empty. Both are called from one thread at a time.
struct BatchObserver {
    std::function<void(std::size_t done, std::size_t total)> progress;
    std::function<void(const std::string& line)> console;
};

// The four reported abundances in the order Yp, D/H, 3He/H, 7Li/H.
inline constexpr int n_abund = 4;
void abundances_of(const BbnResults& r, double x[n_abund]);

// Step in ln p of the central differences (factors e^0.02 and e^-0.02).
// Measured at the default point at accuracy high: from h = 0.02 to 0.01 no
// coefficient of magnitude 0.1 or more changes by more than 0.05 %, and none
// of the smaller ones by more than 2.2e-4 (from 0.04 to 0.02: 0.045 % and
// 1.1e-4). The small ones are set by the integrator's deterministic jitter
// of a few 1e-6 in ln X from one parameter value to the next, which enters a
// coefficient as jitter / h, so a smaller step buys nothing; the curvature of
// the responses costs about 0.02 % at 0.02. tests/run/api/test_uncertainty.cpp
// checks 2 % on halving (4e-4 absolutely below 0.02).
inline constexpr double sensitivity_step = 0.02;

// One parameter of the table: d ln X / d ln p for the four abundances.
struct SensitivityRow {
    std::string name;     // the reaction code, "tau_n", "eta10" or "N_nu"
    double d[n_abund];    // d ln X / d ln p
};

struct Sensitivities {
    BbnParameters point;            // the point (accuracy high)
    double h;                       // the step in ln p
    double x[n_abund];              // the abundances at the point
    std::vector<SensitivityRow> rows;  // npg .. tpg (slot order), tau_n, eta10, N_nu
    double dx_dn_nu[n_abund];       // plain derivatives dX/dN_nu
};

// The table at point for the step h (in ln p): every rate factor, tau_n and
// the baryon density (eta10, or Omega_b h^2 in the same proportion) times
// exp(+-h); N_nu moved by +-h max(N_nu, 1), or, when that would take it
// below 0, one-sided by the second-order formula on N_nu, N_nu + d,
// N_nu + 2d. The outcome sums the give-ups of the runs; when a run stopped
// it names the first ("sensitivities: run K (<parameter> up)"), and out is
// then not to be used.
Outcome sensitivities(const BbnParameters& point, double h, ThreadPool& pool, TableCache& cache,
                      Sensitivities& out, const BatchObserver* obs = nullptr);

// Mean, standard deviation, covariance and correlation (N - 1 in the
// denominators) of the four abundances over draws.
struct Spread {
    std::size_t draws = 0;
    double mean[n_abund] = {};
    double sd[n_abund] = {};
    double cov[n_abund][n_abund] = {};   // covariance of abundances j and k (cov[k][k] = sd[k]^2 up to rounding)
    double corr[n_abund][n_abund] = {};  // cov[j][k] / (sd[j] sd[k]); 1 on the diagonal, 0 where an sd is 0
};

// Accumulates values one draw at a time (Welford's update), in the order
// they are added; the same order gives the same bits.
class SpreadSum {
public:
    void add(const double x[n_abund]);
    Spread spread() const;

private:
    std::size_t n_ = 0;
    double mean_[n_abund] = {};
    double m2_[n_abund] = {};
    double c2_[n_abund][n_abund] = {};  // co-moments sum (x_j - mean_j)(x_k - mean_k)
};

// The Monte Carlo at point: for each of the normals in draws, one run with
// the rate factors times exp(sigma_r z_r) and tau_n + sigma_tau z_tau
// (drawn_parameters), at accuracy high. The outcome sums the give-ups of
// the draws; when a draw stopped it names the first ("monte carlo: draw K
// (...)"), and out is then not to be used. values (or null) receives the
// four abundances of every draw, n_abund per draw in draw order. A draw from
// the rate set's factors needs point.rates to have them (draw_from_set).
Outcome monte_carlo(const BbnParameters& point, const RateSigma& sigma, const std::vector<NormalDraw>& draws,
                    ThreadPool& pool, TableCache& cache, Spread& out, const BatchObserver* obs = nullptr,
                    std::vector<double>* values = nullptr);

// The normals of draw z as the draw uses them: z_r for each reaction that
// is varied (by sigma or from the set), 0 for the others; the tau_n of the
// draw. For the draws file.
void draw_record(const BbnParameters& point, const RateSigma& sigma, const NormalDraw& z, double used_z[reaction_slots],
                 double& tau_n);


}  // namespace bbn
