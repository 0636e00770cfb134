// The table of primordial helium and deuterium on a grid of baryon density
// and extra relativistic species that CMB codes interpolate in, in the
// layout of CAMB's BBN table reader (named columns) or of CLASS's sBBN
// reader (the two grid sizes, then omega_b, DeltaN, YHe).
//
// Each row is one run at accuracy high: ombh2 is Omega_b h^2 as quoted from
// the CMB (the run uses c_obh2() times it, as single_run does) and
// N_nu = 3 + DeltaN: the neutrinos decouple instantaneously, so three
// standard species give exactly 3 and DeltaN counts any extra radiation in
// units of one neutrino species. With the standard-model history (base.history)
// DeltaN has the CMB codes' meaning instead: N_eff = 3.044 + DeltaN after
// e+- annihilation, the extra radiation chosen to give it
// (delta_n_eff_for_n_eff). The rows form the full grid, ombh2 varying
// fastest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "run/api/runner.hpp"
#include "run/api/rate_sigma.hpp"
#include "run/api/uncertainty.hpp"

namespace bbn {

// count values from from to to (both included, from < to): from + i step,
// step = (to - from) / (count - 1), each rounded to the decimals of the step
// (the step's shortest decimal at 15 significant digits: 0.002 has 3), so
// that 0.02 to 0.024 in 3 gives 0.022, not 0.022000000000000002; the last
// one exactly to.
struct GridAxis {
    double from;
    double to;
    int count;
};
std::vector<double> axis_values(const GridAxis& a);

// CAMB's and CLASS's table readers interpolate with cubic splines that need
// at least 4 values on each axis.
inline constexpr int cmb_grid_count_min = 4;

// The two layouts of the file.
enum class CmbTableFormat {
    camb,  // comment lines, the last naming the columns; 8 columns a row
    cls,   // comment lines, a line "N_ombh2 N_DeltaN", then omega_b DeltaN YHe a row
};
// The format named text ("camb" or "class"); false for any other.
bool cmb_table_format_of(const char* text, CmbTableFormat& format);
// Whether every value of v is above the one before it. FROM and TO a few
// units of the last place apart give equal neighbouring values for COUNT,
// and a table with two equal rows cannot be interpolated in.
bool strictly_increasing(const std::vector<double>& v);
// What the front ends say after the grid's name when strictly_increasing fails.
inline constexpr const char* equal_neighbours_text = "gives equal neighbouring values: FROM and TO are too close for COUNT";

// The default axes: Omega_b h^2 from 0.005 to 0.040 every 0.001, and every
// 0.0002 from 0.020 to 0.024 where the CMB puts it (52 values, each the
// double nearest to k / 5000 so that the two spacings meet exactly);
// DeltaN from -3 to 7 every 0.5 (21 values).
std::vector<double> default_ombh2_grid();
std::vector<double> default_delta_n_grid();

struct CmbTableSpec {
    std::vector<double> ombh2;    // increasing, each within omega_b_h2_cmb_min .. max
    std::vector<double> delta_n;  // increasing, 3 + DeltaN within n_nu_min .. max
    BbnParameters base;           // tau_n, the rate factors and the history; baryon, N_nu, DeltaN and accuracy are the table's
    // Monte Carlo of the sig columns: mc_draws draws from seed, the same draws at
    // every grid point (so that the columns are smooth over the grid); none when 0.
    std::size_t mc_draws = 0;
    std::uint64_t seed = default_seed;
    RateSigma sigma;
    std::string sigma_source;     // where sigma was read from, for the comment lines
};

struct CmbRow {
    double ombh2;       // CMB-quoted Omega_b h^2
    double eta10;       // eta10 of the run
    double delta_n;     // N_nu - 3
    double yp;          // helium-4 mass fraction with the true masses (helium_mass_fraction)
    double yp_bbn;      // 4 y(4He)
    double sig_yp_bbn;  // standard deviation of yp_bbn over the draws (0 without draws)
    double d_h;         // D/H
    double sig_d_h;     // standard deviation of D/H over the draws (0 without draws)
};

// The N_eff that CMB codes take for the Standard Model: their DeltaN is
// N_eff - 3.044.
inline constexpr double n_eff_standard = 3.044;

// The extra radiation of the standard-model history (BbnParameters::
// delta_n_eff) whose late-time N_eff is n_eff, to 1e-6, by secant steps on
// the model's solution (its N_eff rises by about 1.008 per unit of extra
// radiation, which decouples at the start and misses the heating by the
// pairs). Throws StopError if the model fails.
double delta_n_eff_for_n_eff(double n_eff);

// The rows of the grid (ombh2 fastest), in parallel on pool. The outcome
// sums the give-ups of the runs; when a run stopped it names the first grid
// point (in row order) whose run stopped ("cmb table: grid point ombh2 =
// ..., DeltaN = ..."), and rows is then empty.
Outcome cmb_table(const CmbTableSpec& spec, ThreadPool& pool, TableCache& cache, std::vector<CmbRow>& rows,
                  const BatchObserver* obs = nullptr);

// The whole file: comment lines ('#') saying what made the table, the last
// of them naming the columns
//   ombh2 eta10 DeltaN Yp Yp^BBN sig(Yp^BBN) D/H sig(D/H)
// then one line per row. made_by is the program and version. In the class
// format the comment lines are followed by the line of the two grid sizes
// and the rows hold ombh2, DeltaN and Yp (the true mass fraction, CLASS's YHe).
std::string cmb_table_text(const CmbTableSpec& spec, const std::vector<CmbRow>& rows, const std::string& made_by,
                           CmbTableFormat format = CmbTableFormat::camb);

}  // namespace bbn
