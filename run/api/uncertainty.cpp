/*
 * Turns one request for sensitivities or a Monte Carlo spread into a list of parameter sets, runs
 * them as one batch, and reduces the abundances to derivatives or statistics. Both paths go
 * through run_all, which fills a flat array with n_abund values per run in list order; the
 * reductions find a run again only by its position, so the order in which runs are pushed is part
 * of the arithmetic. A stopped run ends the batch and is named in the outcome. Results that are
 * not finite are also turned into a stop.
 */
#include "run/api/uncertainty.hpp"

#include <charconv>
#include <cmath>
#include <memory>

#include "crmath/crmath.hpp"
#include "network/rate_codes.hpp"

namespace bbn {

namespace {

// Thrown from the emit callback at the first stopped run: run_points then
// starts no more runs and hands it back.
struct RunStopped {
    // Position in the list of points, counted from 0; the messages add 1.
    std::size_t index;
    std::string text;
};

// Runs points; x receives the four abundances of each (n_abund per point).
// The outcome sums the give-ups of the runs; at the first stopped point (in
// input order) it holds its stop text, and stopped_at its index.
Outcome run_all(const std::vector<BbnParameters>& points, ThreadPool& pool, TableCache& cache,
                const BatchObserver* obs, std::vector<double>& x, std::size_t& stopped_at) {
    // Point i owns the entries from i * n_abund to i * n_abund + n_abund - 1, whichever thread ran
    // it.
    x.assign(points.size() * n_abund, 0.0);
    Outcome out;
    try {
        run_points(points, pool, cache, false, [&](std::size_t i, PointOutcome& o) {
            // The console lines go out before the test for a stop, so the warnings of the stopped
            // run itself are still shown; its progress call is not made.
            if (obs != nullptr && obs->console)
                for (const std::string& line : o.console_lines) obs->console(line);
            if (o.stopped) throw RunStopped{i, o.stop_text};
            out.give_ups += o.give_ups;
            abundances_of(o.results, &x[i * n_abund]);
            if (obs != nullptr && obs->progress) obs->progress(i + 1, points.size());
        });
    } catch (const RunStopped& s) {
        // Left untouched when no run stops, so callers read it only after testing out.stopped.
        stopped_at = s.index;
        out.stopped = true;
        out.stop_text = s.text;
        // Drops what the points before the stop had already added, so a stopped outcome carries no
        // partial sum.
        out.give_ups = 0;
    }
    return out;
}

}  // namespace

void abundances_of(const BbnResults& r, double x[n_abund]) {
    x[0] = r.yp;
    x[1] = r.d_h;
    x[2] = r.he3_h;
    x[3] = r.li7_h;
}

Outcome sensitivities(const BbnParameters& point, double h, ThreadPool& pool, TableCache& cache,
                      Sensitivities& out, const BatchObserver* obs) {
    // Cleared first because rows is appended to below; an object used for an earlier point would
    // otherwise keep its old rows.
    out = Sensitivities{};
    BbnParameters base = point;
    base.accuracy = Accuracy::high;
    out.point = base;
    out.h = h;
    // The two factors are reciprocal, so the pair lies h above and h below the point in ln p. With
    // h = 0.02 they are about 1.0202 and 0.9802.
    const double up = cr::exp(h);
    const double down = cr::exp(-h);

    // Runs: the point, then the pairs (p e^h, p e^-h) of the twelve rates,
    // tau_n and the baryon density, then the three of N_nu.
    std::vector<BbnParameters> runs{base};
    // names[i] belongs to the runs 1 + 2i and 2 + 2i, run 0 being the point itself. Every name
    // pushed needs exactly two runs pushed with it, up before down, or the later rows read the
    // wrong abundances.
    std::vector<std::string> names;
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
        BbnParameters a = base;
        BbnParameters b = base;
        a.rate_factor[r] = base.rate_factor[r] * up;
        b.rate_factor[r] = base.rate_factor[r] * down;
        runs.push_back(a);
        runs.push_back(b);
        names.push_back(rate_codes[r]);
    }
    {
        BbnParameters a = base;
        BbnParameters b = base;
        a.tau_n = base.tau_n * up;
        b.tau_n = base.tau_n * down;
        runs.push_back(a);
        runs.push_back(b);
        names.push_back("tau_n");
    }
    {
        BbnParameters a = base;
        BbnParameters b = base;
        a.baryon = base.baryon * up;
        b.baryon = base.baryon * down;
        runs.push_back(a);
        runs.push_back(b);
        names.push_back("eta10");
    }
    // N_nu in absolute steps d (N_nu may be 0). The standard-model history
    // has three species and moves its extra radiation instead, N_nu = 3 +
    // delta_n_eff.
    const bool sm = base.history == History::standard_model;
    const double n = sm ? 3.0 + base.delta_n_eff : base.n_nu;
    // The step scales with N_nu above 1 and stays at h below it, so it does not vanish at N_nu =
    // 0. With h = 0.02, N_nu = 3 gives d = 0.06 and N_nu = 0.5 gives d = 0.02.
    const double d = h * (n > 1.0 ? n : 1.0);
    // At N_nu = 0.01 and h = 0.02 the lower step would reach -0.01, so the runs are made at 0.03
    // and 0.05 instead.
    const bool one_sided = sm ? base.delta_n_eff - d < delta_n_eff_min : n - d < n_nu_min;
    {
        BbnParameters a = base;
        BbnParameters b = base;
        if (sm) {
            a.delta_n_eff = base.delta_n_eff + d;
            b.delta_n_eff = one_sided ? base.delta_n_eff + 2.0 * d : base.delta_n_eff - d;
        } else {
            a.n_nu = n + d;
            b.n_nu = one_sided ? n + 2.0 * d : n - d;
        }
        runs.push_back(a);
        runs.push_back(b);
        names.push_back("N_nu");
    }

    std::vector<double> x;
    std::size_t at = 0;
    Outcome done = run_all(runs, pool, cache, obs, x, at);
    if (done.stopped) {
        // Undoes the pairing of names and runs: at = 4 gives names[1] and an odd remainder, so the
        // second reaction's down run, reported as run 5.
        const std::string what = at == 0 ? std::string("the point") : names[(at - 1) / 2] + ((at - 1) % 2 == 0 ? " up" : " down");
        done.stopped_run = "sensitivities: run " + std::to_string(at + 1) + " (" + what + ")";
        return done;
    }
    for (int k = 0; k < n_abund; ++k) out.x[k] = x[k];
    for (std::size_t i = 0; i < names.size(); ++i) {
        SensitivityRow row;
        row.name = names[i];
        const double* xa = &x[(1 + 2 * i) * n_abund];
        const double* xb = &x[(2 + 2 * i) * n_abund];
        // N_nu must stay the last name pushed, because its row is recognised by position and is
        // the one that fills dx_dn_nu.
        const bool nnu = i + 1 == names.size();
        for (int k = 0; k < n_abund; ++k) {
            if (!nnu) {
                // The two runs are 2h apart in ln p, so the difference of the logarithms over 2h
                // is the central slope.
                row.d[k] = (cr::log(xa[k]) - cr::log(xb[k])) / (2.0 * h);
            } else if (!one_sided) {
                out.dx_dn_nu[k] = (xa[k] - xb[k]) / (2.0 * d);
                // d ln X / d ln N is N times d ln X / dN, which is why n multiplies the slope
                // taken in absolute steps.
                row.d[k] = n * (cr::log(xa[k]) - cr::log(xb[k])) / (2.0 * d);
            } else {
                // f'(n) = (-3 f(n) + 4 f(n + d) - f(n + 2d)) / (2d)
                out.dx_dn_nu[k] = (-3.0 * x[k] + 4.0 * xa[k] - xb[k]) / (2.0 * d);
                row.d[k] = n * (-3.0 * cr::log(x[k]) + 4.0 * cr::log(xa[k]) - cr::log(xb[k])) / (2.0 * d);
            }
        }
        out.rows.push_back(row);
    }
    // An abundance at 0 (a nuclide destroyed to nothing) has no logarithm:
    // its coefficients are not numbers and are not reported as if they were.
    for (const SensitivityRow& row : out.rows)
        for (int k = 0; k < n_abund; ++k)
            if (!std::isfinite(row.d[k]) || !std::isfinite(out.dx_dn_nu[k])) {
                done.stopped = true;
                done.stopped_run = "sensitivities";
                done.stop_text = "d ln " + std::string(ratio_names[k]) + " / d ln " + row.name + " is " +
                                 number_text(std::isfinite(row.d[k]) ? out.dx_dn_nu[k] : row.d[k]) +
                                 " (an abundance at or below 0 at the point or a step from it)";
                // The runs themselves ended normally here, but the outcome is given the same form
                // as a stop in a run, with no give-ups.
                done.give_ups = 0;
                return done;
            }
    return done;
}

void SpreadSum::add(const double x[n_abund]) {
    double before[n_abund];  // x - mean before this draw
    for (int k = 0; k < n_abund; ++k) before[k] = x[k] - mean_[k];
    n_ = n_ + 1;
    for (int k = 0; k < n_abund; ++k) {
        // Welford's step: the deviation from the old mean times the deviation from the new one.
        // For the values 1 then 3 the mean goes from 1 to 2 and m2_ grows by 2 * 1 = 2, so the sd
        // is the square root of 2. The loop changes mean_, hence the old deviations saved in
        // before.
        const double delta = x[k] - mean_[k];
        mean_[k] += delta / static_cast<double>(n_);
        m2_[k] += delta * (x[k] - mean_[k]);
    }
    // The co-moments by the same update: (x_j - old mean_j)(x_k - new mean_k).
    for (int j = 0; j < n_abund; ++j)
        for (int k = 0; k < n_abund; ++k) c2_[j][k] += before[j] * (x[k] - mean_[k]);
}

Spread SpreadSum::spread() const {
    Spread s;
    s.draws = n_;
    for (int k = 0; k < n_abund; ++k) {
        s.mean[k] = mean_[k];
        // With fewer than two draws there is no spread to estimate; the test also keeps n_ - 1
        // from being 0, or from wrapping around when nothing was added.
        s.sd[k] = n_ > 1 ? std::sqrt(m2_[k] / static_cast<double>(n_ - 1)) : 0.0;
    }
    for (int j = 0; j < n_abund; ++j)
        for (int k = 0; k < n_abund; ++k) {
            s.cov[j][k] = n_ > 1 ? c2_[j][k] / static_cast<double>(n_ - 1) : 0.0;
            const double d = s.sd[j] * s.sd[k];
            // The diagonal is set to 1 rather than divided, so it holds even for an abundance that
            // did not vary.
            s.corr[j][k] = j == k ? 1.0 : d > 0.0 ? s.cov[j][k] / d : 0.0;
        }
    return s;
}

Outcome monte_carlo(const BbnParameters& point, const RateSigma& sigma, const std::vector<NormalDraw>& draws,
                    ThreadPool& pool, TableCache& cache, Spread& out, const BatchObserver* obs,
                    std::vector<double>* values) {
    out = Spread{};
    // Emptied at once and filled only at the very end, so values stays empty on every early
    // return.
    if (values != nullptr) values->clear();
    BbnParameters base = point;
    base.accuracy = Accuracy::high;
    std::vector<BbnParameters> runs;
    runs.reserve(draws.size());
    for (const NormalDraw& z : draws) runs.push_back(drawn_parameters(base, sigma, z));
    std::vector<double> x;
    std::size_t at = 0;
    Outcome done = run_all(runs, pool, cache, obs, x, at);
    if (done.stopped) {
        // The parameters as drawn, so the message lists the factors the stopped run really used,
        // including those the point itself brought; factors of 1 and shifts of 0 are left out.
        const BbnParameters& p = runs[at];
        std::string factors;
        for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
            if (p.rate_factor[r] != 1.0) factors += std::string(" ") + rate_codes[r] + "=" + number_text(p.rate_factor[r]);
            if (p.rate_shift[r] != 0.0) factors += std::string(" ") + rate_codes[r] + " f^" + number_text(p.rate_shift[r]);
        }
        done.stopped_run = "monte carlo: draw " + std::to_string(at + 1) + " (tau_n = " + number_text(p.tau_n) +
                           (factors.empty() ? "" : ";" + factors) + ")";
        return done;
    }
    SpreadSum sum;
    // Added in draw order after the batch is complete, so the sums do not depend on which thread
    // finished first.
    for (std::size_t i = 0; i < runs.size(); ++i) sum.add(&x[i * n_abund]);
    out = sum.spread();
    for (int k = 0; k < n_abund; ++k)
        if (!std::isfinite(out.mean[k]) || !std::isfinite(out.sd[k])) {
            done.stopped = true;
            done.stopped_run = "monte carlo";
            done.stop_text = std::string("the ") + (std::isfinite(out.mean[k]) ? "standard deviation" : "mean") +
                             " of " + ratio_names[k] + " is " +
                             number_text(std::isfinite(out.mean[k]) ? out.sd[k] : out.mean[k]);
            done.give_ups = 0;
            return done;
        }
    if (values != nullptr) *values = std::move(x);
    return done;
}

void draw_record(const BbnParameters& point, const RateSigma& sigma, const NormalDraw& z, double used_z[rate_slot_end],
                 double& tau_n) {
    // Covers the slots below rate_slot_first too, so the whole array is defined for the caller.
    for (int r = 0; r < rate_slot_end; ++r) used_z[r] = 0.0;
    for (int r = rate_slot_first; r <= rate_slot_last; ++r)
        if (sigma.from_set[r] || sigma.sigma[r] != 0.0) used_z[r] = z.z_rate[r];
    // Taken from drawn_parameters, which monte_carlo also calls, instead of from a second copy of
    // the formula.
    tau_n = drawn_parameters(point, sigma, z).tau_n;
}

}  // namespace bbn
