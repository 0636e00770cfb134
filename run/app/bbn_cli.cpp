// Options of the bbn program and the layouts of what it writes.
#include "run/app/bbn_cli.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "network/rate_codes.hpp"
#include "platform/fortran_format.hpp"
#include "run/app/run_sequence.hpp"
#include "run/api/text_fields.hpp"

namespace bbn::cli {

namespace {

// A plain decimal integer (digits only).
bool read_count(const char* s, int& n) {
    if (*s == '\0') return false;
    long v = 0;
    for (const char* c = s; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
        if (v > 1000000) return false;
    }
    n = static_cast<int>(v);
    return true;
}

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// FROM:TO:COUNT split into two decimal numbers and a count; false for any
// other form.
bool read_span(const char* value, double& from, double& to, int& count) {
    const char* c1 = std::strchr(value, ':');
    if (c1 == nullptr) return false;
    const char* c2 = std::strchr(c1 + 1, ':');
    if (c2 == nullptr || std::strchr(c2 + 1, ':') != nullptr) return false;
    return read_decimal(std::string(value, c1), from) && read_decimal(std::string(c1 + 1, c2), to) &&
           read_count(c2 + 1, count);
}

const char* const scan_form = "FROM:TO:COUNT (FROM and TO different eta10 values from 0.5 to 20, COUNT an integer from 2 to 1000)";

std::string check_scan(const char* value, Options& opt) {
    const std::string bad = std::string("bbn: --scan-eta10 expects ") + scan_form + ", got " + shown_text(value);
    double a = 0.0;
    double b = 0.0;
    int n = 0;
    if (!read_span(value, a, b, n)) return bad;
    if (!within(a, eta10_min, eta10_max) || !within(b, eta10_min, eta10_max) || a == b) return bad;
    if (n < 2 || n > scan_count_max) return bad;
    opt.scan = true;
    opt.scan_from = a;
    opt.scan_to = b;
    opt.scan_count = n;
    return "";
}

const char* const rate_factor_form =
    "CODE=F (CODE one of npg dpg ddn ddp tdn tag hnp hdp hag lpa bnp tpg, F a number above 0 and at most 1000)";

std::string check_rate_factor(const char* value, Options& opt) {
    if (value == nullptr) return std::string("bbn: --rate-factor needs a value: ") + rate_factor_form;
    const std::string bad = std::string("bbn: --rate-factor expects ") + rate_factor_form + ", got " + shown_text(value);
    const char* eq = std::strchr(value, '=');
    if (eq == nullptr) return bad;
    const std::string code(value, eq);
    const int slot = slot_of_code(code.c_str());
    double f = 0.0;
    if (slot == 0 || !read_decimal(eq + 1, f) || !(f > 0.0 && f <= 1000.0)) return bad;
    if (opt.rate_factor_given[slot]) return "bbn: --rate-factor " + code + " given twice";
    opt.rate_factor_given[slot] = true;
    opt.par.rate_factor[slot] = f;
    return "";
}

// A plain decimal integer that fits 64 bits unsigned.
bool read_u64(const char* s, std::uint64_t& n) {
    if (*s == '\0') return false;
    std::uint64_t v = 0;
    for (const char* c = s; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        const std::uint64_t d = static_cast<std::uint64_t>(*c - '0');
        if (v > (UINT64_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
    n = v;
    return true;
}

// FROM:TO:COUNT of a grid axis, FROM < TO both in [lo, hi].
std::string check_grid(const std::string& name, const char* value, double lo, double hi, GridAxis& axis) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "FROM:TO:COUNT (FROM < TO from %g to %g, COUNT an integer from 2 to %d)", lo, hi,
                  grid_count_max);
    const std::string form = buf;
    if (value == nullptr) return "bbn: " + name + " needs a value: " + form;
    const std::string bad = "bbn: " + name + " expects " + form + ", got " + shown_text(value);
    double a = 0.0;
    double b = 0.0;
    int n = 0;
    if (!read_span(value, a, b, n)) return bad;
    if (!within(a, lo, hi) || !within(b, lo, hi) || !(a < b) || n < 2 || n > grid_count_max) return bad;
    // FROM and TO a few units of the last place apart give equal neighbouring
    // values, and a table with two equal rows cannot be interpolated in.
    const std::vector<double> v = axis_values(GridAxis{a, b, n});
    for (std::size_t i = 1; i < v.size(); ++i)
        if (!(v[i - 1] < v[i]))
            return "bbn: " + name + " " + shown_text(value) +
                   " gives equal neighbouring values: FROM and TO are too close for COUNT";
    axis = GridAxis{a, b, n};
    return "";
}

template <std::size_t N, typename Known>
bool seen(const Known (&known)[N], const char* name) {
    for (const Known& k : known)
        if (std::strcmp(k.name, name) == 0) return k.seen;
    return false;
}

// The options that cannot go together, once every value is known.
template <std::size_t N, typename Known>
std::string check_combination(Options& opt, const Known (&known)[N], const char* baryon_option) {
    const bool cmb = opt.cmb_table_file != nullptr;
    const bool sens = opt.mode == Mode::sensitivities;
    const bool many = opt.scan || opt.points_file != nullptr;
    const char* const many_name = opt.scan ? "--scan-eta10" : "--points";
    if (cmb && sens) return "bbn: --sensitivities and --cmb-table cannot be combined";
    if (sens && many) return std::string("bbn: --sensitivities is for one point and cannot be combined with ") + many_name;
    if (sens && opt.mc_draws > 0) return "bbn: --sensitivities and --mc cannot be combined";
    if (cmb && baryon_option != nullptr)
        return std::string("bbn: --cmb-table makes its own grid of Omega_b h^2 and cannot be combined with ") +
               baryon_option + " (use --grid-ombh2)";
    if (cmb && seen(known, "--n-nu"))
        return "bbn: --cmb-table takes N_nu = 3 + DeltaN from its grid and cannot be combined with --n-nu (use --grid-dn)";
    if (!cmb && (opt.grid_ombh2_given || opt.grid_dn_given))
        return std::string("bbn: ") + (opt.grid_ombh2_given ? "--grid-ombh2" : "--grid-dn") + " needs --cmb-table";
    if (opt.mc_draws > 0 && opt.rate_sigma_file == nullptr) return "bbn: --mc needs --rate-sigma FILE";
    if (opt.mc_draws == 0 && opt.rate_sigma_file != nullptr) return "bbn: --rate-sigma needs --mc N";
    if (opt.mc_draws == 0 && seen(known, "--seed")) return "bbn: --seed needs --mc N";
    if (opt.mc_draws > 0 && many)
        return std::string("bbn: --mc is for one point or --cmb-table and cannot be combined with ") + many_name;
    const bool special = cmb || sens || opt.mc_draws > 0;
    const char* const what = cmb ? "--cmb-table" : sens ? "--sensitivities" : "--mc";
    if (special && opt.evolution_file != nullptr) return std::string("bbn: --evolution cannot be combined with ") + what;
    if (special && seen(known, "--accuracy") && opt.par.accuracy != Accuracy::high)
        return std::string("bbn: ") + what + " runs at --accuracy high";
    if (cmb && seen(known, "--format")) return "bbn: --format cannot be combined with --cmb-table (it writes its own file)";
    if (cmb) opt.mode = Mode::cmb_table;
    else if (opt.mc_draws > 0) opt.mode = Mode::monte_carlo;
    if (special) opt.par.accuracy = Accuracy::high;
    return "";
}

}  // namespace

std::string parse(int argc, const char* const* argv, Options& opt) {
    opt = Options{Action::run, default_parameters(), false, 0.0, 0.0, 0, Format::table, nullptr, 0, nullptr, {},
                  Mode::results, nullptr, GridAxis{}, false, GridAxis{}, false, 0, nullptr, default_seed};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            opt.action = Action::help;
            return "";
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            opt.action = Action::version;
            return "";
        }
    }

    struct Known {
        const char* name;
        bool seen;
    };
    Known known[] = {{"--eta10", false},  {"--omega-b-h2", false}, {"--n-nu", false},     {"--tau-n", false},
                     {"--scan-eta10", false}, {"--format", false},  {"--evolution", false},
                     {"--threads", false}, {"--points", false},     {"--accuracy", false},
                     {"--rate-factor", false}, {"--cmb-table", false}, {"--grid-ombh2", false},
                     {"--grid-dn", false}, {"--sensitivities", false}, {"--mc", false},
                     {"--rate-sigma", false}, {"--seed", false}, {"--eta10-convention", false},
                     {"--quiet", false}};
    const char* baryon_option = nullptr;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // --name VALUE or --name=VALUE
        std::string name = arg;
        const char* value = nullptr;
        const char* eq = std::strchr(arg, '=');
        if (std::strncmp(arg, "--", 2) == 0 && eq != nullptr) {
            name.assign(arg, eq);
            value = eq + 1;
        }
        Known* k = nullptr;
        for (Known& c : known)
            if (name == c.name) k = &c;
        if (k == nullptr) return "bbn: unknown option " + shown_text(arg) + " (bbn --help lists the options)";
        // --rate-factor may be given once per reaction.
        if (k->seen && std::strcmp(k->name, "--rate-factor") != 0)
            return std::string("bbn: ") + k->name + " given twice";
        k->seen = true;
        const std::string opt_name = k->name;
        // The options without a value.
        if (opt_name == "--sensitivities" || opt_name == "--quiet") {
            if (value != nullptr) return "bbn: " + opt_name + " takes no value, got " + shown_text(value);
            if (opt_name == "--quiet") opt.quiet = true;
            else opt.mode = Mode::sensitivities;
            continue;
        }
        if (value == nullptr) {
            if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) value = argv[++i];
        }

        if (opt_name == "--eta10" || opt_name == "--omega-b-h2" || opt_name == "--scan-eta10" ||
            opt_name == "--points") {
            if (baryon_option != nullptr)
                return "bbn: " + opt_name + " and " + baryon_option +
                       " both give the baryon density; use one of --eta10, --omega-b-h2, --scan-eta10, --points";
            baryon_option = k->name;
        }

        if (opt_name == "--scan-eta10") {
            if (value == nullptr) return std::string("bbn: --scan-eta10 needs a value: ") + scan_form;
            const std::string e = check_scan(value, opt);
            if (!e.empty()) return e;
        } else if (opt_name == "--format") {
            const char* form = "table, csv or json";
            if (value == nullptr) return std::string("bbn: --format needs a value: ") + form;
            if (std::strcmp(value, "table") == 0) opt.format = Format::table;
            else if (std::strcmp(value, "csv") == 0) opt.format = Format::csv;
            else if (std::strcmp(value, "json") == 0) opt.format = Format::json;
            else return std::string("bbn: --format expects ") + form + ", got " + shown_text(value);
        } else if (opt_name == "--threads") {
            const char* form = "an integer from 1 to 1024";
            if (value == nullptr) return std::string("bbn: --threads needs a value: ") + form;
            int n = 0;
            if (!read_count(value, n) || n < 1 || n > static_cast<int>(threads_max))
                return std::string("bbn: --threads expects ") + form + ", got " + shown_text(value);
            opt.threads = static_cast<unsigned>(n);
        } else if (opt_name == "--accuracy") {
            const char* form = "reference or high";
            if (value == nullptr) return std::string("bbn: --accuracy needs a value: ") + form;
            if (!accuracy_of(value, opt.par.accuracy))
                return std::string("bbn: --accuracy expects ") + form + ", got " + shown_text(value);
        } else if (opt_name == "--eta10-convention") {
            const char* form = "ratio or eta_scan";
            if (value == nullptr) return std::string("bbn: --eta10-convention needs a value: ") + form;
            if (!eta10_convention_of(value, opt.par.eta10_convention))
                return std::string("bbn: --eta10-convention expects ") + form + ", got " + shown_text(value);
        } else if (opt_name == "--rate-factor") {
            const std::string e = check_rate_factor(value, opt);
            if (!e.empty()) return e;
        } else if (opt_name == "--cmb-table") {
            if (value == nullptr || *value == '\0') return "bbn: --cmb-table needs a value: the name of the table file to write";
            opt.cmb_table_file = value;
        } else if (opt_name == "--grid-ombh2" || opt_name == "--grid-dn") {
            const bool ob = opt_name == "--grid-ombh2";
            const std::string e = check_grid(opt_name, value, ob ? omega_b_h2_cmb_min : delta_n_min,
                                             ob ? omega_b_h2_cmb_max : delta_n_max, ob ? opt.grid_ombh2 : opt.grid_dn);
            if (!e.empty()) return e;
            (ob ? opt.grid_ombh2_given : opt.grid_dn_given) = true;
        } else if (opt_name == "--mc") {
            const char* form = "an integer from 2 to 100000 (the number of draws)";
            if (value == nullptr) return std::string("bbn: --mc needs a value: ") + form;
            int n = 0;
            if (!read_count(value, n) || n < 2 || n > mc_draws_max)
                return std::string("bbn: --mc expects ") + form + ", got " + shown_text(value);
            opt.mc_draws = n;
        } else if (opt_name == "--rate-sigma") {
            if (value == nullptr || *value == '\0')
                return "bbn: --rate-sigma needs a value: the file of lines CODE SIGMA";
            opt.rate_sigma_file = value;
        } else if (opt_name == "--seed") {
            const char* form = "an integer from 0 to 18446744073709551615";
            if (value == nullptr) return std::string("bbn: --seed needs a value: ") + form;
            if (!read_u64(value, opt.seed)) return std::string("bbn: --seed expects ") + form + ", got " + shown_text(value);
        } else if (opt_name == "--points") {
            if (value == nullptr || *value == '\0')
                return "bbn: --points needs a value: the csv file of the points, or - for standard input";
            opt.points_file = value;
        } else if (opt_name == "--evolution") {
            if (value == nullptr || *value == '\0') return "bbn: --evolution needs a value: the name of the csv file to write";
            opt.evolution_file = value;
        } else {
            double lo = 0.0;
            double hi = 0.0;
            if (opt_name == "--eta10") { lo = eta10_min; hi = eta10_max; }
            else if (opt_name == "--omega-b-h2") { lo = omega_b_h2_cmb_min; hi = omega_b_h2_cmb_max; }
            else if (opt_name == "--n-nu") { lo = n_nu_min; hi = n_nu_max; }
            else { lo = tau_n_min; hi = tau_n_max; }
            const std::string form = range_text(lo, hi);
            if (value == nullptr) return "bbn: " + opt_name + " needs a value: " + form;
            double v = 0.0;
            if (!read_decimal(value, v) || !within(v, lo, hi))
                return "bbn: " + opt_name + " expects " + form + ", got " + shown_text(value);
            if (opt_name == "--eta10") {
                opt.par.baryon_quote = BaryonQuote::eta10;
                opt.par.baryon = v;
            } else if (opt_name == "--omega-b-h2") {
                opt.par.baryon_quote = BaryonQuote::omega_b_h2_cmb;
                opt.par.baryon = v;
            }
            else if (opt_name == "--n-nu") opt.par.n_nu = v;
            else opt.par.tau_n = v;
        }
    }
    return check_combination(opt, known, baryon_option);
}

std::vector<BbnParameters> runs_of(const Options& opt) {
    std::vector<BbnParameters> runs;
    if (!opt.scan) {
        runs.push_back(opt.par);
        return runs;
    }
    // For 1:10:10 the step is exactly 1 and the values are those of eta_scan.
    const double step = (opt.scan_to - opt.scan_from) / static_cast<double>(opt.scan_count - 1);
    // The rounding of step times COUNT - 1 can carry the last point a bit
    // past TO (0.5:20:290 gives 20.000000000000004, outside the checked
    // range); such a point is put on TO. No other point moves.
    const double lo = std::fmin(opt.scan_from, opt.scan_to);
    const double hi = std::fmax(opt.scan_from, opt.scan_to);
    for (int i = 1; i <= opt.scan_count; ++i) {
        const double eta10 = std::fmin(std::fmax(opt.scan_from + static_cast<double>(i - 1) * step, lo), hi);
        BbnParameters p = opt.par;
        p.baryon_quote = BaryonQuote::eta10;
        p.baryon = eta10;
        runs.push_back(p);
    }
    return runs;
}

std::string help_text() {
    return R"(Usage: bbn [--eta10 X | --omega-b-h2 X | --scan-eta10 FROM:TO:COUNT | --points FILE]
           [--n-nu X] [--tau-n S] [--format table|csv|json] [--evolution FILE]
           [--accuracy high|reference] [--eta10-convention ratio|eta_scan]
           [--rate-factor CODE=F ...] [--threads N] [--quiet]
       bbn --sensitivities [--eta10 X | --omega-b-h2 X] [--n-nu X] [--tau-n S]
           [--rate-factor CODE=F ...] [--format F] [--threads N]
       bbn --mc N --rate-sigma FILE [--seed S] [--eta10 X | --omega-b-h2 X]
           [--n-nu X] [--tau-n S] [--rate-factor CODE=F ...] [--format F] [--threads N]
       bbn --cmb-table FILE [--grid-ombh2 FROM:TO:COUNT] [--grid-dn FROM:TO:COUNT]
           [--tau-n S] [--rate-factor CODE=F ...] [--mc N --rate-sigma FILE [--seed S]]
           [--threads N]
       bbn --help | --version

Big-Bang nucleosynthesis: primordial Yp (4 y(4He), the helium-4 nucleon
fraction), D/H, 3He/H and 7Li/H (number ratios; tritium counted as 3He, 7Be
as 7Li) for the given baryon density, number of neutrino species and neutron
lifetime.

Options (also accepted as --option=VALUE):
  --eta10 X          baryon-to-photon ratio eta10 = 1e10 n_b/n_gamma of the run,
                     0.5 to 20: Omega_b h^2 = X * 3.65277e-3 as quoted from the
                     CMB (see --eta10-convention)
  --omega-b-h2 X     Omega_b h^2 as quoted from the microwave background,
                     0.0018 to 0.0731; the run uses 0.99398 times it (as single_run)
                     [default 0.02225, i.e. eta10 = 6.0913]
  --scan-eta10 FROM:TO:COUNT
                     COUNT runs (2 to 1000) at eta10 = FROM + (i-1)(TO-FROM)/(COUNT-1),
                     FROM and TO different values from 0.5 to 20; 1:10:10 gives
                     the runs of eta_scan
  --n-nu X           effective number of neutrino species, 0 to 10 [default 3]
  --tau-n S          neutron lifetime in seconds, 800 to 1000 [default 879.5]
  --format F         layout of the results on standard output [default table]:
                     table  the results header and lines of single_run/eta_scan,
                            with P1 = eta10, P2 = Omega_b h^2 of the run, P3 = tau_n (s);
                            a run that did not end normally is marked after its line
                     csv    header row
                            run,eta10,omega_b_h2,omega_b_h2_run,N_nu,tau_n_s,Yp,yp_mass,
                            D_H,He3_H,Li7_H,accuracy,eta10_convention,status
                            then one row per run: omega_b_h2 as quoted from the CMB
                            (as --omega-b-h2 takes it), omega_b_h2_run that of the
                            run, Yp = 4 y(4He), yp_mass the true mass fraction
                     json   JSON Lines: one object per run and line, with the keys
                            of the csv header
                     status is ok; gave_up (the integrator gave up on a step and
                     went on: results not to be trusted); or STOP <text> (a stop
                     inside a stage: no results, the other runs go on)
  --evolution FILE   write the abundance evolution as csv to FILE: header row
                     run,time_s,T_K,T_nu_K,z_plus_1,X_n,X_p,X_D,X_T,X_He3,X_He4,X_Li7,X_Be7
                     (time in s, photon and neutrino temperatures in K, 1+z, mass
                     fractions), one row per accepted network step; a scan writes
                     all its runs to the one file, told apart by the run column
  --points FILE      one run per row of the csv FILE (- reads standard input);
                     its header names some of eta10, omega_b_h2 (as
                     --omega-b-h2), N_nu, tau_n_s; an absent column takes the
                     value of --n-nu, --tau-n or the default. A malformed file
                     is refused (row and column named) before anything runs
  --accuracy A       high (converged abundances) or reference (the programs'
                     integration, bit for bit) [default high]
  --eta10-convention C
                     ratio: eta10 is the run's 1e10 n_b/n_gamma [default];
                     eta_scan: the conversion of eta_scan, Omega_b h^2 of the
                     run = eta10 * 3.6521e-3, and a CMB quote Y reported as
                     eta10 = Y / 3.6521e-3 as single_run prints it (with
                     --accuracy reference, --scan-eta10 1:10:10 then gives the
                     lines of eta_scan)
  --rate-factor CODE=F
                     multiply the forward rate of one reaction by F (the reverse
                     follows by detailed balance); CODE one of npg dpg ddn ddp
                     tdn tag hnp hdp hag lpa bnp tpg; once per reaction
  --sensitivities    print d ln X / d ln p at the point for X = Yp, D/H, 3He/H,
                     7Li/H and p each rate (factors e^+-0.02), tau_n, eta10 and N_nu,
                     by central differences at accuracy high; one row per
                     parameter (csv header parameter,Yp,D_H,He3_H,Li7_H; rows named
                     by the code, tau_n, eta10, N_nu), and a row dN_nu with the
                     plain derivatives dX/dN_nu
  --mc N             Monte Carlo of N draws (2 to 100000) at accuracy high: each
                     rate named in the --rate-sigma file is multiplied by
                     exp(sigma z), z standard normal, and tau_n moved by
                     sigma_s z; prints the mean and standard deviation of each
                     abundance (csv header statistic,Yp,D_H,He3_H,Li7_H; rows
                     mean, sd). With --cmb-table: N draws per grid point fill
                     the sig columns
  --rate-sigma FILE  the 1-sigma uncertainties for --mc: lines CODE SIGMA (SIGMA
                     of ln rate, 0 to 1) and optionally tau_n SIGMA_S (seconds,
                     0 to 20); blank lines and # comments allowed, each code once
  --seed S           seed of the draws, an integer from 0 to 2^64-1 [default
                     20190327]; the draws do not depend on --threads
  --cmb-table FILE   write the table of Yp and D/H for CMB codes to FILE: comment
                     lines (#), the last naming the columns
                       ombh2 eta10 DeltaN Yp Yp^BBN sig(Yp^BBN) D/H sig(D/H)
                     then one row per grid point, ombh2 varying fastest; ombh2 as
                     --omega-b-h2, N_nu = 3 + DeltaN (neutrinos decoupled
                     instantaneously), Yp the true mass fraction, Yp^BBN = 4 y(4He);
                     all at accuracy high. The sig columns are 0 without --mc.
                     The file is written whole or not at all
  --grid-ombh2 FROM:TO:COUNT
                     the ombh2 values of the table: COUNT (2 to 1000) from FROM to
                     TO, FROM < TO, both 0.0018 to 0.0731 [default 0.005 to 0.040
                     every 0.001 and every 0.0002 from 0.020 to 0.024: 52 values]
  --grid-dn FROM:TO:COUNT
                     the DeltaN values of the table, -3 to 7 [default -3:7:21]
  --threads N        run the points of a scan on N threads, 1 to 1024
                     [default: the machine's cores]; results and output do not
                     depend on it
  --quiet            no stage lines on standard error but warnings (the
                     sources of the reaction rates are left out), no progress
  --help, -h         this text
  --version          the program's version

Only the results go to standard output; the lines the stages print (sources
of the reaction rates, warnings) go to standard error, with the progress of a
long scan when standard error is a terminal. Numbers in csv and json are the
shortest decimals that read back as the same doubles. Each run of a scan
starts from a fresh state, as a run alone in its own process would; output is
in the order of the runs.

Exit status: 0 done; 1 a stop inside a stage in one or more runs (STOP <text>
on standard error; every other run is still written; for --sensitivities,
--mc and --cmb-table one line naming the run, and nothing written); 2 bad arguments (one
line on standard error, nothing run or written) or a file or standard output
that could not be written.
)";
}

std::string version_text() { return "bbn (TALVEN version 27/03/2019, physical constants 14/06/18)"; }

std::string status_of(const PointOutcome& o) {
    if (o.stopped) return "STOP " + o.stop_text;
    if (o.results.give_ups > 0) return "gave_up";
    return "ok";
}

std::string table_header() { return results_header(); }

std::string table_line(const BbnResults& r, const std::string& status) {
    std::string line = results_line(r.eta10, r.omega_b_h2_run, r.tau_n, Ratios{r.yp, r.d_h, r.he3_h, r.li7_h});
    if (status != "ok") line += "  " + status;
    return line;
}

namespace {

// A csv field: quoted (with doubled quotes) when it holds a comma, a quote
// or a line break.
void put_csv_text(std::string& line, const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

// A JSON string with the characters JSON requires escaped.
void put_json_text(std::string& line, const std::string& text) {
    line += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            line += '\\';
            line += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            line += buf;
        } else {
            line += static_cast<char>(c);
        }
    }
    line += '"';
}

}  // namespace

void put_number(std::string& line, double v) {
    if (std::isnan(v)) {
        line += "nan";
        return;
    }
    if (std::isinf(v)) {
        line += v < 0.0 ? "-inf" : "inf";
        return;
    }
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, res.ptr);
}

namespace {

// The columns of a results row after run: numbers, then the texts (what
// made the run, and how it ended).
constexpr int n_row_numbers = 10;
constexpr char row_number_keys[n_row_numbers][16] = {"eta10", "omega_b_h2", "omega_b_h2_run", "N_nu", "tau_n_s",
                                                     "Yp",    "yp_mass",    "D_H",            "He3_H", "Li7_H"};
constexpr int n_row_texts = 3;
constexpr char row_text_keys[n_row_texts][20] = {"accuracy", "eta10_convention", "status"};

void row_numbers(const BbnResults& r, double v[n_row_numbers]) {
    const double x[n_row_numbers] = {r.eta10, r.omega_b_h2_cmb, r.omega_b_h2_run, r.n_nu, r.tau_n,
                                     r.yp,    r.yp_mass,        r.d_h,            r.he3_h, r.li7_h};
    for (int i = 0; i < n_row_numbers; ++i) v[i] = x[i];
}

void row_texts(const BbnResults& r, const std::string& status, std::string t[n_row_texts]) {
    t[0] = accuracy_name(r.accuracy);
    t[1] = eta10_convention_name(r.eta10_convention);
    t[2] = status;
}

}  // namespace

std::string csv_header() {
    std::string h = "run";
    for (const char* k : row_number_keys) h += std::string(",") + k;
    for (const char* k : row_text_keys) h += std::string(",") + k;
    return h;
}

std::string csv_line(int run, const BbnResults& r, const std::string& status) {
    std::string line = std::to_string(run);
    double v[n_row_numbers];
    row_numbers(r, v);
    for (double x : v) {
        line += ',';
        put_number(line, x);
    }
    std::string t[n_row_texts];
    row_texts(r, status, t);
    for (const std::string& x : t) {
        line += ',';
        put_csv_text(line, x);
    }
    return line;
}

std::string json_line(int run, const BbnResults& r, const std::string& status) {
    double v[n_row_numbers];
    row_numbers(r, v);
    std::string line = "{\"run\":" + std::to_string(run);
    for (int i = 0; i < n_row_numbers; ++i) {
        line += ",\"";
        line += row_number_keys[i];
        line += "\":";
        // JSON has no NaN or infinity.
        if (std::isfinite(v[i])) put_number(line, v[i]);
        else line += "null";
    }
    std::string t[n_row_texts];
    row_texts(r, status, t);
    for (int i = 0; i < n_row_texts; ++i) {
        line += ",\"";
        line += row_text_keys[i];
        line += "\":";
        put_json_text(line, t[i]);
    }
    line += '}';
    return line;
}

namespace {

constexpr char abundance_keys[n_abund][6] = {"Yp", "D_H", "He3_H", "Li7_H"};

// A named row of four numbers in a layout; fmt is the printf format of a
// table cell (12 wide).
std::string named_row(const std::string& name, const double v[n_abund], Format f, const char* key, const char* fmt) {
    std::string line;
    switch (f) {
        case Format::table: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%-10s", name.c_str());
            line = buf;
            for (int k = 0; k < n_abund; ++k) {
                std::snprintf(buf, sizeof buf, fmt, v[k]);
                line += buf;
            }
            break;
        }
        case Format::csv:
            put_csv_text(line, name);
            for (int k = 0; k < n_abund; ++k) {
                line += ',';
                put_number(line, v[k]);
            }
            break;
        case Format::json:
            line = "{\"";
            line += key;
            line += "\":";
            put_json_text(line, name);
            for (int k = 0; k < n_abund; ++k) {
                line += ",\"";
                line += abundance_keys[k];
                line += "\":";
                if (std::isfinite(v[k])) put_number(line, v[k]);
                else line += "null";
            }
            line += '}';
            break;
    }
    return line;
}

std::string named_header(const char* key, Format f) {
    if (f == Format::csv) return std::string(key) + ",Yp,D_H,He3_H,Li7_H";
    char buf[96];
    std::snprintf(buf, sizeof buf, "%-10s%12s%12s%12s%12s", key, "Yp", "D/H", "3He/H", "7Li/H");
    return buf;
}

}  // namespace

std::vector<std::string> sensitivity_lines(const Sensitivities& s, Format f) {
    std::vector<std::string> lines;
    if (f != Format::json) lines.push_back(named_header("parameter", f));
    for (const SensitivityRow& r : s.rows) lines.push_back(named_row(r.name, r.d, f, "parameter", "%12.5f"));
    lines.push_back(named_row("dN_nu", s.dx_dn_nu, f, "parameter", "%12.4e"));
    return lines;
}

std::vector<std::string> spread_lines(const Spread& s, Format f) {
    std::vector<std::string> lines;
    if (f != Format::json) lines.push_back(named_header("statistic", f));
    lines.push_back(named_row("mean", s.mean, f, "statistic", "%12.5e"));
    lines.push_back(named_row("sd", s.sd, f, "statistic", "%12.5e"));
    return lines;
}

std::string evolution_header() { return "run,time_s,T_K,T_nu_K,z_plus_1,X_n,X_p,X_D,X_T,X_He3,X_He4,X_Li7,X_Be7"; }

void evolution_line(std::string& line, int run, const EvolutionPoint& p) {
    line.clear();
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, run);
    line.append(buf, res.ptr);
    const double cond[] = {p.time, p.temp, p.temp_nu, p.zplus1};
    for (double x : cond) {
        line += ',';
        put_number(line, x);
    }
    for (int k = 1; k <= n_nuc; ++k) {
        line += ',';
        put_number(line, p.mass_frac(k));
    }
}

}  // namespace bbn::cli
