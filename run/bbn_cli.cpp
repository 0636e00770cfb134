// Options of the bbn program and the layouts of what it writes.
#include "run/bbn_cli.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "network/rate_codes.hpp"
#include "platform/fortran_format.hpp"
#include "run/run_sequence.hpp"

namespace bbn::cli {

namespace {

// "a number from 0.5 to 20"
std::string range_text(double lo, double hi) {
    // The %g form keeps six significant digits and drops trailing zeros, so 20.0 prints as 20 and
    // 0.0019 as 0.0019. A limit needing more digits would be rounded in the message, though not in
    // the test.
    char buf[96];
    std::snprintf(buf, sizeof buf, "a number from %g to %g", lo, hi);
    return buf;
}

// A finite decimal number and nothing else (no blanks, no trailing text).
bool read_number(const char* s, double& v) {
    // strtod skips leading white space itself, so a leading blank, tab or newline has to be turned
    // away before the call; otherwise " 6" would read as 6.
    if (*s == '\0' || *s == ' ' || *s == '\t' || *s == '\n') return false;
    char* end = nullptr;
    v = std::strtod(s, &end);
    // end == s means nothing was converted, and a character left at end means trailing text, as in
    // "6x". isfinite refuses "nan", "inf" and overflow such as 1e999. v is overwritten even on
    // failure, so callers may use it only after true.
    return end != s && *end == '\0' && std::isfinite(v);
}

// A plain decimal integer (digits only).
bool read_count(const char* s, int& n) {
    // Without this test an empty string would skip the loop and be accepted as 0.
    if (*s == '\0') return false;
    long v = 0;
    for (const char* c = s; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
        // Testing after each digit keeps v at or below 1000000 before the next multiplication, so
        // the product fits even a 32-bit long however many digits follow. Leading zeros pass:
        // "007" gives 7.
        if (v > 1000000) return false;
    }
    n = static_cast<int>(v);
    return true;
}

// Both ends belong to the range. A NaN fails both comparisons and so counts as outside.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

std::string quoted(const char* s) { return std::string("'") + s + "'"; }

// The limits are spelled out as text here, while check_scan tests against eta10_min, eta10_max and
// scan_count_max; a change to those constants must be repeated in this string.
const char* const scan_form = "FROM:TO:COUNT (FROM and TO different eta10 values from 0.5 to 20, COUNT an integer from 2 to 1000)";

// Returns an empty string on success and the complete error line otherwise. opt is written only
// after the last check, so a refused value leaves the scan fields as they were. value must not be
// null; parse tests that first.
std::string check_scan(const char* value, Options& opt) {
    const std::string bad = std::string("bbn: --scan-eta10 expects ") + scan_form + ", got " + quoted(value);
    const char* c1 = std::strchr(value, ':');
    if (c1 == nullptr) return bad;
    const char* c2 = std::strchr(c1 + 1, ':');
    // Exactly two colons are required: "1:10" and "1:10:10:2" are both refused.
    if (c2 == nullptr || std::strchr(c2 + 1, ':') != nullptr) return bad;
    // read_number needs text that ends where the number ends, so the first two parts are copied
    // out. For "1:10:10" they are "1" and "10"; the count runs to the end of value and needs no
    // copy.
    const std::string from(value, c1);
    const std::string to(c1 + 1, c2);
    double a = 0.0;
    double b = 0.0;
    int n = 0;
    if (!read_number(from.c_str(), a) || !read_number(to.c_str(), b) || !read_count(c2 + 1, n)) return bad;
    // Equal ends are refused, but a may exceed b: 20:5:4 is a valid falling scan.
    if (!within(a, eta10_min, eta10_max) || !within(b, eta10_min, eta10_max) || a == b) return bad;
    // The lower limit of 2 also protects runs_of, which divides by the count minus 1.
    if (n < 2 || n > scan_count_max) return bad;
    opt.scan = true;
    opt.scan_from = a;
    opt.scan_to = b;
    opt.scan_count = n;
    return "";
}

const char* const rate_factor_form =
    "CODE=F (CODE one of npg dpg ddn ddp tdn tag hnp hdp hag lpa bnp tpg, F a number above 0 and at most 1000)";

// Handles one CODE=F pair and may be called several times in a parse, each call filling one slot.
// Unlike check_scan it tests for a null value itself.
std::string check_rate_factor(const char* value, Options& opt) {
    if (value == nullptr) return std::string("bbn: --rate-factor needs a value: ") + rate_factor_form;
    const std::string bad = std::string("bbn: --rate-factor expects ") + rate_factor_form + ", got " + quoted(value);
    // The split is at the first equals sign of value. For --rate-factor=dpg=1.2, parse has already
    // cut at the first sign of the whole argument, so value arrives as "dpg=1.2" and gives code
    // "dpg" and factor 1.2.
    const char* eq = std::strchr(value, '=');
    if (eq == nullptr) return bad;
    const std::string code(value, eq);
    const int slot = slot_of_code(code.c_str());
    double f = 0.0;
    // Slot 0 stands for an unknown code and must be refused before slot is used as an index below.
    // The order of the tests also ensures f is compared only after it has been read.
    if (slot == 0 || !read_number(eq + 1, f) || !(f > 0.0 && f <= 1000.0)) return bad;
    // parse exempts this option from its own repeat test, so a reaction named twice is caught
    // here, by slot.
    if (opt.rate_factor_given[slot]) return "bbn: --rate-factor " + code + " given twice";
    opt.rate_factor_given[slot] = true;
    opt.par.rate_factor[slot] = f;
    return "";
}

}  // namespace

// Returns an empty string when the arguments are good, otherwise one line without a line break for
// the caller to print. After an error opt may be partly filled and must not be used. The file
// names in opt point into argv, which therefore has to outlive opt.
std::string parse(int argc, const char* const* argv, Options& opt) {
    // The initialiser is positional, so its order must follow the fields of Options. It also
    // clears whatever an earlier call left in opt.
    opt = Options{Action::run, default_parameters(), false, 0.0, 0.0, 0, Format::table, nullptr, 0, nullptr, {}};
    // Help and version are looked for in a pass of their own, so they win over errors elsewhere:
    // --eta10 999 --help shows the help. The first of them on the line decides, and a word
    // standing where a value belongs counts too.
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
                     {"--rate-factor", false}};
    // Name of the option that has already fixed the baryon density, or null while none has.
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
        // k points into the known array itself, not at a copy, so that the seen flag set below is
        // still there for later arguments.
        Known* k = nullptr;
        for (Known& c : known)
            if (name == c.name) k = &c;
        // A stray word that follows no option, such as a second value, also ends here.
        if (k == nullptr) return "bbn: unknown option " + quoted(arg) + " (bbn --help lists the options)";
        // --rate-factor may be given once per reaction.
        if (k->seen && std::strcmp(k->name, "--rate-factor") != 0)
            return std::string("bbn: ") + k->name + " given twice";
        k->seen = true;
        if (value == nullptr) {
            // Only a leading double dash stops the next argument from being taken as the value. A
            // single dash passes, so "-1" reaches the range check with its proper message and "-"
            // can stand for standard input. Taking the value advances i, so it is not read again
            // as an option. A missing value stays null, whereas --name= gives an empty string.
            if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) value = argv[++i];
        }

        const std::string opt_name = k->name;
        if (opt_name == "--eta10" || opt_name == "--omega-b-h2" || opt_name == "--scan-eta10" ||
            opt_name == "--points") {
            // These four options exclude one another whatever their order. The repeat test above
            // has already dealt with the same option given twice, so the two names in the message
            // differ.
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
            else return std::string("bbn: --format expects ") + form + ", got " + quoted(value);
        } else if (opt_name == "--threads") {
            const char* form = "an integer from 1 to 1024";
            if (value == nullptr) return std::string("bbn: --threads needs a value: ") + form;
            int n = 0;
            if (!read_count(value, n) || n < 1 || n > static_cast<int>(threads_max))
                return std::string("bbn: --threads expects ") + form + ", got " + quoted(value);
            opt.threads = static_cast<unsigned>(n);
        } else if (opt_name == "--accuracy") {
            const char* form = "reference or high";
            if (value == nullptr) return std::string("bbn: --accuracy needs a value: ") + form;
            if (!accuracy_of(value, opt.par.accuracy))
                return std::string("bbn: --accuracy expects ") + form + ", got " + quoted(value);
        } else if (opt_name == "--rate-factor") {
            const std::string e = check_rate_factor(value, opt);
            if (!e.empty()) return e;
        } else if (opt_name == "--points") {
            // An empty value is treated like a missing one. The name is only stored here; parse
            // opens no file.
            if (value == nullptr || *value == '\0')
                return "bbn: --points needs a value: the csv file of the points, or - for standard input";
            opt.points_file = value;
        } else if (opt_name == "--evolution") {
            if (value == nullptr || *value == '\0') return "bbn: --evolution needs a value: the name of the csv file to write";
            opt.evolution_file = value;
        } else {
            // The four plain numeric options share this branch. The last else in each chain stands
            // for --tau-n, so a new name added to known without a branch of its own would be
            // checked and stored as the neutron lifetime.
            double lo = 0.0;
            double hi = 0.0;
            if (opt_name == "--eta10") { lo = eta10_min; hi = eta10_max; }
            else if (opt_name == "--omega-b-h2") { lo = omega_b_h2_cmb_min; hi = omega_b_h2_cmb_max; }
            else if (opt_name == "--n-nu") { lo = n_nu_min; hi = n_nu_max; }
            else { lo = tau_n_min; hi = tau_n_max; }
            const std::string form = range_text(lo, hi);
            if (value == nullptr) return "bbn: " + opt_name + " needs a value: " + form;
            double v = 0.0;
            if (!read_number(value, v) || !within(v, lo, hi))
                return "bbn: " + opt_name + " expects " + form + ", got " + quoted(value);
            if (opt_name == "--eta10") {
                // The quote and the number are set together, because the same field holds either
                // eta10 or Omega_b h^2 and means nothing without its quote.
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
    return "";
}

// The place in the returned vector fixes the run number: main counts from 1 in this order. A scan
// ignores the baryon density in opt.par but copies its other parameters into every run.
std::vector<BbnParameters> runs_of(const Options& opt) {
    std::vector<BbnParameters> runs;
    if (!opt.scan) {
        runs.push_back(opt.par);
        return runs;
    }
    // For 1:10:10 the step is exactly 1 and the values are those of eta_scan.
    const double step = (opt.scan_to - opt.scan_from) / static_cast<double>(opt.scan_count - 1);
    for (int i = 1; i <= opt.scan_count; ++i) {
        // Each value is computed from the index rather than by adding up steps, so rounding does
        // not build up along the scan. For 20:5:4 the step is -5 and the values are 20, 15, 10 and
        // 5.
        const double eta10 = opt.scan_from + static_cast<double>(i - 1) * step;
        BbnParameters p = opt.par;
        p.baryon_quote = BaryonQuote::eta10;
        p.baryon = eta10;
        runs.push_back(p);
    }
    return runs;
}

// The ranges, defaults and column names are literal text, so they must be kept in step with the
// constants in bbn_api.hpp, default_parameters and the header functions below. The text ends with
// its own line break, so the caller adds none.
std::string help_text() {
    return R"(Usage: bbn [--eta10 X | --omega-b-h2 X | --scan-eta10 FROM:TO:COUNT | --points FILE]
           [--n-nu X] [--tau-n S] [--format table|csv|json] [--evolution FILE]
           [--accuracy reference|high] [--rate-factor CODE=F ...] [--threads N]
       bbn --help | --version

Big-Bang nucleosynthesis: primordial Yp (4He mass fraction), D/H, 3He/H and
7Li/H (number ratios; tritium counted as 3He, 7Be as 7Li) for the given
baryon density, number of neutrino species and neutron lifetime.

Options (also accepted as --option=VALUE):
  --eta10 X          baryon-to-photon ratio eta10 = 1e10 n_b/n_gamma, 0.5 to 20;
                     the run uses Omega_b h^2 = X * 3.6521e-3 (as eta_scan)
  --omega-b-h2 X     Omega_b h^2 as quoted from the microwave background,
                     0.0019 to 0.073; the run uses 0.99398 times it (as single_run)
                     [default 0.02225, i.e. eta10 = 6.0923]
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
                            run,eta10,omega_b_h2,N_nu,tau_n_s,Yp,D_H,He3_H,Li7_H,status
                            then one row per run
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
  --accuracy A       reference (the programs' integration, bit for bit) or
                     high (converged abundances) [default reference]
  --rate-factor CODE=F
                     multiply the forward rate of one reaction by F (the reverse
                     follows by detailed balance); CODE one of npg dpg ddn ddp
                     tdn tag hnp hdp hag lpa bnp tpg; once per reaction
  --threads N        run the points of a scan on N threads, 1 to 1024
                     [default: the machine's cores]; results and output do not
                     depend on it
  --help, -h         this text
  --version          the program's version

Only the results go to standard output; the lines the stages print (sources
of the reaction rates, warnings) go to standard error, with the progress of a
long scan when standard error is a terminal. Numbers in csv and json are the
shortest decimals that read back as the same doubles. Each run of a scan
starts from a fresh state, as a run alone in its own process would; output is
in the order of the runs.

Exit status: 0 done; 1 a stop inside a stage in one or more runs (STOP <text>
on standard error; every other run is still written); 2 bad arguments (one
line on standard error, nothing run or written) or a file or standard output
that could not be written.
)";
}

std::string version_text() { return "bbn (TALVEN version 27/03/2019, physical constants 14/06/18)"; }

// A stop takes precedence: a run that gave up on a step and later stopped is reported as STOP.
std::string status_of(const PointOutcome& o) {
    if (o.stopped) return "STOP " + o.stop_text;
    if (o.results.give_ups > 0) return "gave_up";
    return "ok";
}

std::string table_header() { return results_header(); }

std::string table_line(const BbnResults& r, const std::string& status) {
    std::string line = results_line(r.eta10, r.omega_b_h2, r.tau_n, Ratios{r.yp, r.d_h, r.he3_h, r.li7_h});
    // The mark is appended only for other states, so the line of a normal run keeps exactly the
    // layout of results_line. The comparison relies on the spelling used by status_of.
    if (status != "ok") line += "  " + status;
    return line;
}

namespace {

// A csv field: quoted (with doubled quotes) when it holds a comma, a quote
// or a line break.
void put_csv_text(std::string& line, const std::string& text) {
    // The stop text can hold such characters. A status of STOP a,b is written as "STOP a,b" in
    // quotes and stays one field, while ok is written bare.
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
    // The bytes are taken as unsigned because a signed char would make those from 0x80 up
    // negative, and the test below 0x20 would then escape them as control characters.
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
    // NaN and infinity get fixed spellings here, which suit csv. json_line must catch them before
    // calling, since JSON has no such numbers.
    if (std::isnan(v)) {
        line += "nan";
        return;
    }
    if (std::isinf(v)) {
        line += v < 0.0 ? "-inf" : "inf";
        return;
    }
    // to_chars without a precision gives the shortest text that reads back as the same double,
    // whatever the locale. That takes at most 24 characters, so the buffer cannot run out and the
    // error code is not tested. No closing zero is written, hence the append up to res.ptr.
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, res.ptr);
}

std::string csv_header() { return "run,eta10,omega_b_h2,N_nu,tau_n_s,Yp,D_H,He3_H,Li7_H,status"; }

std::string csv_line(int run, const BbnResults& r, const std::string& status) {
    std::string line = std::to_string(run);
    // The order must match the names in csv_header, which lie between run and status.
    const double v[] = {r.eta10, r.omega_b_h2, r.n_nu, r.tau_n, r.yp, r.d_h, r.he3_h, r.li7_h};
    for (double x : v) {
        line += ',';
        put_number(line, x);
    }
    line += ',';
    put_csv_text(line, status);
    return line;
}

std::string json_line(int run, const BbnResults& r, const std::string& status) {
    // keys and v are parallel arrays and the loop below has a fixed bound of 8, so a new quantity
    // needs a change in all three places.
    const char* const keys[] = {"eta10", "omega_b_h2", "N_nu", "tau_n_s", "Yp", "D_H", "He3_H", "Li7_H"};
    const double v[] = {r.eta10, r.omega_b_h2, r.n_nu, r.tau_n, r.yp, r.d_h, r.he3_h, r.li7_h};
    std::string line = "{\"run\":" + std::to_string(run);
    for (int i = 0; i < 8; ++i) {
        line += ",\"";
        line += keys[i];
        line += "\":";
        // JSON has no NaN or infinity.
        if (std::isfinite(v[i])) put_number(line, v[i]);
        else line += "null";
    }
    line += ",\"status\":";
    put_json_text(line, status);
    line += '}';
    return line;
}

std::string evolution_header() { return "run,time_s,T_K,T_nu_K,z_plus_1,X_n,X_p,X_D,X_T,X_He3,X_He4,X_Li7,X_Be7"; }

// Rebuilds line from empty, so the caller can pass the same string for every step and reuse its
// storage. The run number goes through a local buffer for the same reason, avoiding a temporary
// string. No line break is added.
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
    // mass_frac counts from 1. evolution_header names eight nuclides literally, so a change of
    // n_nuc or of the nuclide order must be made there too.
    for (int k = 1; k <= n_nuc; ++k) {
        line += ',';
        put_number(line, p.mass_frac(k));
    }
}

}  // namespace bbn::cli
