// Fuzz target: bbn's command line (bbn::cli::parse and bbn::cli::runs_of).
//
// The input is a list of argument words, each ended by a NUL byte (the last
// may lack it), so that a word can hold any other byte, line breaks
// included, as a real argv can. The program name "bbn" goes first.
//
// An accepted command line must describe something the program can run
// without further checks: every value inside the checked ranges, every
// combination one the program knows, every scan point and grid value in
// range, and each number written as a plain decimal. A refused one gets one
// short printable line starting "bbn: ". Nothing is opened or run.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "run/api/bbn_api.hpp"
#include "run/app/bbn_cli.hpp"
#include "run/api/cmb_table.hpp"
#include "run/api/parameters.hpp"
#include "run/api/rate_sigma.hpp"

namespace {

using bbn::fuzz::require;
using namespace bbn;
using namespace bbn::cli;

// The longest message a refusal may give: the longest fixed text is about
// 180 bytes, and an echoed argument must be cut short.
constexpr std::size_t message_max = 512;

std::string show(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The words of the input, each ended by a NUL byte.
std::vector<std::string> words_of(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> w;
    std::string cur;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            w.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    if (!cur.empty()) w.push_back(cur);
    return w;
}

// The command line as one line for a failure report.
std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words) s += " [" + w + "]";
    return s;
}

bool one_of(const std::string& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

// Every text an accepted command line had read as a number must be a plain
// decimal. The words are walked as the parser takes them: --name=VALUE, or
// --name followed by a value that does not start with "--".
void check_numbers_are_decimal(const std::vector<std::string>& words, const std::string& cmd) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // A flag of the parameter table (--sensitivities, --quiet) takes no value.
        const bbn::Parameter* flag = bbn::parameter_of_option(w);
        if (flag != nullptr && flag->metavar[0] == '\0') continue;
        std::string name = w;
        std::string value;
        bool have = false;
        const std::size_t eq = w.find('=');
        if (w.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = w.substr(0, eq);
            value = w.substr(eq + 1);
            have = true;
        } else if (i + 1 < words.size() && words[i + 1].rfind("--", 0) != 0) {
            value = words[++i];
            have = true;
        }
        require(have, "every option of an accepted command line but a flag has a value", cmd);
        std::vector<std::string> numbers;
        if (one_of(name, {"--eta10", "--omega-b-h2", "--n-nu", "--tau-n"})) {
            numbers.push_back(value);
        } else if (one_of(name, {"--scan-eta10", "--grid-ombh2", "--grid-dn"})) {
            const std::size_t c1 = value.find(':');
            const std::size_t c2 = value.find(':', c1 + 1);
            require(c1 != std::string::npos && c2 != std::string::npos, "an accepted axis is FROM:TO:COUNT", cmd);
            numbers.push_back(value.substr(0, c1));
            numbers.push_back(value.substr(c1 + 1, c2 - c1 - 1));
        } else if (name == "--rate-factor") {
            const std::size_t e = value.find('=');
            require(e != std::string::npos, "an accepted rate factor is CODE=F", cmd);
            numbers.push_back(value.substr(e + 1));
        }
        for (const std::string& n : numbers)
            require(bbn::fuzz::plain_decimal(n), "an accepted number is a plain decimal", n + " in" + cmd);
    }
}

// The same doubles, bit for bit, and the same settings.
bool same_parameters(const BbnParameters& a, const BbnParameters& b) {
    auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    bool ok = a.baryon_quote == b.baryon_quote && same(a.baryon, b.baryon) && same(a.n_nu, b.n_nu) &&
              same(a.tau_n, b.tau_n) && a.accuracy == b.accuracy;
    for (int r = 0; r <= bbn::rate_slot_last; ++r) ok = ok && same(a.rate_factor[r], b.rate_factor[r]);
    return ok;
}

bool in_range(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// A grid axis of --cmb-table: FROM < TO inside [lo, hi], 2 to grid_count_max
// values, strictly increasing from FROM to TO (a table with two equal rows
// cannot be interpolated in), each inside [lo, hi].
void check_axis(const GridAxis& a, double lo, double hi, const char* what, const std::string& cmd) {
    require(in_range(a.from, lo, hi) && in_range(a.to, lo, hi) && a.from < a.to, what, cmd);
    require(a.count >= 2 && a.count <= grid_count_max, what, cmd);
    const std::vector<double> v = axis_values(a);
    require(static_cast<int>(v.size()) == a.count, what, cmd);
    require(v.front() == a.from && v.back() == a.to, what, cmd);
    for (std::size_t i = 0; i < v.size(); ++i) {
        require(in_range(v[i], lo, hi), what, show(v[i]) + " in" + cmd);
        if (i > 0) require(v[i - 1] < v[i], what, show(v[i - 1]) + " then " + show(v[i]) + " in" + cmd);
    }
}

void check_accepted(const Options& opt, const std::vector<std::string>& words, const std::string& cmd) {
    // --help and --version end the reading: the values before them were
    // each checked, but the rules across options (the history that
    // --delta-n-eff needs, say) need the whole line and are not applied.
    if (opt.action != Action::run) return;
    const std::string par_error = parameter_error(opt.par);
    require(par_error.empty(), "the parameters of an accepted command line are in range", par_error + " in" + cmd);

    for (int r = 0; r <= bbn::rate_slot_last; ++r) {
        const double f = opt.par.rate_factor[r];
        if (r < 2) {
            require(!opt.rate_factor_given[r] && f == 1.0, "slots 0 and 1 carry no rate factor", cmd);
        } else if (opt.rate_factor_given[r]) {
            require(f >= 1e-3 && f <= 1000.0, "a rate factor is from 0.001 to 1000", show(f) + " in" + cmd);
        } else {
            require(f == 1.0, "a rate factor not given is 1", cmd);
        }
    }
    require(opt.threads <= threads_max, "at most threads_max threads", cmd);
    require(opt.format == Format::table || opt.format == Format::csv || opt.format == Format::json,
            "a known format", cmd);
    for (const char* file : {opt.evolution_file, opt.points_file, opt.cmb_table_file, opt.rate_sigma_file,
                             opt.mc_draws_file})
        require(file == nullptr || std::strlen(file) > 0, "a file name is not empty", cmd);

    // The combinations.
    const bool cmb = opt.cmb_table_file != nullptr;
    const bool many = opt.scan || opt.points_file != nullptr;
    require(!(opt.scan && opt.points_file != nullptr), "one source of baryon densities", cmd);
    require(cmb == (opt.mode == Mode::cmb_table), "--cmb-table makes the cmb table", cmd);
    require(opt.mc_draws == 0 || (opt.mc_draws >= 2 && opt.mc_draws <= mc_draws_max), "--mc draws in range", cmd);
    require(opt.rate_sigma_file == nullptr || opt.mc_draws > 0, "--rate-sigma goes with --mc", cmd);
    require(opt.mc_draws_file == nullptr || (opt.mc_draws > 0 && !cmb), "--mc-draws goes with --mc at one point", cmd);
    require(opt.rates_base == nullptr || opt.rates != nullptr, "--rates-base goes with --rates", cmd);
    require(opt.rates == nullptr || std::strlen(opt.rates) > 0, "a rate set name is not empty", cmd);
    require(opt.mc_draws == 0 || !many, "--mc is for one point or the cmb table", cmd);
    require(opt.mode != Mode::monte_carlo || (opt.mc_draws > 0 && !cmb), "the Monte Carlo mode has draws", cmd);
    if (opt.mode == Mode::sensitivities)
        require(!many && !cmb && opt.mc_draws == 0 && opt.evolution_file == nullptr,
                "--sensitivities is for one point alone", cmd);
    if (opt.mode != Mode::results) {
        require(opt.par.accuracy == Accuracy::high, "the special modes run at accuracy high", cmd);
        require(opt.evolution_file == nullptr, "the special modes write no evolution", cmd);
    }
    if (opt.mc_draws > 0 && !cmb) require(opt.mode == Mode::monte_carlo, "--mc alone is the Monte Carlo mode", cmd);
    require(cmb || (!opt.grid_ombh2_given && !opt.grid_dn_given), "grid axes only with --cmb-table", cmd);
    if (opt.grid_ombh2_given)
        check_axis(opt.grid_ombh2, omega_b_h2_cmb_min, omega_b_h2_cmb_max, "the ombh2 axis is valid", cmd);
    if (opt.grid_dn_given) {
        check_axis(opt.grid_dn, delta_n_min, delta_n_max, "the DeltaN axis is valid", cmd);
        for (double dn : axis_values(opt.grid_dn))
            require(in_range(3.0 + dn, n_nu_min, n_nu_max), "N_nu = 3 + DeltaN is in range", show(dn) + " in" + cmd);
    }

    // The scan and its points.
    if (opt.scan) {
        require(in_range(opt.scan_from, eta10_min, eta10_max) && in_range(opt.scan_to, eta10_min, eta10_max) &&
                    opt.scan_from != opt.scan_to,
                "the scan ends are different eta10 values in range", cmd);
        require(opt.scan_count >= 2 && opt.scan_count <= scan_count_max, "the scan count is in range", cmd);
    }
    if (opt.points_file == nullptr) {
        const std::vector<BbnParameters> runs = runs_of(opt);
        require(runs.size() == (opt.scan ? static_cast<std::size_t>(opt.scan_count) : 1u), "one run per scan point",
                cmd);
        const double lo = opt.scan ? std::fmin(opt.scan_from, opt.scan_to) : 0.0;
        const double hi = opt.scan ? std::fmax(opt.scan_from, opt.scan_to) : 0.0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const BbnParameters& p = runs[i];
            const std::string e = parameter_error(p);
            require(e.empty(), "every run of an accepted command line is in range",
                    e + " (run " + std::to_string(i + 1) + ") in" + cmd);
            require(p.n_nu == opt.par.n_nu && p.tau_n == opt.par.tau_n && p.accuracy == opt.par.accuracy,
                    "a scan changes only eta10", cmd);
            if (opt.scan) {
                require(p.baryon_quote == BaryonQuote::eta10, "a scan point is an eta10", cmd);
                require(p.baryon >= lo && p.baryon <= hi, "a scan point lies between FROM and TO",
                        show(p.baryon) + " (run " + std::to_string(i + 1) + ") in" + cmd);
            }
        }
        if (opt.scan) require(runs.front().baryon == opt.scan_from, "the scan starts at FROM", cmd);
    }
    check_numbers_are_decimal(std::vector<std::string>(words.begin() + 1, words.end()), cmd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words = words_of(data, size);
    words.insert(words.begin(), "bbn");
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    const std::string cmd = joined(std::vector<std::string>(words.begin() + 1, words.end()));

    Options opt;
    const std::string message = parse(argc, argv.data(), opt);
    // The parser keeps no state of its own: the same words, the same answer.
    Options again;
    require(parse(argc, argv.data(), again) == message, "the same words give the same message", cmd);
    require(same_parameters(again.par, opt.par), "the same words give the same parameters", cmd);

    if (!message.empty()) {
        bbn::fuzz::check_message(message, "bbn: ", message_max);
        return 0;
    }
    check_accepted(opt, words, cmd);
    return 0;
}
