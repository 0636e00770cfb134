// Options of the bbn program and the layouts of what it writes.
#include "run/app/bbn_cli.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "network/rate_codes.hpp"
#include "network/rate_set.hpp"
#include "platform/fortran_format.hpp"
#include "run/app/run_sequence.hpp"
#include "run/api/text_fields.hpp"

namespace bbn::cli {

namespace {

// A plain decimal integer (digits only).
bool read_count(const char* s, int& n) {
    // Without this test an empty text would skip the loop and read as 0.
    if (*s == '\0') return false;
    long v = 0;
    for (const char* c = s; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
        // Tested after each digit, so v is at most 1000000 before the next multiplication and
        // cannot overflow however long the text is. 1000000 itself is accepted and 1000001 is not.
        if (v > 1000000) return false;
    }
    n = static_cast<int>(v);
    return true;
}

// Both ends belong to the range, and a NaN fails the comparisons and so counts as outside.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// FROM:TO:COUNT split into two decimal numbers and a count; false for any
// other form.
bool read_span(const char* value, double& from, double& to, int& count) {
    // 0.5:20:290 is cut at its two colons into 0.5, 20 and 290. A missing colon or a third one
    // makes the whole text invalid.
    const char* c1 = std::strchr(value, ':');
    if (c1 == nullptr) return false;
    const char* c2 = std::strchr(c1 + 1, ':');
    if (c2 == nullptr || std::strchr(c2 + 1, ':') != nullptr) return false;
    // from and to may already be written when a later piece fails, so callers pass locals and use
    // them only after true is returned.
    return read_decimal(std::string(value, c1), from) && read_decimal(std::string(c1 + 1, c2), to) &&
           read_count(c2 + 1, count);
}

// FROM:TO:COUNT of a span entry: FROM and TO within the entry's range,
// COUNT from 2 to its count_max; false for any other form.
bool read_span_of(const Parameter& p, const char* value, double& from, double& to, int& count) {
    // The order matters: the ranges are tested only once read_span has filled the numbers.
    return read_span(value, from, to, count) && within(from, p.lo, p.hi) && within(to, p.lo, p.hi) && count >= 2 &&
           count <= p.count_max;
}

// CODE=F of --rate-factor into the factor of that reaction.
std::string set_rate_factor(const Parameter& p, const char* value, const std::string& bad, Options& opt) {
    // The first '=' of the value ends the code. With --rate-factor=npg=1.1, parse has already cut
    // the option off at the argument's first '=', and npg=1.1 arrives here.
    const char* eq = std::strchr(value, '=');
    if (eq == nullptr) return bad;
    const std::string code(value, eq);
    const int slot = slot_of_code(code.c_str());
    double f = 0.0;
    if (slot == 0 || !read_decimal(eq + 1, f) || !(f >= p.lo && f <= p.hi)) return bad;
    // parse lets this option repeat, so the test for a duplicate is made here for each reaction:
    // two different codes are fine, the same one twice is an error.
    if (opt.rate_factor_given[slot]) return std::string("bbn: ") + p.option + " " + code + " given twice";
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
        // Tests before multiplying whether v * 10 + d still fits. For v = 1844674407370955161 the
        // digit 5 gives exactly the largest 64-bit value and passes, while the digit 6 is refused.
        if (v > (UINT64_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
    // Written only on success, so a refused text leaves the caller's number as it was.
    n = v;
    return true;
}

// A grid axis of the cmb table from its span entry.
std::string set_grid(const Parameter& p, const char* value, const std::string& bad, GridAxis& axis) {
    double a = 0.0;
    double b = 0.0;
    int n = 0;
    // CAMB's and CLASS's splines need at least cmb_grid_count_min values.
    if (!read_span_of(p, value, a, b, n) || !(a < b) || n < cmb_grid_count_min) return bad;
    // FROM below TO does not by itself keep the points apart: with close ends and many values,
    // neighbours can round to the same double, so the values themselves are tested.
    if (!strictly_increasing(axis_values(GridAxis{a, b, n})))
        return std::string("bbn: ") + p.option + " " + shown_text(value) + " " + equal_neighbours_text;
    // Stored only after every test has passed; until then the caller's axis keeps what it held.
    axis = GridAxis{a, b, n};
    return "";
}

// Which entries were given on the command line.
struct Given {
    // Indexed by the numeric value of Param, so every id in use must be below n_parameters.
    bool seen[n_parameters] = {};
    bool operator[](Param p) const { return seen[static_cast<std::size_t>(p)]; }
};

// The options that cannot go together, once every value is known.
std::string check_combination(Options& opt, const Given& given, const char* baryon_option) {
    // The first conflict found is the one reported, so the order of the tests decides the message
    // when several apply. The mode and the forced accuracy are set only at the end, once nothing
    // has been refused.
    const bool cmb = opt.cmb_table_file != nullptr;
    const bool sens = opt.mode == Mode::sensitivities;
    const bool many = opt.scan || opt.points_file != nullptr;
    const char* const many_name = opt.scan ? "--scan-eta10" : "--points";
    if (cmb && sens) return "bbn: --sensitivities and --cmb-table cannot be combined";
    if (sens && many) return std::string("bbn: --sensitivities is for one point and cannot be combined with ") + many_name;
    if (sens && opt.mc_draws > 0) return "bbn: --sensitivities and --mc cannot be combined";
    // --scan-eta10 and --points also count as baryon options in parse, so this one test refuses
    // them with --cmb-table too.
    if (cmb && baryon_option != nullptr)
        return std::string("bbn: --cmb-table makes its own grid of Omega_b h^2 and cannot be combined with ") +
               baryon_option + " (use --grid-ombh2)";
    // --physics fills in what is not given otherwise.
    if (opt.physics == Physics::current) {
        // An option given explicitly wins over the preset. This must come before the tests on the
        // history below: --physics current --n-nu 3 is refused because the preset has by then
        // chosen the standard-model history, while adding --history reference makes it acceptable.
        if (!given[Param::history]) opt.par.history = History::standard_model;
        if (!given[Param::accuracy]) opt.par.accuracy = Accuracy::high;
        if (!given[Param::tau_n]) opt.par.tau_n = current_tau_n;
        if (!given[Param::rates]) opt.rates = current_rates;
    }
    const bool sm = opt.par.history == History::standard_model;
    if (sm && given[Param::n_nu])
        return "bbn: --n-nu cannot be combined with --history standard-model (it has three neutrino species; use "
               "--delta-n-eff for extra radiation)";
    if (!sm && given[Param::delta_n_eff])
        return "bbn: --delta-n-eff needs --history standard-model (the reference history takes --n-nu)";
    if (cmb && given[Param::delta_n_eff])
        return "bbn: --cmb-table takes DeltaN from its grid and cannot be combined with --delta-n-eff (use --grid-dn)";
    if (cmb && given[Param::n_nu])
        return "bbn: --cmb-table takes N_nu = 3 + DeltaN from its grid and cannot be combined with --n-nu (use --grid-dn)";
    if (!cmb && (opt.grid_ombh2_given || opt.grid_dn_given))
        return std::string("bbn: ") + (opt.grid_ombh2_given ? "--grid-ombh2" : "--grid-dn") + " needs --cmb-table";
    if (!cmb && given[Param::table_format]) return "bbn: --table-format needs --cmb-table";
    if (opt.table_format == CmbTableFormat::cls && opt.mc_draws > 0)
        return "bbn: --mc cannot be combined with --table-format class (its layout has no uncertainty columns)";
    // opt.rates may have been filled by --physics current above, so --rates-base is judged against
    // the set that will really be used.
    if (opt.rates_base != nullptr && opt.rates == nullptr) return "bbn: --rates-base needs --rates DIR";
    if (opt.rates_base != nullptr && builtin_rate_set(opt.rates) != nullptr)
        return "bbn: --rates-base is for a folder of tables; --rates " + shown_text(opt.rates) + " is a whole set";
    // Here and below, a count of 0 stands for --mc not having been given.
    if (opt.mc_draws_file != nullptr && opt.mc_draws == 0) return "bbn: --mc-draws needs --mc N";
    if (opt.mc_draws_file != nullptr && cmb)
        return "bbn: --mc-draws is for --mc at one point and cannot be combined with --cmb-table";
    if (opt.mc_draws == 0 && opt.rate_sigma_file != nullptr) return "bbn: --rate-sigma needs --mc N";
    if (opt.mc_draws == 0 && given[Param::seed]) return "bbn: --seed needs --mc N";
    if (opt.mc_draws > 0 && many)
        return std::string("bbn: --mc is for one point or --cmb-table and cannot be combined with ") + many_name;
    // The three kinds of request that always run at high accuracy and write no evolution file.
    const bool special = cmb || sens || opt.mc_draws > 0;
    const char* const what = cmb ? "--cmb-table" : sens ? "--sensitivities" : "--mc";
    if (special && opt.evolution_file != nullptr) return std::string("bbn: --evolution cannot be combined with ") + what;
    // Only an accuracy asked for by name is refused, as with --accuracy reference --mc 100; one
    // that is merely the default is raised to high below without a message.
    if (special && given[Param::accuracy] && opt.par.accuracy != Accuracy::high)
        return std::string("bbn: ") + what + " runs at --accuracy high";
    if (cmb && given[Param::format]) return "bbn: --format cannot be combined with --cmb-table (it writes its own file)";
    // The table comes first, so --cmb-table with --mc ends in cmb_table mode with mc_draws still
    // set. Sensitivities needs no branch, since parse set that mode when it read the option.
    if (cmb) opt.mode = Mode::cmb_table;
    else if (opt.mc_draws > 0) opt.mode = Mode::monte_carlo;
    if (special) opt.par.accuracy = Accuracy::high;
    return "";
}

}  // namespace

std::string parse(int argc, const char* const* argv, Options& opt) {
    // Replaces the whole object, so nothing survives from an earlier use of opt. The values are
    // matched by position: a member added to Options in the middle has to be added at the same
    // place here.
    opt = Options{Action::run, default_parameters(), false, 0.0, 0.0, 0, Format::table, nullptr, 0, nullptr, {},
                  Mode::results, nullptr, GridAxis{}, false, GridAxis{}, false, 0, nullptr, default_seed,
                  Physics::unset};

    Given given;
    // The options that give the baryon density, of which one at most.
    const Param baryon_params[] = {Param::eta10, Param::omega_b_h2, Param::scan_eta10, Param::points};
    // The name of the baryon option seen first, kept for the message about a second one and for
    // check_combination; null when none was given.
    const char* baryon_option = nullptr;

    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // --help and --version end the reading, as in most programs: an
        // error before them is still an error, anything after is not read.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            // Returns without check_combination, so --seed 5 --help shows the help although --seed
            // alone would be refused for lacking --mc.
            opt.action = Action::help;
            return "";
        }
        if (std::strcmp(arg, "--version") == 0) {
            opt.action = Action::version;
            return "";
        }
        // --name VALUE or --name=VALUE
        std::string name = arg;
        const char* value = nullptr;
        const char* eq = std::strchr(arg, '=');
        // Only the first '=' separates name from value, so the value may contain more of them. An
        // argument without '=' keeps value null, and the next argument is considered below.
        if (std::strncmp(arg, "--", 2) == 0 && eq != nullptr) {
            name.assign(arg, eq);
            value = eq + 1;
        }
        const Parameter* entry = parameter_of_option(name);
        if (entry == nullptr) return "bbn: unknown option " + shown_text(arg) + " (bbn --help lists the options)";
        const Parameter& p = *entry;
        const std::string option = p.option;
        // --rate-factor may be given once per reaction.
        if (given[p.id] && p.id != Param::rate_factor) return "bbn: " + option + " given twice";
        // Recorded before the value is checked, which does no harm because any bad value ends the
        // parse.
        given.seen[static_cast<std::size_t>(p.id)] = true;
        if (p.kind == ParamKind::flag) {
            if (value != nullptr) return "bbn: " + option + " takes no value, got " + shown_text(value);
        } else if (value == nullptr && i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0) {
            // The following argument is consumed as the value unless it begins with two dashes. A
            // negative number such as -0.5 therefore works as a separate argument, while a file
            // name beginning with -- has to be given as --option=VALUE.
            value = argv[++i];
        }

        // Catches two different options of the group; the same one given twice was already refused
        // above. The message lists the whole group from the array, so it follows any change to it.
        for (Param b : baryon_params) {
            if (p.id != b) continue;
            if (baryon_option != nullptr) {
                std::string names;
                for (Param c : baryon_params) names += std::string(names.empty() ? "" : ", ") + parameter(c).option;
                return "bbn: " + option + " and " + baryon_option + " both give the baryon density; use one of " + names;
            }
            baryon_option = p.option;
        }

        const std::string form = accepted_text(p);
        // An empty text, as in --points=, counts as missing only for a file. The number readers
        // refuse an empty text themselves and give the longer message with the accepted form.
        if (p.kind != ParamKind::flag && (value == nullptr || (p.kind == ParamKind::file && *value == '\0')))
            return "bbn: " + option + " needs a value: " + form;
        // Prepared before the value is examined so that every case below can return the same text.
        // value is not null at this point unless the entry is a flag.
        const std::string bad = p.kind == ParamKind::flag ? std::string()
                                                          : "bbn: " + option + " expects " + form + ", got " + shown_text(value);
        // The value as a number (number and count entries), checked against the range.
        double v = 0.0;
        int n = 0;
        // Range and form are settled here for every number and count entry, so the cases of the
        // switch can store v and n as they are.
        if (p.kind == ParamKind::number && !(read_decimal(value, v) && within(v, p.lo, p.hi))) return bad;
        if (p.kind == ParamKind::count && !(read_count(value, n) && within(n, p.lo, p.hi))) return bad;

        std::string e;
        switch (p.id) {
            case Param::eta10:
                // The number in baryon has a meaning only together with its quote, so the two are
                // always set as a pair.
                opt.par.baryon_quote = BaryonQuote::eta10;
                opt.par.baryon = v;
                break;
            case Param::omega_b_h2:
                opt.par.baryon_quote = BaryonQuote::omega_b_h2_cmb;
                opt.par.baryon = v;
                break;
            case Param::n_nu: opt.par.n_nu = v; break;
            case Param::tau_n: opt.par.tau_n = v; break;
            case Param::scan_eta10: {
                double a = 0.0;
                double b = 0.0;
                // Equal ends are refused, but TO may lie below FROM, which gives a descending
                // scan. n is reused here for the count of the span.
                if (!read_span_of(p, value, a, b, n) || a == b) return bad;
                opt.scan = true;
                opt.scan_from = a;
                opt.scan_to = b;
                opt.scan_count = n;
                break;
            }
            case Param::format:
                if (std::strcmp(value, "table") == 0) opt.format = Format::table;
                else if (std::strcmp(value, "csv") == 0) opt.format = Format::csv;
                else if (std::strcmp(value, "json") == 0) opt.format = Format::json;
                else return bad;
                break;
            // The file options keep pointers into argv, not copies, so the argument strings must
            // outlive opt.
            case Param::evolution: opt.evolution_file = value; break;
            case Param::points: opt.points_file = value; break;
            case Param::accuracy:
                if (!accuracy_of(value, opt.par.accuracy)) return bad;
                break;
            case Param::eta10_convention:
                if (!eta10_convention_of(value, opt.par.eta10_convention)) return bad;
                break;
            case Param::quiet: opt.quiet = true; break;
            case Param::history:
                if (!history_of(value, opt.par.history)) return bad;
                break;
            case Param::delta_n_eff: opt.par.delta_n_eff = v; break;
            case Param::physics:
                if (std::strcmp(value, "reference") == 0) opt.physics = Physics::reference;
                else if (std::strcmp(value, "current") == 0) opt.physics = Physics::current;
                else return bad;
                break;
            case Param::rate_factor: e = set_rate_factor(p, value, bad, opt); break;
            case Param::sensitivities: opt.mode = Mode::sensitivities; break;
            case Param::mc: opt.mc_draws = n; break;
            case Param::rate_sigma: opt.rate_sigma_file = value; break;
            case Param::rates:
                // The general test above refuses an empty text only for file entries, so this
                // entry tests for one itself.
                if (*value == '\0') return "bbn: " + option + " needs a value: " + form;
                opt.rates = value;
                break;
            case Param::rates_base:
                if (builtin_rate_set(value) == nullptr) return bad;
                opt.rates_base = value;
                break;
            case Param::mc_draws: opt.mc_draws_file = value; break;
            case Param::seed:
                // Read separately from the count entries, because read_count stops at a million
                // and a seed may use all 64 bits.
                if (!read_u64(value, opt.seed)) return bad;
                break;
            case Param::cmb_table: opt.cmb_table_file = value; break;
            case Param::grid_ombh2:
                e = set_grid(p, value, bad, opt.grid_ombh2);
                opt.grid_ombh2_given = e.empty();
                break;
            case Param::grid_dn:
                e = set_grid(p, value, bad, opt.grid_dn);
                opt.grid_dn_given = e.empty();
                break;
            case Param::table_format:
                if (!cmb_table_format_of(value, opt.table_format)) return bad;
                break;
            case Param::threads: opt.threads = static_cast<unsigned>(n); break;
        }
        // Carries the messages of set_rate_factor and set_grid, which can fail in more ways than a
        // bad form.
        if (!e.empty()) return e;
    }
    // Called after the last argument because the rules compare options that may come in any order.
    return check_combination(opt, given, baryon_option);
}

std::vector<BbnParameters> runs_of(const Options& opt) {
    std::vector<BbnParameters> runs;
    if (!opt.scan) {
        // Without a scan the list is the single point of opt.par; a points file is not looked at
        // here.
        runs.push_back(opt.par);
        return runs;
    }
    // For 1:10:10 the step is exactly 1 and the values are those of eta_scan.
    const double step = (opt.scan_to - opt.scan_from) / static_cast<double>(opt.scan_count - 1);
    // The rounding of step times COUNT - 1 can carry the last point a bit
    // past TO (0.5:20:290 gives 20.000000000000004, outside the checked
    // range); such a point is put on TO. No other point moves.
    const double lo = std::fmin(opt.scan_from, opt.scan_to);
    // Ordering the ends lets the clamp work for a descending scan as well: 10:1:10 has step -1, lo
    // 1 and hi 10.
    const double hi = std::fmax(opt.scan_from, opt.scan_to);
    for (int i = 1; i <= opt.scan_count; ++i) {
        // Each value is computed from its index instead of by repeated addition, so rounding
        // errors do not pile up along the scan. 0.5:20:4 has step 6.5 and gives 0.5, 7, 13.5 and
        // 20.
        const double eta10 = std::fmin(std::fmax(opt.scan_from + static_cast<double>(i - 1) * step, lo), hi);
        BbnParameters p = opt.par;
        // Set for every run because opt.par may carry another quote, under which eta10 would be
        // read as a different quantity.
        p.baryon_quote = BaryonQuote::eta10;
        p.baryon = eta10;
        runs.push_back(p);
    }
    return runs;
}

namespace {

// The part of --help before the options and the part after them.
const char* const help_usage = R"(Usage: bbn [--eta10 X | --omega-b-h2 X | --scan-eta10 FROM:TO:COUNT | --points FILE]
           [--n-nu X] [--tau-n S] [--format table|csv|json] [--evolution FILE]
           [--accuracy high|reference] [--eta10-convention ratio|eta_scan]
           [--rate-factor CODE=F ...] [--threads N] [--quiet]
           [--rates NAME|DIR [--rates-base NAME]]
           [--history reference|standard-model] [--delta-n-eff X]
           [--physics reference|current]
       bbn --sensitivities [--eta10 X | --omega-b-h2 X] [--n-nu X] [--tau-n S]
           [--rate-factor CODE=F ...] [--format F] [--threads N]
       bbn --mc N [--rate-sigma FILE] [--seed S] [--mc-draws FILE] [--eta10 X | --omega-b-h2 X]
           [--n-nu X] [--tau-n S] [--rate-factor CODE=F ...] [--format F] [--threads N]
       bbn --cmb-table FILE [--grid-ombh2 FROM:TO:COUNT] [--grid-dn FROM:TO:COUNT]
           [--table-format camb|class] [--tau-n S] [--rate-factor CODE=F ...]
           [--mc N [--rate-sigma FILE] [--seed S]] [--threads N]
       (every form also takes --rates NAME|DIR [--rates-base NAME], --history H
        and --physics P)
       bbn --help | --version

Big-Bang nucleosynthesis: primordial Yp (4 y(4He), the helium-4 nucleon
fraction), D/H, 3He/H and 7Li/H (number ratios; tritium counted as 3He, 7Be
as 7Li) for the given baryon density, number of neutrino species and neutron
lifetime.

Options (also accepted as --option=VALUE):
)";

const char* const help_end = R"(  --help, -h         this text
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

// The option and its placeholder in the first 19 columns, the text from
// column 22 on; an option too long for its column stands on a line of its own.
void put_help_entry(std::string& out, const Parameter& p) {
    // Counted from 0, so 21 characters stand before the text. An option with its placeholder of 19
    // characters just fits with two blanks after it; one of 20 goes on its own line.
    constexpr std::size_t text_column = 21;
    std::string lead = std::string("  ") + p.option;
    if (*p.metavar != '\0') lead += std::string(" ") + p.metavar;
    out += lead;
    if (lead.size() + 2 <= text_column) out.append(text_column - lead.size(), ' ');
    else out += "\n" + std::string(text_column, ' ');
    const std::string text = parameter_text(p, p.help);
    // Each line break inside the text is followed by the indent, so continuation lines stay in the
    // text column.
    for (char c : text) {
        out += c;
        if (c == '\n') out.append(text_column, ' ');
    }
    out += '\n';
}

}  // namespace

std::string help_text() {
    std::string out = help_usage;
    // Entries without an option name are passed over, since put_help_entry builds its line from
    // that name and cannot take a null one.
    for (const Parameter& p : parameter_table)
        if (p.option != nullptr) put_help_entry(out, p);
    return out + help_end;
}

std::string options_markdown() {
    std::string out = "| option | meaning | accepted | default |\n|---|---|---|---|\n";
    // Walks the same parameter_table as help_text, in the same order, so an entry added there
    // appears in both.
    for (const Parameter& p : parameter_table) {
        if (p.option == nullptr) continue;
        out += std::string("| `") + p.option + (*p.metavar != '\0' ? " " : "") + p.metavar + "` | " + p.summary + " | " +
               accepted_text(p) + " | " + default_text(p) + " |\n";
    }
    return out;
}

std::string table_header() { return results_header(); }

std::string table_line(const BbnResults& r, const std::string& status) {
    std::string line = results_line(r.eta10, r.omega_b_h2_run, r.tau_n, Ratios{r.yp, r.d_h, r.he3_h, r.li7_h});
    // Only a status other than ok is shown, so the lines of normal runs keep the plain layout.
    if (status != "ok") line += "  " + status;
    return line;
}

std::string table_line(const BbnResults& r, const std::string& status, const std::string& rates, bool sm) {
    std::string line = results_line(r.eta10, r.omega_b_h2_run, r.tau_n, Ratios{r.yp, r.d_h, r.he3_h, r.li7_h});
    if (sm) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "  standard-model N_eff = %.5f", r.n_eff);
        line += buf;
    }
    if (status != "ok") line += "  " + status;
    // The reference set goes unnamed, like an ok status. The name can be a folder path, so
    // unprintable bytes are masked to keep the row on one line.
    if (!rates.empty() && rates != "reference") line += "  rates=" + printable_text(rates);
    return line;
}

namespace {

// A csv field: quoted (with doubled quotes) when it holds a comma, a quote
// or a line break.
void put_csv_text(std::string& line, const std::string& text) {
    // Text without any of these characters is written bare. The text a,"b" becomes "a,""b""" with
    // its own quotes doubled inside the outer pair.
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

void put_number(std::string& line, double v) { append_number(line, v); }

namespace {

// The columns of a results row after run: numbers, then the texts (what
// made the run, and how it ended).
// N_eff follows the abundances, so that the columns before it keep their
// places whatever the history.
constexpr int n_row_numbers = 11;
// Matched by position with the array in row_numbers: a column added or moved here needs the same
// change there, or numbers appear under the wrong name.
constexpr char row_number_keys[n_row_numbers][16] = {"eta10", "omega_b_h2", "omega_b_h2_run", "N_nu",  "tau_n_s",
                                                     "Yp",    "yp_mass",    "D_H",            "He3_H", "Li7_H",
                                                     "N_eff"};
constexpr int n_row_texts = 5;
// Matched by position with the assignments in row_texts.
constexpr char row_text_keys[n_row_texts][20] = {"accuracy", "eta10_convention", "history", "status", "rates"};

void row_numbers(const BbnResults& r, double v[n_row_numbers]) {
    // The column omega_b_h2 takes the value of omega_b_h2_cmb, while the value used in the run has
    // a column of its own.
    const double x[n_row_numbers] = {r.eta10, r.omega_b_h2_cmb, r.omega_b_h2_run, r.n_nu,  r.tau_n, r.yp,
                                     r.yp_mass, r.d_h,          r.he3_h,          r.li7_h, r.n_eff};
    for (int i = 0; i < n_row_numbers; ++i) v[i] = x[i];
}

void row_texts(const BbnResults& r, const std::string& status, const std::string& rates, std::string t[n_row_texts]) {
    t[0] = accuracy_name(r.accuracy);
    t[1] = eta10_convention_name(r.eta10_convention);
    t[2] = history_name(r.history);
    t[3] = status;
    t[4] = rates;
}

}  // namespace

std::string csv_header() {
    std::string h = "run";
    // Takes its names from the same key arrays as the JSON rows, so both formats call a column by
    // the same name.
    for (const char* k : row_number_keys) h += std::string(",") + k;
    for (const char* k : row_text_keys) h += std::string(",") + k;
    return h;
}


std::string csv_line(int run, const BbnResults& r, const std::string& status, const std::string& rates) {
    std::string line = std::to_string(run);
    double v[n_row_numbers];
    row_numbers(r, v);
    for (double x : v) {
        line += ',';
        // A value that is not finite is written here as nan or inf, where the JSON row has null.
        put_number(line, x);
    }
    std::string t[n_row_texts];
    row_texts(r, status, rates, t);
    for (const std::string& x : t) {
        line += ',';
        put_csv_text(line, x);
    }
    return line;
}

std::string json_line(int run, const BbnResults& r, const std::string& status, const std::string& rates) {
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
    row_texts(r, status, rates, t);
    for (int i = 0; i < n_row_texts; ++i) {
        line += ",\"";
        line += row_text_keys[i];
        line += "\":";
        // Escaped because status and rates can carry arbitrary text, such as a stop message or a
        // folder name.
        put_json_text(line, t[i]);
    }
    line += '}';
    return line;
}

namespace {

constexpr char abundance_keys[n_abund][6] = {"Yp", "D_H", "He3_H", "Li7_H"};
constexpr char made_by_keys[4][17] = {"accuracy", "eta10_convention", "history", "rates"};

// One filled field is enough. The header and the rows both ask this function, so they agree on
// whether the columns exist.
bool names_made_by(const MadeBy& m) {
    return !m.accuracy.empty() || !m.eta10_convention.empty() || !m.history.empty() || !m.rates.empty();
}

// The columns of m after a csv row or in a JSON object (before its '}').
void put_made_by(std::string& line, const MadeBy& m, Format f) {
    if (!names_made_by(m)) return;
    const std::string* const v[4] = {&m.accuracy, &m.eta10_convention, &m.history, &m.rates};
    // Once one field is filled all four are written, the empty ones too, so that a csv row has as
    // many columns as its header. The table layout gets nothing.
    for (int i = 0; i < 4; ++i) {
        if (f == Format::csv) {
            line += ',';
            put_csv_text(line, *v[i]);
        } else if (f == Format::json) {
            line += ",\"";
            line += made_by_keys[i];
            line += "\":";
            put_json_text(line, *v[i]);
        }
    }
}

// A named row of four numbers in a layout; fmt is the printf format of a
// table cell (12 wide).
std::string named_row(const std::string& name, const double v[n_abund], Format f, const char* key, const char* fmt,
                      const MadeBy& m) {
    std::string line;
    // key is used only by the JSON form and fmt only by the table, so each caller passes both
    // whatever the format.
    switch (f) {
        case Format::table: {
            char buf[32];
            // The names fill at most the ten places of this column as used here: corr_Li7_H is
            // exactly ten characters, and the blank before the first number comes from its cell.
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
            put_made_by(line, m, f);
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
            put_made_by(line, m, f);
            line += '}';
            break;
    }
    return line;
}

std::string made_by_header(const MadeBy& m) {
    if (!names_made_by(m)) return "";
    std::string h;
    for (const char* k : made_by_keys) h += std::string(",") + k;
    return h;
}

std::string named_header(const char* key, Format f, const MadeBy& m) {
    // Only the csv header names the columns of m, in step with put_made_by. JSON callers skip the
    // header, as their rows name their own fields.
    if (f == Format::csv) return std::string(key) + ",Yp,D_H,He3_H,Li7_H" + made_by_header(m);
    char buf[96];
    // The widths repeat those of named_row, 10 for the name and 12 for each number, and have to
    // change together with them.
    std::snprintf(buf, sizeof buf, "%-10s%12s%12s%12s%12s", key, "Yp", "D/H", "3He/H", "7Li/H");
    return buf;
}

}  // namespace

MadeBy made_by(const BbnParameters& par) {
    // Filled by position, so the order must follow the members of MadeBy.
    return {accuracy_name(par.accuracy), eta10_convention_name(par.eta10_convention), history_name(par.history),
            rates_name(par)};
}

std::vector<std::string> sensitivity_lines(const Sensitivities& s, Format f, const MadeBy& m) {
    std::vector<std::string> lines;
    // In JSON every line is a complete object, so there is no header line.
    if (f != Format::json) lines.push_back(named_header("parameter", f, m));
    for (const SensitivityRow& r : s.rows) lines.push_back(named_row(r.name, r.d, f, "parameter", "%12.5f", m));
    // This row holds plain derivatives in place of logarithmic ones, and they can be tiny: 4e-06
    // would print as 0.00000 in the fixed format of the rows above.
    lines.push_back(named_row("dN_nu", s.dx_dn_nu, f, "parameter", "%12.4e", m));
    return lines;
}

std::vector<std::string> spread_lines(const Spread& s, Format f, const MadeBy& m) {
    std::vector<std::string> lines;
    if (f != Format::json) lines.push_back(named_header("statistic", f, m));
    lines.push_back(named_row("mean", s.mean, f, "statistic", "%12.5e", m));
    lines.push_back(named_row("sd", s.sd, f, "statistic", "%12.5e", m));
    // A covariance can be negative, and -1.2346e-10 fills all 11 places, so the blank in the
    // format keeps it apart from the number to its left. With the five decimals used for the mean,
    // it would fill the whole cell.
    for (int j = 0; j < n_abund; ++j)
        lines.push_back(named_row(std::string("cov_") + abundance_keys[j], s.cov[j], f, "statistic", " %11.4e", m));
    for (int j = 0; j < n_abund; ++j)
        lines.push_back(named_row(std::string("corr_") + abundance_keys[j], s.corr[j], f, "statistic", "%12.5f", m));
    return lines;
}

std::string draws_csv_header(const MadeBy& m) {
    // The column order is repeated by hand in draws_csv_line: draw, lifetime, one normal per
    // reaction in slot order, abundances, then the made-by columns.
    std::string h = "draw,tau_n_s";
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) h += std::string(",z_") + rate_codes[r];
    for (const char* k : abundance_keys) h += std::string(",") + k;
    return h + made_by_header(m);
}

std::string draws_csv_line(std::size_t draw, double tau_n, const double z[rate_slot_end], const double x[n_abund],
                           const MadeBy& m) {
    std::string line = std::to_string(draw);
    line += ',';
    put_number(line, tau_n);
    // z is indexed by slot number, not from 0 for the first reaction; the entries below
    // rate_slot_first are not written.
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
        line += ',';
        put_number(line, z[r]);
    }
    for (int k = 0; k < n_abund; ++k) {
        line += ',';
        put_number(line, x[k]);
    }
    put_made_by(line, m, Format::csv);
    return line;
}

void evolution_line(std::string& line, int run, const EvolutionPoint& p) {
    // Reuses the caller's string, so that writing many lines in a row need not allocate for each
    // one.
    line.clear();
    char buf[16];
    // The result is used without testing for an error, because 16 characters hold any 32-bit int
    // with its sign.
    const auto res = std::to_chars(buf, buf + sizeof buf, run);
    line.append(buf, res.ptr);
    const double cond[] = {p.time, p.temp, p.temp_nu, p.zplus1};
    for (double x : cond) {
        line += ',';
        put_number(line, x);
    }
    // The nuclides are numbered from 1 to n_nuc, so this loop does not start at 0 as the others
    // do.
    for (int k = 1; k <= n_nuc; ++k) {
        line += ',';
        put_number(line, p.mass_frac(k));
    }
}

}  // namespace bbn::cli
