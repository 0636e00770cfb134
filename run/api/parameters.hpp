// The parameters every front end accepts, one entry each: name, unit, range,
// default and what it means. bbn's parser, its --help text and messages, the
// columns of a point list, the checks of the C and Python bindings and the
// option table of the documentation all read this table, so that a limit, a
// range or a default is written once.
//
// Adding a parameter: one entry here (and its enumerator in Param, in the
// same place), then its use where a front end sets it.
//
// Texts of an entry (form, help) may hold placeholders that are filled from
// the entry itself when shown (parameter_text): {lo} and {hi} the range and
// {count} the largest count (printf %g / %d, as the messages print them),
// {def} the default (default_text when it has one, else the shortest %g that
// reads back as def).
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace bbn {

// What kind of value a parameter takes, and so how a front end reads it.
enum class ParamKind : std::int32_t {
    number,  // a finite decimal from lo to hi
    factor,  // a finite decimal from lo to hi, the factor on a reaction's rate
    count,   // a plain decimal integer from lo to hi
    seed,    // a plain decimal integer from 0 to 2^64 - 1
    choice,  // one of the words form names
    span,    // FROM:TO:COUNT with FROM and TO from lo to hi, COUNT from 2 to count_max
    file,    // the name of a file (not empty)
    flag,    // no value
};

// The entries, in the order of the table (and of bbn --help).
enum class Param : std::int32_t {
    eta10,
    omega_b_h2,
    scan_eta10,
    n_nu,
    tau_n,
    format,
    evolution,
    points,
    accuracy,
    eta10_convention,
    history,
    delta_n_eff,
    physics,
    rate_factor,
    rates,
    rates_base,
    sensitivities,
    mc,
    rate_sigma,
    mc_draws,
    seed,
    cmb_table,
    grid_ombh2,
    grid_dn,
    table_format,
    threads,
    quiet,
};

struct Parameter {
    Param id;                  // the entry's enumerator (its index in parameter_table)
    const char* name;          // name in the API: Python keyword, C field, the word of the bindings' messages
    const char* option;        // bbn's option ("--eta10"), or nullptr when bbn has none
    const char* metavar;       // bbn's placeholder of the value ("X", "FROM:TO:COUNT"); "" for a flag
    const char* column;        // the column of a point list, or nullptr; "CODE" for one column per reaction code
    const char* unit;          // unit of the value ("s"), "" when it has none
    ParamKind kind;            // how the value is read
    double lo;                 // smallest value
    double hi;                 // largest value
    std::int32_t count_max;    // largest COUNT of a span, else 0
    double def;                // default value, NaN when it has none
    const char* default_text;  // the default in words when it is not a plain number ("table"), else ""
    const char* form;          // what a value must look like, as the messages say it ("a number from {lo} to {hi}")
    const char* summary;       // one-line description
    const char* help;          // bbn --help text of the entry, lines separated by '\n', without indentation
};

namespace param_detail {
inline constexpr double none = std::numeric_limits<double>::quiet_NaN();
// N_nu: the range in which runs have been checked; the DeltaN axis of a CMB
// table spans the same N_nu.
inline constexpr double n_nu_lo = 0.0;
inline constexpr double n_nu_hi = 10.0;
// The CMB quotes of the eta10 range, 0.5 and 20 times 3.65277e-3 = 0.0018264
// and 0.073055, lie inside (runs at both ends checked at both accuracies).
inline constexpr double omega_b_h2_lo = 0.0018;
inline constexpr double omega_b_h2_hi = 0.0731;
}  // namespace param_detail

// The ranges are those in which runs have been checked to end normally with
// sane results (corners and edges of the box, and scans across it).
inline constexpr Parameter parameter_table[] = {
    {Param::eta10, "eta10", "--eta10", "X", "eta10", "", ParamKind::number, 0.5, 20.0, 0, param_detail::none, "",
     "a number from {lo} to {hi}",
     "baryon-to-photon ratio eta10 = 10^10 n_b/n_gamma of the run: Omega_b h^2 = X * 3.65277e-3 as quoted from the "
     "CMB (see `--eta10-convention`)",
     "baryon-to-photon ratio eta10 = 1e10 n_b/n_gamma of the run,\n"
     "{lo} to {hi}: Omega_b h^2 = X * 3.65277e-3 as quoted from the\n"
     "CMB (see --eta10-convention)"},
    {Param::omega_b_h2, "omega_b_h2", "--omega-b-h2", "X", "omega_b_h2", "", ParamKind::number,
     param_detail::omega_b_h2_lo, param_detail::omega_b_h2_hi, 0, 0.02225, "", "a number from {lo} to {hi}",
     "Omega_b h^2 as quoted from the microwave background (CMB); the run uses 0.99398 times it (as single_run)",
     "Omega_b h^2 as quoted from the microwave background,\n"
     "{lo} to {hi}; the run uses 0.99398 times it (as single_run)\n"
     "[default {def}, i.e. eta10 = 6.0913]"},
    {Param::scan_eta10, "scan_eta10", "--scan-eta10", "FROM:TO:COUNT", nullptr, "", ParamKind::span, 0.5, 20.0, 1000,
     param_detail::none, "",
     "FROM:TO:COUNT (FROM and TO different eta10 values from {lo} to {hi}, COUNT an integer from 2 to {count})",
     "COUNT runs at eta10 = FROM + (i-1)(TO-FROM)/(COUNT-1); FROM and TO differ and may go either way",
     "COUNT runs (2 to {count}) at eta10 = FROM + (i-1)(TO-FROM)/(COUNT-1),\n"
     "FROM and TO different values from {lo} to {hi}; 1:10:10 with\n"
     "--accuracy reference --eta10-convention eta_scan gives the\n"
     "runs of eta_scan"},
    {Param::n_nu, "n_nu", "--n-nu", "X", "N_nu", "", ParamKind::number, param_detail::n_nu_lo, param_detail::n_nu_hi,
     0, 3.0, "", "a number from {lo} to {hi}", "effective number of neutrino species",
     "effective number of neutrino species, {lo} to {hi} [default {def}]"},
    {Param::tau_n, "tau_n", "--tau-n", "S", "tau_n_s", "s", ParamKind::number, 800.0, 1000.0, 0, 879.5, "",
     "a number from {lo} to {hi}", "neutron lifetime in seconds",
     "neutron lifetime in seconds, {lo} to {hi} [default {def}]"},
    {Param::format, "format", "--format", "F", nullptr, "", ParamKind::choice, 0.0, 0.0, 0, param_detail::none,
     "table", "table, csv or json", "layout of the results on standard output",
     "layout of the results on standard output [default {def}]:\n"
     "table  the results header and lines of single_run/eta_scan,\n"
     "       with P1 = eta10, P2 = Omega_b h^2 of the run, P3 = tau_n (s);\n"
     "       a run that did not end normally is marked after its line\n"
     "csv    header row\n"
     "       run,eta10,omega_b_h2,omega_b_h2_run,N_nu,tau_n_s,Yp,yp_mass,\n"
     "       D_H,He3_H,Li7_H,N_eff,accuracy,eta10_convention,history,\n"
     "       status,rates\n"
     "       then one row per run: omega_b_h2 as quoted from the CMB\n"
     "       (as --omega-b-h2 takes it), omega_b_h2_run that of the\n"
     "       run, Yp = 4 y(4He), yp_mass the true mass fraction\n"
     "json   JSON Lines: one object per run and line, with the keys\n"
     "       of the csv header\n"
     "status is ok; gave_up (the integrator gave up on a step and\n"
     "went on: results not to be trusted); warning: D/H below 0\n"
     "reported as 0 (a nuclide destroyed to nothing: its ratio is\n"
     "given as 0); or STOP <text> (a stop inside a stage: no\n"
     "results, the other runs go on)"},
    {Param::evolution, "evolution", "--evolution", "FILE", nullptr, "", ParamKind::file, 0.0, 0.0, 0,
     param_detail::none, "none", "the name of the csv file to write",
     "also write the abundance evolution as csv to FILE, one row per accepted network step",
     "write the abundance evolution as csv to FILE: header row\n"
     "run,time_s,T_K,T_nu_K,z_plus_1,X_n,X_p,X_D,X_T,X_He3,X_He4,X_Li7,X_Be7\n"
     "(time in s, photon and neutrino temperatures in K, 1+z, mass\n"
     "fractions), one row per accepted network step; a scan writes\n"
     "all its runs to the one file, told apart by the run column"},
    {Param::points, "points", "--points", "FILE", nullptr, "", ParamKind::file, 0.0, 0.0, 0, param_detail::none, "",
     "the csv file of the points, or - for standard input",
     "one run per row of a csv file (-: standard input); its header names the columns it gives",
     "one run per row of the csv FILE (- reads standard input);\n"
     "its header names some of eta10, omega_b_h2 (as\n"
     "--omega-b-h2), N_nu, tau_n_s; an absent column takes the\n"
     "value of --n-nu, --tau-n or the default. A malformed file\n"
     "is refused (row and column named) before anything runs"},
    {Param::accuracy, "accuracy", "--accuracy", "A", "accuracy", "", ParamKind::choice, 0.0, 0.0, 0,
     param_detail::none, "high", "reference or high",
     "integration of the network run: high is converged; reference is the programs' own, bit for bit",
     "high (converged abundances) or reference (the programs'\n"
     "integration, bit for bit) [default {def}]"},
    {Param::eta10_convention, "eta10_convention", "--eta10-convention", "C", nullptr, "", ParamKind::choice, 0.0, 0.0,
     0, param_detail::none, "ratio", "ratio or eta_scan",
     "what eta10 means: ratio, the run's 10^10 n_b/n_gamma; eta_scan, eta_scan's conversion (Omega_b h^2 of the run "
     "= eta10 * 3.6521e-3, and a CMB quote reported as single_run prints its eta10)",
     "ratio: eta10 is the run's 1e10 n_b/n_gamma [default {def}];\n"
     "eta_scan: the conversion of eta_scan, Omega_b h^2 of the\n"
     "run = eta10 * 3.6521e-3, and a CMB quote Y reported as\n"
     "eta10 = Y / 3.6521e-3 as single_run prints it (with\n"
     "--accuracy reference, --scan-eta10 1:10:10 then gives the\n"
     "lines of eta_scan)"},
    {Param::history, "history", "--history", "H", nullptr, "", ParamKind::choice, 0.0, 0.0, 0, param_detail::none,
     "reference", "reference or standard-model",
     "thermal history: reference is the programs' own (neutrinos decoupled instantaneously); standard-model has the "
     "plasma's QED corrections and non-instantaneous decoupling (N_eff = 3.044)",
     "the thermal history [default {def}]: reference (ideal e+- gamma\n"
     "plasma, N_nu neutrinos decoupled instantaneously, the programs'\n"
     "own) or standard-model (QED corrections of the plasma, three\n"
     "flavours decoupling while the pairs annihilate: N_eff = 3.044;\n"
     "--n-nu is refused; the table's lines add N_eff (csv and json\n"
     "give N_eff and history in every row); a --cmb-table's DeltaN\n"
     "is N_eff - 3.044 as CMB codes mean it)"},
    {Param::delta_n_eff, "delta_n_eff", "--delta-n-eff", "X", "delta_N_eff", "", ParamKind::number, -3.0, 7.0, 0, 0.0,
     "", "a number from {lo} to {hi}",
     "extra free-streaming radiation of the standard-model history, in neutrino species decoupled at 10 MeV",
     "extra free-streaming radiation of the standard-model history,\n"
     "in neutrino species decoupled at 10 MeV, {lo} to {hi} [default {def}]"},
    {Param::physics, "physics", "--physics", "P", nullptr, "", ParamKind::choice, 0.0, 0.0, 0, param_detail::none,
     "", "reference or current",
     "reference: the programs' physics; current: the best the program has (standard-model history, accuracy high, "
     "the primat-2023 rates, tau_n = 878.4 s, each unless given)",
     "reference (the programs' physics) or current (the best the\n"
     "program has: --history standard-model, --accuracy high,\n"
     "--rates primat-2023 and --tau-n 878.4, the world average,\n"
     "each unless given)"},
    {Param::rate_factor, "rate_factor", "--rate-factor", "CODE=F", "CODE", "", ParamKind::factor, 0.001, 1000.0, 0, 1.0,
     "", "CODE=F (CODE one of {codes}, F a number from {lo} to {hi})",
     "multiply the forward rate of one reaction by F (the reverse follows by detailed balance); once per code",
     "multiply the forward rate of one reaction by F (the reverse\n"
     "follows by detailed balance); CODE one of npg dpg ddn ddp\n"
     "tdn tag hnp hdp hag lpa bnp tpg, F from {lo} to {hi} (the\n"
     "range that was studied); once per reaction"},
    {Param::rates, "rates", "--rates", "NAME|DIR", "rates", "", ParamKind::choice, 0.0, 0.0, 0, param_detail::none,
     "reference", "reference|primat-2023 or a folder of tables",
     "the thermonuclear rate tables: reference (built in, bit for bit), primat-2023 (with 1-sigma factors) or a "
     "folder with one file per reaction it changes (docs/rate-sets.md); a point-list column takes the names only",
     "the thermonuclear rate tables: reference (the built-in\n"
     "tables, bit for bit) or primat-2023 (the PRIMAT compilation\n"
     "of 2023, with 1-sigma factors), or a folder with one file per\n"
     "reaction it changes (CODE.txt, rows T9 rate [f], # comments;\n"
     "see docs/rate-sets.md) [default {def}]. The names reference\n"
     "and primat-2023 always mean the built-in sets: give a folder\n"
     "of that name as ./NAME. --rate-factor applies on top.\n"
     "Output names the set (a rates column in csv, a \"rates\" key\n"
     "in json; rates=NAME after a table line for a set other than\n"
     "reference)"},
    {Param::rates_base, "rates_base", "--rates-base", "NAME", nullptr, "", ParamKind::choice, 0.0, 0.0, 0,
     param_detail::none, "reference", "reference|primat-2023",
     "the built-in set the reactions without a file in the rates folder come from",
     "the set the reactions without a file in the --rates folder\n"
     "come from: reference or primat-2023 [default {def}]"},
    {Param::sensitivities, "sensitivities", "--sensitivities", "", nullptr, "", ParamKind::flag, 0.0, 0.0, 0,
     param_detail::none, "", "", "print d ln X / d ln p at the point for each rate, tau_n, eta10 and N_nu",
     "print d ln X / d ln p at the point for X = Yp, D/H, 3He/H,\n"
     "7Li/H and p each rate (factors e^+-0.02), tau_n, eta10 and N_nu,\n"
     "by central differences at accuracy high; one row per\n"
     "parameter (csv header parameter,Yp,D_H,He3_H,Li7_H then\n"
     "accuracy,eta10_convention,history,rates, which every csv row\n"
     "and JSON object names; rows named by the code, tau_n, eta10,\n"
     "N_nu), and a row dN_nu with the plain derivatives dX/dN_nu"},
    {Param::mc, "mc", "--mc", "N", nullptr, "", ParamKind::count, 2.0, 100000.0, 0, param_detail::none, "",
     "an integer from {lo} to {hi} (the number of draws)",
     "Monte Carlo of N draws: the rates from the set's 1-sigma factors (rate f^z), or as the rate-sigma file "
     "names them, and tau_n",
     "Monte Carlo of N draws ({lo} to {hi}) at accuracy high, one\n"
     "standard normal z per reaction and draw: a rate named in the\n"
     "--rate-sigma file is multiplied by exp(sigma z); every other\n"
     "rate whose set has 1-sigma factors f(T9) becomes\n"
     "rate(T9) f(T9)^z; tau_n moves by sigma_s z (sigma_s from the\n"
     "file, else 0.5 s when any rate is drawn from the set). Without\n"
     "--rate-sigma every rate of the set needs factors. Prints the\n"
     "mean and standard deviation of each abundance and their\n"
     "covariance and correlation matrices (csv header\n"
     "statistic,Yp,D_H,He3_H,Li7_H then what made them, as for\n"
     "--sensitivities; rows mean, sd, cov_X, corr_X).\n"
     "With --cmb-table: N draws per grid point fill the sig columns"},
    {Param::rate_sigma, "rate_sigma", "--rate-sigma", "FILE", nullptr, "", ParamKind::file, 0.0, 0.0, 0,
     param_detail::none, "", "the file of lines CODE SIGMA",
     "1-sigma uncertainties for the Monte Carlo: lines CODE SIGMA (of ln rate) and optionally tau_n SIGMA_S",
     "the 1-sigma uncertainties for --mc: lines CODE SIGMA (SIGMA\n"
     "of ln rate, 0 to 1) and optionally tau_n SIGMA_S (seconds,\n"
     "0 to 20); blank lines and # comments allowed, each code once"},
    {Param::mc_draws, "mc_draws", "--mc-draws", "FILE", nullptr, "", ParamKind::file, 0.0, 0.0, 0,
     param_detail::none, "none", "the name of the csv file to write",
     "also write every draw of the Monte Carlo (normals, tau_n, abundances) as csv to FILE",
     "also write every draw of --mc to the csv FILE: header\n"
     "draw,tau_n_s,z_npg,..,z_tpg,Yp,D_H,He3_H,Li7_H"},
    {Param::seed, "seed", "--seed", "S", nullptr, "", ParamKind::seed, 0.0, 18446744073709551615.0, 0, 20190327.0, "",
     "an integer from 0 to 18446744073709551615", "seed of the Monte Carlo draws",
     "seed of the draws, an integer from 0 to 2^64-1 [default\n"
     "{def}]; the draws do not depend on --threads"},
    {Param::cmb_table, "cmb_table", "--cmb-table", "FILE", nullptr, "", ParamKind::file, 0.0, 0.0, 0,
     param_detail::none, "", "the name of the table file to write",
     "write the table of Yp and D/H for CMB codes to FILE (at accuracy high)",
     "write the table of Yp and D/H for CMB codes to FILE: comment\n"
     "lines (#), the last naming the columns\n"
     "  ombh2 eta10 DeltaN Yp Yp^BBN sig(Yp^BBN) D/H sig(D/H)\n"
     "then one row per grid point, ombh2 varying fastest; ombh2 as\n"
     "--omega-b-h2, N_nu = 3 + DeltaN (neutrinos decoupled\n"
     "instantaneously), Yp the true mass fraction, Yp^BBN = 4 y(4He);\n"
     "all at accuracy high. The sig columns are 0 without --mc.\n"
     "The file is written whole or not at all. CAMB reads it with\n"
     "camb.bbn.BBN_table_interpolator: give a path with a slash\n"
     "(./FILE), CAMB looks for a bare name in its own folder"},
    {Param::grid_ombh2, "grid_ombh2", "--grid-ombh2", "FROM:TO:COUNT", nullptr, "", ParamKind::span,
     param_detail::omega_b_h2_lo, param_detail::omega_b_h2_hi, 1000, param_detail::none,
     "52 values, 0.005 to 0.040", "FROM:TO:COUNT (FROM < TO from {lo} to {hi}, COUNT an integer from 4 to {count})",
     "the Omega_b h^2 axis of the CMB table",
     "the ombh2 values of the table: COUNT (4 to {count}, as CMB codes'\n"
     "splines need) from FROM to TO, FROM < TO, both {lo} to {hi}, each\n"
     "FROM + i (TO - FROM)/(COUNT - 1) rounded to the decimals of the\n"
     "step (0.02:0.026:4 gives 0.022) [default 0.005 to 0.040\n"
     "every 0.001 and every 0.0002 from 0.020 to 0.024: 52 values]"},
    {Param::grid_dn, "grid_dn", "--grid-dn", "FROM:TO:COUNT", nullptr, "", ParamKind::span,
     param_detail::n_nu_lo - 3.0, param_detail::n_nu_hi - 3.0, 1000, param_detail::none, "-3:7:21",
     "FROM:TO:COUNT (FROM < TO from {lo} to {hi}, COUNT an integer from 4 to {count})",
     "the DeltaN axis of the CMB table, N_nu = 3 + DeltaN",
     "the DeltaN values of the table, {lo} to {hi}, COUNT 4 to {count},\n"
     "as --grid-ombh2 [default {def}]"},
    {Param::table_format, "table_format", "--table-format", "F", nullptr, "", ParamKind::choice, 0.0, 0.0, 0,
     param_detail::none, "camb", "camb or class", "the layout of the CMB table",
     "the layout of --cmb-table [default {def}]:\n"
     "camb   the comment lines and the eight columns above\n"
     "class  the numbers of ombh2 and DeltaN values on the first line,\n"
     "       then omega_b DeltaN YHe (YHe = Yp): CLASS's sBBN file\n"
     "       (not with --mc)"},
    {Param::threads, "threads", "--threads", "N", nullptr, "", ParamKind::count, 1.0, 1024.0, 0, 0.0,
     "the machine's cores", "an integer from {lo} to {hi}",
     "threads for the points of a scan, list, table, sensitivities or Monte Carlo; results do not depend on it",
     "run the points of a scan on N threads, {lo} to {hi}\n"
     "[default: the machine's cores]; results and output do not\n"
     "depend on it"},
    {Param::quiet, "quiet", "--quiet", "", nullptr, "", ParamKind::flag, 0.0, 0.0, 0, param_detail::none, "", "",
     "no stage lines on standard error but warnings (the sources of the reaction rates are left out), no progress",
     "no stage lines on standard error but warnings (the\n"
     "sources of the reaction rates are left out), no progress"},
};

inline constexpr std::size_t n_parameters = sizeof parameter_table / sizeof parameter_table[0];

// The entry of p.
constexpr const Parameter& parameter(Param p) { return parameter_table[static_cast<std::size_t>(p)]; }

namespace param_detail {
constexpr bool in_order() {
    for (std::size_t i = 0; i < n_parameters; ++i)
        if (static_cast<std::size_t>(parameter_table[i].id) != i) return false;
    return true;
}
static_assert(in_order(), "the entries of parameter_table follow the order of Param");
}  // namespace param_detail

// The entry of bbn's option (the name without "=VALUE"), or nullptr.
const Parameter* parameter_of_option(std::string_view option);

// The entry of a point-list column, or nullptr; a reaction code gives the
// rate_factor entry.
const Parameter* parameter_of_column(std::string_view column);

// text with the placeholders filled from p (see above).
std::string parameter_text(const Parameter& p, const char* text);

// What a value of p must look like, in the words of the messages.
inline std::string accepted_text(const Parameter& p) { return parameter_text(p, p.form); }

// The default of p as the documentation shows it ("" when it has none).
inline std::string default_text(const Parameter& p) { return parameter_text(p, "{def}"); }

// The limits the front ends check, read from the table.
inline constexpr double eta10_min = parameter(Param::eta10).lo;
inline constexpr double eta10_max = parameter(Param::eta10).hi;
inline constexpr double omega_b_h2_cmb_min = parameter(Param::omega_b_h2).lo;
inline constexpr double omega_b_h2_cmb_max = parameter(Param::omega_b_h2).hi;
inline constexpr double n_nu_min = parameter(Param::n_nu).lo;
inline constexpr double n_nu_max = parameter(Param::n_nu).hi;
inline constexpr double tau_n_min = parameter(Param::tau_n).lo;
inline constexpr double tau_n_max = parameter(Param::tau_n).hi;
inline constexpr double delta_n_eff_min = parameter(Param::delta_n_eff).lo;
inline constexpr double delta_n_eff_max = parameter(Param::delta_n_eff).hi;
inline constexpr double rate_factor_max = parameter(Param::rate_factor).hi;
inline constexpr int scan_count_max = parameter(Param::scan_eta10).count_max;
inline constexpr int grid_count_max = parameter(Param::grid_ombh2).count_max;
inline constexpr unsigned threads_max = static_cast<unsigned>(parameter(Param::threads).hi);
inline constexpr int mc_draws_min = static_cast<int>(parameter(Param::mc).lo);
inline constexpr int mc_draws_max = static_cast<int>(parameter(Param::mc).hi);
// DeltaN of the cmb table: N_nu = 3 + DeltaN in the checked range of N_nu.
inline constexpr double delta_n_min = parameter(Param::grid_dn).lo;
inline constexpr double delta_n_max = parameter(Param::grid_dn).hi;
inline constexpr std::uint64_t default_seed = static_cast<std::uint64_t>(parameter(Param::seed).def);

}  // namespace bbn
