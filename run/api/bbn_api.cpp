#include "run/api/bbn_api.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "network/background.hpp"
#include "network/rate_codes.hpp"
#include "run/pipeline/bb_nucleo_gear.hpp"
#include "platform/errors.hpp"
#include "run/pipeline/ratios.hpp"
#include "run/api/text_fields.hpp"
#include "thermo/cosmic_history.hpp"

namespace bbn {

namespace {

// The results of par with only the point set (eta10 .. eta10_convention).
BbnResults point_of(const BbnParameters& par) {
    BbnResults r{};
    const BaryonDensity b = baryon_density_of(par);
    r.eta10 = b.eta10;
    r.omega_b_h2_cmb = b.omega_b_h2_cmb;
    r.omega_b_h2_run = b.omega_b_h2_run;
    r.n_nu = par.n_nu;
    r.tau_n = par.tau_n;
    r.accuracy = par.accuracy;
    r.eta10_convention = par.eta10_convention;
    r.history = par.history;
    return r;
}

// The evolution log of one run and the history it is read in.
struct LogContext {
    const EvolutionLog* log;
    Background* background;
};

// Conditions and mass fractions after an accepted step, handed to the log.
// The final step may end a last bit beyond the table; its conditions are
// then those of the last row, which rhotnuz would give after a warning.
void forward_point(void* ctx, double time, const Abund& y) {
    const LogContext& c = *static_cast<const LogContext*>(ctx);
    EvolutionPoint p;
    p.time = time;
    double rho_b = 0.0;
    const double t_last = c.background->history().hist_time(n_rows);
    c.background->rhotnuz(p.temp, rho_b, p.temp_nu, p.zplus1, time > t_last ? t_last : time);
    for (int k = 1; k <= n_nuc; ++k) p.mass_frac(k) = static_cast<double>(g_ia_isot[k]) * y(k);
    c.log->on_point(c.log->ctx, p);
}

}  // namespace

std::string parameter_error(const BbnParameters& par) {
    // A value as the caller gave it: the shortest decimal that reads back the same.
    const auto shown = [](double v) { return number_text(v); };
    auto check = [&](Param id, double v) -> std::string {
        const Parameter& p = parameter(id);
        if (std::isfinite(v) && v >= p.lo && v <= p.hi) return "";
        return std::string(p.name) + " expects " + accepted_text(p) + ", got " + shown(v);
    };
    std::string e = check(par.baryon_quote == BaryonQuote::omega_b_h2_cmb ? Param::omega_b_h2 : Param::eta10, par.baryon);
    if (e.empty()) e = check(Param::n_nu, par.n_nu);
    if (e.empty()) e = check(Param::tau_n, par.tau_n);
    const Parameter& factor = parameter(Param::rate_factor);
    for (int r = 2; r <= 13 && e.empty(); ++r) {
        const double f = par.rate_factor[r];
        if (!(std::isfinite(f) && f >= factor.lo && f <= factor.hi))
            e = std::string("rate factor ") + rate_codes[r] + " expects " +
                parameter_text(factor, "a number from {lo} to {hi}") + ", got " + shown(f);
    }
    if (e.empty() && par.accuracy != Accuracy::reference && par.accuracy != Accuracy::high)
        e = std::string(parameter(Param::accuracy).name) + " expects " + accepted_text(parameter(Param::accuracy));
    if (e.empty() && par.eta10_convention != Eta10Convention::ratio && par.eta10_convention != Eta10Convention::eta_scan)
        e = std::string(parameter(Param::eta10_convention).name) + " expects " +
            accepted_text(parameter(Param::eta10_convention));
    if (e.empty() && par.history != History::reference && par.history != History::standard_model)
        e = std::string(parameter(Param::history).name) + " expects " + accepted_text(parameter(Param::history));
    if (e.empty()) e = check(Param::delta_n_eff, par.delta_n_eff);
    if (e.empty() && par.history == History::standard_model && par.n_nu != 3.0)
        e = "n_nu cannot be set with the standard-model history (it has three neutrino species; use delta_n_eff)";
    if (e.empty() && par.history == History::reference && par.delta_n_eff != 0.0)
        e = "delta_n_eff needs the standard-model history (the reference history takes n_nu)";
    return e;
}

IntegrationSettings integration_of(Accuracy a) {
    return a == Accuracy::high ? IntegrationSettings::high() : IntegrationSettings::reference();
}

double gear_eps_of(Accuracy a) { return integration_of(a).step.eps; }

double gear_floor_of(Accuracy a) { return integration_of(a).step.weight_floor; }

const char* accuracy_name(Accuracy a) { return a == Accuracy::high ? "high" : "reference"; }

bool accuracy_of(const char* name, Accuracy& a) {
    if (std::strcmp(name, "reference") == 0) {
        a = Accuracy::reference;
        return true;
    }
    if (std::strcmp(name, "high") == 0) {
        a = Accuracy::high;
        return true;
    }
    return false;
}

const char* history_name(History h) { return h == History::standard_model ? "standard-model" : "reference"; }

bool history_of(const char* name, History& h) {
    if (std::strcmp(name, "reference") == 0) {
        h = History::reference;
        return true;
    }
    if (std::strcmp(name, "standard-model") == 0) {
        h = History::standard_model;
        return true;
    }
    return false;
}

std::string rates_name(const BbnParameters& par) { return par.rates ? par.rates->name() : std::string("reference"); }

BbnParameters default_parameters() {
    return BbnParameters{BaryonQuote::omega_b_h2_cmb, parameter(Param::omega_b_h2).def, parameter(Param::n_nu).def,
                         parameter(Param::tau_n).def};
}

const char* eta10_convention_name(Eta10Convention c) { return c == Eta10Convention::eta_scan ? "eta_scan" : "ratio"; }

bool eta10_convention_of(const char* name, Eta10Convention& c) {
    if (std::strcmp(name, "ratio") == 0) {
        c = Eta10Convention::ratio;
        return true;
    }
    if (std::strcmp(name, "eta_scan") == 0) {
        c = Eta10Convention::eta_scan;
        return true;
    }
    return false;
}

BaryonDensity baryon_density_of(const BbnParameters& par) {
    BaryonDensity b{};
    const bool scan = par.eta10_convention == Eta10Convention::eta_scan;
    if (par.baryon_quote == BaryonQuote::omega_b_h2_cmb) {
        b.omega_b_h2_cmb = par.baryon;
        b.omega_b_h2_run = c_obh2() * par.baryon;
        b.eta10 = scan ? par.baryon / (eta_2_obh2() * 1e-10) : b.omega_b_h2_run / (eta_2_obh2_run() * 1e-10);
    } else if (scan) {
        b.eta10 = par.baryon;
        b.omega_b_h2_run = par.baryon * (eta_2_obh2() * 1e-10);
        b.omega_b_h2_cmb = b.omega_b_h2_run / c_obh2();
    } else {
        // Through the CMB quote, so that the reported CMB value, given back as
        // a CMB quote, gives the same double of the run.
        b.eta10 = par.baryon;
        b.omega_b_h2_cmb = par.baryon * (eta_2_obh2_run() * 1e-10 / c_obh2());
        b.omega_b_h2_run = c_obh2() * b.omega_b_h2_cmb;
    }
    return b;
}

RunParams run_params_of(const BbnParameters& par, double& eta10) {
    RunParams p{};
    initialize_bbn(p);
    const BaryonDensity b = baryon_density_of(par);
    p.g_cosmo.omega_b_h2 = b.omega_b_h2_run;
    eta10 = b.eta10;
    p.g_neutrinos.n_nu = par.n_nu;
    p.g_param.tau_n = par.tau_n;
    for (int r = 2; r <= 13; ++r) p.g_options.rate_factor[r] = par.rate_factor[r];
    if (par.history == History::standard_model) {
        p.g_options.history = history_standard_model;
        p.g_options.delta_n_eff = par.delta_n_eff;
    }
    return p;
}

// Reads and writes the session's records and carried state.
BbnResults run_bbn(Session& s, const BbnParameters& par, const EvolutionLog* log) {
    BbnResults r = point_of(par);
    const RunParams p = run_params_of(par, r.eta10);

    // The log reads the history of this run, which run_pipeline writes
    // before the network run starts.
    Workspace& w = s.workspace();
    Background log_background(w.gprotd, s.console());
    LogContext ctx{log, &log_background};
    const NetworkObserver observer{forward_point, &ctx};
    const bool logging = log != nullptr && log->on_point != nullptr;

    Abund y{};
    r.cpu_time = run_pipeline(s, p, y, NetworkOutput{nullptr, nullptr, logging ? &observer : nullptr},
                              integration_of(par.accuracy), par.rates, par.rate_shift);
    r.n_eff = w.thermal ? w.thermal->n_eff : r.n_nu;

    const Ratios q = ratios_of(y);
    r.yp = q.yp;
    r.yp_mass = helium_mass_fraction(y(6));
    r.d_h = q.d_h;
    r.he3_h = q.he3_h;
    r.li7_h = q.li7_h;
    // A nuclide destroyed to nothing can end a hair below 0; no abundance is
    // negative, so such a ratio is reported as 0 and flagged.
    double* const reported[4] = {&r.yp, &r.d_h, &r.he3_h, &r.li7_h};
    r.below_zero = 0;
    for (int k = 0; k < 4; ++k) {
        if (*reported[k] < 0.0) r.below_zero |= 1 << k;
        if (*reported[k] <= 0.0) *reported[k] = 0.0;  // -0 too: no ratio is shown as -0
    }
    if ((r.below_zero & 1) != 0 || r.yp_mass < 0.0) r.yp_mass = 0.0;
    r.y = y;
    r.steps = w.stats.steps;
    r.give_ups = w.stats.give_ups;
    return r;
}

std::string below_zero_text(std::int32_t below_zero) {
    std::string s;
    for (int k = 0; k < 4; ++k) {
        if ((below_zero & (1 << k)) == 0) continue;
        if (!s.empty()) s += " and ";
        s += ratio_names[k];
    }
    return s.empty() ? s : s + " below 0 reported as 0";
}

namespace {

// Buffers the evolution of one point.
void keep_point(void* ctx, const EvolutionPoint& p) { static_cast<std::vector<EvolutionPoint>*>(ctx)->push_back(p); }

// One point in a fresh session of its own.
void run_point(const BbnParameters& par, const std::shared_ptr<TableCache>& cache, bool keep_evolution,
               PointOutcome& out) {
    io::CaptureConsole console;
    Session s(console, nullptr, cache);
    s.rate_sources_printed = true;
    EvolutionLog log{keep_point, &out.evolution};
    out.stopped = false;
    try {
        out.results = run_bbn(s, par, keep_evolution ? &log : nullptr);
        out.give_ups = out.results.give_ups;
        out.warning = below_zero_text(out.results.below_zero);
    } catch (const StopError& e) {
        for (const std::string& line : e.lines()) console.lines.push_back(line);
        out.stopped = true;
        out.stop_text = e.text();
        out.give_ups = 0;
        // The parameters of the run, and nothing else: NaN for what it did
        // not reach, no steps.
        BbnResults r = point_of(par);
        r.n_eff = par.history == History::standard_model ? std::numeric_limits<double>::quiet_NaN() : r.n_nu;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        r.yp = nan;
        r.yp_mass = nan;
        r.d_h = nan;
        r.he3_h = nan;
        r.li7_h = nan;
        for (int k = 1; k <= n_nuc; ++k) r.y(k) = nan;
        r.cpu_time = nan;
        out.results = r;
        out.evolution.clear();
    }
    out.console_lines = std::move(console.lines);
}

// Fills the cache with the tables of the first points of each N_nu, using
// every thread of the pool for the weak-rate rows, before the points run one
// per thread. The tables are those each point would compute itself; a stop
// here is left for the point to meet again.
void warm_cache(const std::vector<BbnParameters>& points, ThreadPool& pool, TableCache& cache, std::size_t keys) {
    // A history is known by N_nu, or by the extra radiation of the
    // standard-model history.
    std::vector<double> seen;
    for (const BbnParameters& par : points) {
        const double key = par.history == History::standard_model ? 1000.0 + par.delta_n_eff : par.n_nu;
        bool known = false;
        for (double n : seen) known = known || std::memcmp(&n, &key, sizeof n) == 0;
        if (known) continue;
        if (seen.size() >= keys) break;
        seen.push_back(key);
        io::NullConsole quiet;
        ErrorMonitor mon(quiet);
        auto w = std::make_unique<Workspace>();
        double eta10 = 0.0;
        w->par = run_params_of(par, eta10);
        try {
            history_stage(cache, *w, mon, &pool);
            std::shared_ptr<const WeakIntegrals> keep;
            weak_stage(cache, *w, &pool, keep);
        } catch (const StopError&) {
        }
    }
}

}  // namespace

double helium_mass_fraction(double y_he4) {
    const double he = y_he4 * phys::mass_he4_amu;
    return he / (he + (1.0 - 4.0 * y_he4) * phys::mass_h1_amu);
}

std::string evolution_header() { return "run,time_s,T_K,T_nu_K,z_plus_1,X_n,X_p,X_D,X_T,X_He3,X_He4,X_Li7,X_Be7"; }

// TALVEN_VERSION comes from the file VERSION (through CMake), as the Python package's.
std::string version_text() { return "bbn " TALVEN_VERSION " (TALVEN version 27/03/2019, physical constants 14/06/18)"; }

void run_points(const std::vector<BbnParameters>& points, ThreadPool& pool, TableCache& cache, bool keep_evolution,
                const std::function<void(std::size_t, PointOutcome&)>& emit) {
    const std::size_t n = points.size();
    if (n == 0) return;
    if (pool.size() > 1) warm_cache(points, pool, cache, 4);
    // The sessions share the caller's cache without owning it.
    const std::shared_ptr<TableCache> shared(&cache, [](TableCache*) {});

    std::mutex mutex;
    std::vector<std::unique_ptr<PointOutcome>> done(n);
    std::size_t next_emit = 0;
    bool failed = false;
    pool.for_each(n, [&](std::size_t i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (failed) return;
        }
        auto out = std::make_unique<PointOutcome>();
        run_point(points[i], shared, keep_evolution, *out);
        std::lock_guard<std::mutex> lock(mutex);
        done[i] = std::move(out);
        try {
            while (!failed && next_emit < n && done[next_emit]) {
                emit(next_emit, *done[next_emit]);
                done[next_emit].reset();
                next_emit = next_emit + 1;
            }
        } catch (...) {
            failed = true;
            throw;
        }
    });
}

}  // namespace bbn
