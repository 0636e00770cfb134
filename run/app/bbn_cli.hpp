// The command line of the bbn program: its options, their checks, and the
// layouts of its outputs (results table, csv, JSON Lines, evolution csv).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "run/api/bbn_api.hpp"
#include "run/api/cmb_table.hpp"
#include "run/api/uncertainty.hpp"

namespace bbn::cli {

enum class Action { run, help, version };
// What a run action makes: the results of the points; the table for CMB
// codes (--cmb-table); the sensitivity table (--sensitivities); or the
// spread of a Monte Carlo at one point (--mc without --cmb-table).
enum class Mode { results, cmb_table, sensitivities, monte_carlo };
enum class Format { table, csv, json };
// --physics: none given, the programs' own, or the best the program has.
enum class Physics { unset, reference, current };

struct Options {
    Action action;
    BbnParameters par;            // baryon density of a single run, N_nu and tau_n
    bool scan;                    // --scan-eta10 given
    double scan_from;             // first eta10 of the scan
    double scan_to;               // last eta10 of the scan
    int scan_count;               // number of scan points, >= 2
    Format format;                // output layout
    const char* evolution_file;   // --evolution FILE, or null
    unsigned threads;             // threads for the runs (0: the machine's cores)
    const char* points_file;      // --points FILE ("-": standard input), or null
    bool rate_factor_given[rate_slot_end];   // --rate-factor given for slot r
    Mode mode;                    // what the run action makes
    const char* cmb_table_file;   // --cmb-table FILE, or null
    GridAxis grid_ombh2;          // --grid-ombh2 (when grid_ombh2_given)
    bool grid_ombh2_given;
    GridAxis grid_dn;             // --grid-dn (when grid_dn_given)
    bool grid_dn_given;
    int mc_draws;                 // --mc N (0: none)
    const char* rate_sigma_file;  // --rate-sigma FILE, or null
    std::uint64_t seed;           // --seed S, or default_seed
    Physics physics;              // --physics, or Physics::unset
    const char* rates = nullptr;       // --rates NAME|DIR, or null (the built-in tables); read by the program
    const char* rates_base = nullptr;  // --rates-base NAME (a built-in set under a folder), or null (reference)
    const char* mc_draws_file = nullptr;  // --mc-draws FILE: the draws of --mc as csv, or null
    CmbTableFormat table_format = CmbTableFormat::camb;  // --table-format camb|class of --cmb-table
    bool quiet = false;           // --quiet: no stage lines but warnings, no progress line
};

// The neutron lifetime of --physics current when --tau-n is not given: the
// present world average (s), which the tables of CMB codes use.
inline constexpr double current_tau_n = 878.4;
// The rate set of --physics current when --rates is not given: the PRIMAT
// 2023 compilation.
inline constexpr const char* current_rates = "primat-2023";


// The limits of the options are those of the parameter table
// (run/api/parameters.hpp).

// Reads the arguments (argv[1..argc-1]). Returns an empty text when they are
// good, else the one-line message (without newline) naming the option and
// the form it accepts. Nothing is opened or run here.
std::string parse(int argc, const char* const* argv, Options& opt);

// The runs asked for: one, or the scan points FROM + (i - 1) * step with
// step = (TO - FROM) / (COUNT - 1). Not for --points (see read_points).
std::vector<BbnParameters> runs_of(const Options& opt);

std::string help_text();

// The options as a Markdown table (option, meaning, accepted, default), one
// row per entry of the parameter table that bbn takes: the option table of
// the README (tools/option_table prints it).
std::string options_markdown();

// Output lines, without newline. The table lines have the layout of the
// results lines of the two programs with P1 = eta10, P2 = Omega_b h^2 of the
// run and P3 = tau_n.
// status: that of status_of (run/api/bbn_api.hpp). The table marks a row
// that is not "ok" after its line.
std::string table_header();
std::string table_line(const BbnResults& r, const std::string& status = "ok");
// The csv header names the columns run, eta10, omega_b_h2 (the CMB quote),
// omega_b_h2_run, N_nu, tau_n_s, Yp (4 y(4He)), yp_mass, D_H, He3_H, Li7_H,
// N_eff (after e+- annihilation), then what made the row and how it ended:
// accuracy, eta10_convention, history, status, rates; JSON has the same keys.
std::string csv_header();
// rates: the name of the run's rate set (rates_name). The table marks the row
// after its line ("rates=NAME") when the set is not the reference, and, with
// sm (the standard-model history), says so and gives N_eff
// ("standard-model N_eff = 3.04433"); the reference history's lines are
// those of the programs.
std::string table_line(const BbnResults& r, const std::string& status, const std::string& rates, bool sm = false);
std::string csv_line(int run, const BbnResults& r, const std::string& status = "ok",
                     const std::string& rates = "reference");
std::string json_line(int run, const BbnResults& r, const std::string& status = "ok",
                      const std::string& rates = "reference");
// Appends one evolution row to line (cleared first); no allocation once the
// line has grown to its size.
void evolution_line(std::string& line, int run, const EvolutionPoint& p);

// What made a sensitivity table, a spread or a draws file, named in each of
// their csv rows and JSON objects as the results rows do: the texts of the
// columns accuracy, eta10_convention, history and rates (after the
// numbers). All texts empty: no such columns.
struct MadeBy {
    std::string accuracy;          // "high" or "reference"
    std::string eta10_convention;  // what eta10 means: "ratio" or "eta_scan"
    std::string history;           // the thermal history, "reference" or "standard-model"
    std::string rates;             // the rate set, "reference" for the built-in tables
};
// The texts of the run par.
MadeBy made_by(const BbnParameters& par);

// The sensitivity table (Mode::sensitivities) and the spread of a Monte
// Carlo (Mode::monte_carlo) in a layout: table, a header line and fixed-width
// columns; csv, the header parameter,Yp,D_H,He3_H,Li7_H (statistic,... for
// the spread), then accuracy,eta10_convention,history,rates when m names them, and one row
// per parameter (statistic); json, one object per row with the keys of the
// csv header.
std::vector<std::string> sensitivity_lines(const Sensitivities& s, Format f, const MadeBy& m = {});
// The spread lists mean, sd, then the rows cov_X and corr_X of the
// covariance and correlation matrices.
std::vector<std::string> spread_lines(const Spread& s, Format f, const MadeBy& m = {});

// The draws file of --mc-draws: the header
// draw,tau_n_s,z_npg,..,z_tpg,Yp,D_H,He3_H,Li7_H (then
// accuracy,eta10_convention,history,rates when m names them) and one row per draw (z_r: the standard normal of
// reaction r in that draw, 0 where r is not varied).
std::string draws_csv_header(const MadeBy& m = {});
std::string draws_csv_line(std::size_t draw, double tau_n, const double z[rate_slot_end], const double x[n_abund],
                           const MadeBy& m = {});

// Shortest decimal that reads back as the same double ("nan", "inf", "-inf"
// for the non-finite values).
void put_number(std::string& line, double v);

}  // namespace bbn::cli
