/*
 * Builds the grid's two axes, turns them into one flat list of runs for the thread pool, folds the
 * results back into rows and writes these as text. The axes come from axis_values or the default
 * grids. cmb_table then lists, for each DeltaN and each ombh2, the central run followed by its
 * Monte Carlo draws, and recovers the grid point from a run's position in that list. With the
 * standard-model history, each DeltaN is first converted to an amount of extra radiation by a
 * secant search on the thermal model. cmb_table_text needs the same spec that produced the rows,
 * since its comment lines and grid sizes come from the spec and not from the rows.
 */
#include "run/api/cmb_table.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "network/rate_codes.hpp"
#include "platform/errors.hpp"
#include "thermo/standard_history.hpp"
#include "params/params.hpp"
#include "run/api/bbn_api.hpp"
#include "run/api/text_fields.hpp"

namespace bbn {

namespace {

// The decimals of v (> 0) at 15 significant digits: 0.002 -> 3,
// 0.0020000000000000018 -> 3, 0.5 -> 1, 2 -> 0, 1/3 -> 15.
int decimals_of(double v) {
    char buf[64];
    // d.dddddddddddddde-XX: the fraction of the mantissa less its trailing
    // zeros, shifted by the exponent.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const char* end = r.ptr;
    const char* e = std::find(static_cast<const char*>(buf), end, 'e');
    int exponent = 0;
    // from_chars accepts a minus sign but no plus sign, so a '+' after the 'e' has to be stepped
    // over or the exponent would stay 0.
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), r.ptr, exponent);
    const char* dot = std::find(static_cast<const char*>(buf), e, '.');
    const char* last = e;
    while (last > dot + 1 && last[-1] == '0') --last;
    const int fraction = dot == e ? 0 : static_cast<int>(last - dot - 1);
    // For 0.002 the text is 2.00000000000000e-03: no fraction digits are left and the exponent is
    // -3, giving 3 decimals. For 20 the result is -1, which is returned as 0.
    const int d = fraction - exponent;
    return d < 0 ? 0 : d;
}

// v rounded to d decimals: the double nearest to its decimal text at d decimals.
double rounded(double v, int d) {
    // Fixed notation of the largest doubles takes 309 digits before the point, so 400 leaves room
    // for some decimals as well. If the text still does not fit, v goes back unrounded.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d);
    if (r.ec != std::errc()) return v;
    double out = v;
    std::from_chars(buf, r.ptr, out);
    return out;
}

}  // namespace

// Needs count of at least 2 and from below to: a count of 1 would divide by zero, and decimals_of
// expects a positive step.
std::vector<double> axis_values(const GridAxis& a) {
    std::vector<double> v;
    const double step = (a.to - a.from) / static_cast<double>(a.count - 1);
    const int d = decimals_of(step);
    // The ends are the values given (FROM may carry more decimals than the
    // step); the values between them are rounded to the step's decimals.
    for (int i = 0; i < a.count; ++i)
        v.push_back(i == 0 ? a.from : i + 1 == a.count ? a.to : rounded(a.from + static_cast<double>(i) * step, d));
    return v;
}

// The match is exact and case-sensitive. On false, format keeps the value it had, so a caller may
// preset a default.
bool cmb_table_format_of(const char* text, CmbTableFormat& format) {
    if (std::strcmp(text, "camb") == 0) format = CmbTableFormat::camb;
    else if (std::strcmp(text, "class") == 0) format = CmbTableFormat::cls;
    else return false;
    return true;
}

// Vectors with no value or a single one pass. The test is written as a negated less-than so that a
// NaN fails it too.
bool strictly_increasing(const std::vector<double>& v) {
    for (std::size_t i = 1; i < v.size(); ++i)
        if (!(v[i - 1] < v[i])) return false;
    return true;
}

std::vector<double> default_ombh2_grid() {
    // k / 5000 is the double nearest to the decimal, so the coarse and the
    // fine spacing give the same double where they meet, and the CMB's
    // 0.0224 is a row of the table.
    std::vector<int> k;
    for (int i = 25; i <= 200; i += 5) k.push_back(i);  // 0.005 .. 0.040 every 0.001
    for (int i = 100; i <= 120; ++i) k.push_back(i);    // 0.020 .. 0.024 every 0.0002
    // unique removes only adjacent duplicates, hence the sort first. The spacings share k = 100,
    // 105, 110, 115 and 120, so 36 coarse and 21 fine values leave 52.
    std::sort(k.begin(), k.end());
    k.erase(std::unique(k.begin(), k.end()), k.end());
    std::vector<double> v;
    for (int i : k) v.push_back(static_cast<double>(i) / 5000.0);
    return v;
}

// The step is 10 / 20 = 0.5, which binary holds exactly, so DeltaN = 0 is exactly the seventh
// value.
std::vector<double> default_delta_n_grid() { return axis_values(GridAxis{-3.0, 7.0, 21}); }

// Finds the root of f(d), the model's N_eff at extra radiation d less the wanted one. Each
// evaluation solves the whole thermal model, at most eight times in all: two starting points and
// six secant steps.
double delta_n_eff_for_n_eff(double n_eff) {
    const GTemp span = default_run_params().g_temp;
    auto f = [&](double d) {
        ThermalModel m;
        m.delta_n = d;
        ThermalSolution s{};
        solve_thermal_model(m, span, s);
        return s.n_eff - n_eff;
    };
    // N_eff is nearly linear in the extra radiation: one or two secant steps
    // from DeltaN and DeltaN + 0.01 bring it to the integration's own
    // accuracy (the adaptive steps make N_eff of the extra radiation uneven
    // at some 1e-7), below which the steps would follow that noise.
    double d0 = n_eff - n_eff_standard;
    double f0 = f(d0);
    double d1 = d0 + 0.01;
    double f1 = f(d1);
    // The best point so far is kept apart from the secant pair, because a later step can land
    // further from the root than an earlier one.
    double best = std::fabs(f0) < std::fabs(f1) ? d0 : d1;
    double best_f = std::fmin(std::fabs(f0), std::fabs(f1));
    // The f1 != f0 test guards the division in the secant step.
    for (int k = 0; k < 6 && best_f > 1e-7 && f1 != f0; ++k) {
        // With f0 = 0.008 at d0 = 1 and f1 = 0.01808 at d1 = 1.01, the slope is 1.008 and d2 =
        // 1.01 - 0.01808 / 1.008, about 0.99206.
        const double d2 = d1 - f1 * (d1 - d0) / (f1 - f0);
        d0 = d1;
        f0 = f1;
        d1 = d2;
        f1 = f(d1);
        if (std::fabs(f1) < best_f) {
            best = d1;
            best_f = std::fabs(f1);
        }
    }
    // The loop aims for 1e-7 but 1e-6 is accepted, which leaves a margin above the noise of the
    // integration. A NaN residual fails this test and ends in the throw.
    if (best_f <= 1e-6) return best;
    throw StopError("cmb table: no extra radiation gives N_eff = " + number_text(n_eff));
}

Outcome cmb_table(const CmbTableSpec& spec, ThreadPool& pool, TableCache& cache, std::vector<CmbRow>& rows,
                  const BatchObserver* obs) {
    // Cleared at the start and filled only after the last run, so rows is empty on every early
    // exit.
    rows.clear();
    const std::size_t per_point = 1 + spec.mc_draws;  // the run itself, then its draws
    // Drawn once, before the grid loops, so that each grid point reuses the same list.
    const std::vector<NormalDraw> draws = normal_draws(spec.seed, spec.mc_draws);
    std::vector<BbnParameters> runs;
    runs.reserve(spec.ombh2.size() * spec.delta_n.size() * per_point);
    const bool sm = spec.base.history == History::standard_model;
    for (double dn : spec.delta_n) {
        double extra = 0.0;  // the standard-model history's extra radiation for N_eff = 3.044 + dn
        if (sm) {
            try {
                // The extra radiation depends on DeltaN alone, so it is solved once here and
                // shared by all ombh2 values of this DeltaN.
                extra = delta_n_eff_for_n_eff(n_eff_standard + dn);
            } catch (const StopError& e) {
                // A failure here comes before any run has started, so the outcome names only the
                // DeltaN and no ombh2.
                Outcome o;
                o.stopped = true;
                o.stop_text = e.text();
                o.stopped_run = "cmb table: DeltaN = " + number_text(dn);
                return o;
            }
        }
        for (double ob : spec.ombh2) {
            BbnParameters p = spec.base;
            p.baryon_quote = BaryonQuote::omega_b_h2_cmb;
            p.baryon = ob;
            // DeltaN enters through one parameter only: delta_n_eff with the standard-model
            // history, where n_nu stays 3, or n_nu otherwise, where extra is 0. Setting both would
            // count the radiation twice.
            p.n_nu = sm ? 3.0 : 3.0 + dn;
            p.delta_n_eff = extra;
            p.accuracy = Accuracy::high;
            runs.push_back(p);
            // The draws start from p after its grid values are set, and directly follow their
            // central run. The index arithmetic in the callback relies on this order.
            for (const NormalDraw& z : draws) runs.push_back(drawn_parameters(p, spec.sigma, z));
        }
    }

    std::vector<CmbRow> out(spec.ombh2.size() * spec.delta_n.size());
    // One accumulator serves all grid points in turn: it is reset at a central run and read at the
    // last draw. This needs the callback to be called one run at a time and in list order.
    SpreadSum sum;
    Outcome done;
    // A local exception type that serves only to leave run_points at the first stopped run; the
    // catch below turns it into a normal return.
    struct Stopped {};
    try {
        run_points(runs, pool, cache, false, [&](std::size_t i, PointOutcome& o) {
            // Console lines are passed on before the stop check, so those of a stopped run are
            // still seen.
            if (obs != nullptr && obs->console)
                for (const std::string& line : o.console_lines) obs->console(line);
            // With 52 ombh2 values and 100 draws, per_point is 101. Run 5353 then has g = 53 and j
            // = 0: the central run of the second ombh2 (53 % 52 = 1) at the second DeltaN (53 / 52
            // = 1).
            const std::size_t g = i / per_point;
            const std::size_t j = i % per_point;
            CmbRow& row = out[g];
            if (o.stopped) {
                const double ob = spec.ombh2[g % spec.ombh2.size()];
                const double dn = spec.delta_n[g / spec.ombh2.size()];
                done.stopped = true;
                done.stop_text = o.stop_text;
                // Drops the give-ups summed over earlier runs, since an Outcome reports 0 when
                // stopped.
                done.give_ups = 0;
                done.stopped_run = "cmb table: grid point ombh2 = " + number_text(ob) + ", DeltaN = " + number_text(dn) +
                                   (j == 0 ? std::string() : " (draw " + std::to_string(j) + ")");
                throw Stopped{};
            }
            done.give_ups += o.give_ups;
            const BbnResults& r = o.results;
            if (j == 0) {
                row.ombh2 = spec.ombh2[g % spec.ombh2.size()];
                row.eta10 = r.eta10;
                row.delta_n = spec.delta_n[g / spec.ombh2.size()];
                // The names cross over here: the row's yp takes yp_mass, the fraction with true
                // masses, while the results' own yp goes to yp_bbn.
                row.yp = r.yp_mass;
                row.yp_bbn = r.yp;
                row.d_h = r.d_h;
                // These zeros stand when there are no draws; otherwise the last draw overwrites
                // them.
                row.sig_yp_bbn = 0.0;
                row.sig_d_h = 0.0;
                sum = SpreadSum{};
            } else {
                double x[n_abund];
                abundances_of(r, x);
                // Only draws enter the sum, so the spread is taken over the draws and leaves out
                // the central run.
                sum.add(x);
                if (j + 1 == per_point) {
                    const Spread s = sum.spread();
                    row.sig_yp_bbn = s.sd[0];
                    row.sig_d_h = s.sd[1];
                }
            }
            // Progress counts runs, draws included, not grid points.
            if (obs != nullptr && obs->progress) obs->progress(i + 1, runs.size());
        });
    } catch (const Stopped&) {
        return done;
    }
    rows = std::move(out);
    return done;
}

std::string cmb_table_text(const CmbTableSpec& spec, const std::vector<CmbRow>& rows, const std::string& made_by,
                           CmbTableFormat format) {
    std::string t;
    auto comment = [&t](const std::string& line) { t += "# " + line + "\n"; };
    comment("Primordial helium-4 and deuterium for CMB codes, made by " + made_by);
    comment("tau_n = " + number_text(spec.base.tau_n) + " s, T_CMB = " + number_text(phys::t0_cmb) +
            " K, accuracy high (backward differentiation formulas, Gear tolerance " +
            number_text(gear_eps_of(Accuracy::high)) + ", error-weight floor " +
            number_text(gear_floor_of(Accuracy::high)) + ")");
    if (spec.base.history == History::standard_model) {
        // Solved afresh from a default ThermalModel and not taken from the rows, so the N_eff
        // quoted does not depend on the grid.
        ThermalSolution s{};
        solve_thermal_model(ThermalModel{}, default_run_params().g_temp, s);
        char n_eff[32];
        std::snprintf(n_eff, sizeof n_eff, "%.5f", s.n_eff);
        comment("thermal history standard-model: QED corrections of the e+- gamma plasma and non-instantaneous");
        comment(std::string("neutrino decoupling (three flavours give N_eff = ") + n_eff +
                "); DeltaN in the CMB codes' sense, DeltaN = N_eff - 3.044,");
        comment("N_eff after e+- annihilation, the difference made by extra free-streaming radiation");
    } else {
        comment("N_nu = 3 + DeltaN: the neutrinos decouple instantaneously, so the three standard species give 3");
    }
    const bool scan = spec.base.eta10_convention == Eta10Convention::eta_scan;
    // The network runs at c_obh2() times ombh2, so without the eta_scan convention the divisor
    // that yields eta10 from the quoted ombh2 is the run's own conversion divided by c_obh2(). The
    // 1e-10 is there because eta10 is the ratio times 1e10.
    comment("ombh2: Omega_b h^2 as quoted from the CMB (the network runs at " + number_text(c_obh2()) +
            " times it, n_b m_u); eta10 = " +
            (scan ? "ombh2 / " + number_text(eta_2_obh2() * 1e-10) + " (eta_scan's conversion)"
                  : std::string("1e10 n_b/n_gamma of the run = ombh2 / ") +
                        number_text(eta_2_obh2_run() * 1e-10 / c_obh2())));
    comment("Yp: 4He mass fraction Y m_He4 / (Y m_He4 + (1 - 4Y) m_H1), Y = y(4He) per baryon, m_He4 = " +
            number_text(phys::mass_he4_amu) + " u, m_H1 = " + number_text(phys::mass_h1_amu) + " u");
    comment("Yp^BBN = 4 Y (every baryon counted as one mass unit); D/H by number");
    std::string factors;
    for (int r = rate_slot_first; r <= rate_slot_last; ++r)
        if (spec.base.rate_factor[r] != 1.0)
            factors += std::string(" ") + rate_codes[r] + "=" + number_text(spec.base.rate_factor[r]);
    if (spec.base.rates && !spec.base.rates->is_reference())
        comment("rates: " + printable_text(spec.base.rates->name()) +
                " (the thermonuclear rate tables; without this line, the built-in ones)");
    if (!factors.empty()) comment("rate factors:" + factors);
    // A single rate whose uncertainty comes from the rate set selects the longer wording, which
    // lists those rates apart from the ones with a given sigma.
    bool any_from_set = false;
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) any_from_set = any_from_set || spec.sigma.from_set[r];
    if (spec.mc_draws > 0 && any_from_set) {
        std::string set_codes;
        std::string sig;
        for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
            // from_set is tested first, so a rate with both flags is listed only under the set's
            // factors.
            if (spec.sigma.from_set[r]) set_codes += std::string(" ") + rate_codes[r];
            else if (spec.sigma.given[r]) sig += std::string(" ") + rate_codes[r] + " " + number_text(spec.sigma.sigma[r]);
        }
        comment("sig(...): standard deviation over " + std::to_string(spec.mc_draws) +
                " Monte Carlo draws (the same at every grid point, seed " + std::to_string(spec.seed) +
                "): rate(T9) f(T9)^z with the set's 1-sigma factors f for" + set_codes +
                (sig.empty() ? std::string() : "; exp(sigma z), sigma from " + spec.sigma_source + ":" + sig) +
                "; tau_n normal, sigma " + number_text(spec.sigma.tau_n_sigma) + " s");
    } else if (spec.mc_draws > 0) {
        std::string sig;
        for (int r = rate_slot_first; r <= rate_slot_last; ++r)
            if (spec.sigma.given[r]) sig += std::string(" ") + rate_codes[r] + " " + number_text(spec.sigma.sigma[r]);
        if (spec.sigma.tau_n_given) sig += " tau_n " + number_text(spec.sigma.tau_n_sigma) + " s";
        comment("sig(...): standard deviation over " + std::to_string(spec.mc_draws) +
                " Monte Carlo draws (the same at every grid point, seed " + std::to_string(spec.seed) +
                ") of log-normal rate factors exp(sigma z) and a normal tau_n, sigma from " + spec.sigma_source + ":" +
                sig);
    } else {
        comment("sig(...): 0, no uncertainties computed");
    }
    comment("numbers: shortest decimals that read back as the same doubles; " + std::to_string(spec.ombh2.size()) +
            " ombh2 x " + std::to_string(spec.delta_n.size()) + " DeltaN, ombh2 varying fastest");
    if (format == CmbTableFormat::cls) {
        // CLASS reads the two grid sizes, then omega_b, DeltaN and YHe; it
        // takes DeltaN as N_eff - 3.046 at the time of nucleosynthesis.
        comment("layout of CLASS's sBBN file: the numbers of ombh2 and DeltaN values, then omega_b DeltaN YHe,");
        comment("YHe the mass fraction Yp above; for CLASS, DeltaN = N_eff - 3.046");
        // This line has no '#', as it is data: the default axes give "52 21", and 1092 rows
        // follow.
        t += std::to_string(spec.ombh2.size()) + " " + std::to_string(spec.delta_n.size()) + "\n";
        for (const CmbRow& r : rows) t += number_text(r.ombh2) + " " + number_text(r.delta_n) + " " + number_text(r.yp) + "\n";
        return t;
    }
    // Has to remain the last comment line, because it names the columns, and its order has to
    // match the array v below.
    comment("ombh2 eta10 DeltaN Yp Yp^BBN sig(Yp^BBN) D/H sig(D/H)");
    for (const CmbRow& r : rows) {
        const double v[] = {r.ombh2, r.eta10, r.delta_n, r.yp, r.yp_bbn, r.sig_yp_bbn, r.d_h, r.sig_d_h};
        for (int i = 0; i < 8; ++i) {
            if (i > 0) t += ' ';
            t += number_text(v[i]);
        }
        t += '\n';
    }
    return t;
}

}  // namespace bbn
