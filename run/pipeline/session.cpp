/*
 * Runs the pipeline from run parameters to final abundances, sharing costly tables between runs.
 * run_pipeline puts the parameters in the workspace first, since the later stages read them there;
 * then it makes the rate logarithms, history, weak rates, starting abundances and network run, in
 * that order. History and weak stages ask TableCache for their tables. Each request finds or adds
 * an entry under the cache's mutex, releases it, then fills the entry under the entry's own lock.
 * The workspace keeps results for the next stage, and its integrator records pass into the next
 * run.
 */
#include "run/pipeline/session.hpp"

#include <cstring>
#include <iterator>
#include <memory>

#include "crmath/crmath.hpp"

#include "thermo/builtin_plasma.hpp"
#include "weak/builtin_weak.hpp"

namespace bbn {

// The null logs_set and zero logs_shift made here describe exactly the logarithms taken below:
// built-in tables, no shift. use_rate_set relies on that agreement, so a first run with the
// built-in tables takes nothing again.
Workspace::Workspace()
    : par{}, cwredtab{}, cbbnwk{}, gprotd{}, wk_pen{}, wknpra{}, cpenrate{}, cpenltab{}, rate_logs{}, rate_own{},
      rate_tags{}, logs_set{}, logs_shift{}, gnurate{}, gear{}, newton{}, stats{}, thermal{}, base_gprotd{}, weak_moved{} {
    take_rate_logs(rate_logs);
}

namespace {

// Makes the workspace's logarithms those of rates with shift (null: the
// built-in tables), forming them only when they differ from what it holds.
void use_rate_set(Workspace& w, const std::shared_ptr<const RateSet>& rates, const double* shift) {
    // Zeroing the whole array first matters because the comparison covers all slots, also those
    // below rate_slot_first that the loop leaves alone. A null shift thus equals a shift of zeros.
    double want[rate_slot_end] = {};
    if (shift != nullptr)
        for (int r = rate_slot_first; r <= rate_slot_last; ++r) want[r] = shift[r];
    const bool same_shift = std::memcmp(want, w.logs_shift, sizeof want) == 0;
    // Sets are told apart by address, not by content. This works because logs_set shares ownership
    // of the set in use: its address cannot be given to a new set while the workspace still
    // compares against it.
    const RateSet* have = w.logs_set.get();
    const bool want_builtin = rates == nullptr || rates->is_reference();  // no factors to shift
    if (want_builtin && have == nullptr && same_shift) return;
    if (!want_builtin && have == rates.get() && same_shift) return;
    if (want_builtin) {
        take_rate_logs(w.rate_logs);
        w.rate_own.count = 0;
        // Null is stored even when the caller passed a set that is the reference one, so both ways
        // of asking for the built-in tables count as the same state, and run_pipeline passes no
        // tags for either.
        w.logs_set = nullptr;
    } else {
        form_rate_logs(*rates, want, w.rate_logs, w.rate_own, w.rate_tags);
        w.logs_set = rates;
    }
    // The shift is recorded for the built-in tables too, although it does not alter them;
    // otherwise the same request would take the logarithms again at the next run.
    std::memcpy(w.logs_shift, want, sizeof want);
}

}  // namespace

// An entry is filled once, under its own mutex, so that a thread asking for
// a table being computed waits for it rather than computing it again.
struct TableCache::PlasmaEntry {
    double n_nu;         // key
    std::mutex fill;     // held while the table is computed
    bool ready = false;  // under fill
    Cwredtab cwredtab;
    Cbbnwk cbbnwk;
};

struct TableCache::WeakEntry {
    Vec<double, n_rows> temp;     // key: hist_temp
    Vec<double, n_rows> temp_nu;  // key: hist_temp_nu
    std::mutex fill;
    std::shared_ptr<const WeakIntegrals> integrals;  // under fill; null until computed
};

struct TableCache::ThermalEntry {
    ThermalModel model;  // key, with the span below
    GTemp span;
    std::mutex fill;
    std::shared_ptr<const ThermalSolution> solution;  // under fill; null until computed
};

struct TableCache::SlopesEntry {
    Vec<double, n_rows> temp;     // key: hist_temp
    Vec<double, n_rows> temp_nu;  // key: hist_temp_nu
    std::mutex fill;
    std::shared_ptr<const WeakSlopes> slopes;  // under fill; null until computed
};

// A capacity of zero is raised to one, because trim needs it: with at least one key kept, a list
// over capacity has two entries or more, so there is one to drop besides the entry just filled.
TableCache::TableCache(std::size_t keys) : keys_(keys > 0 ? keys : 1) {}

namespace {

// Finds the entry whose key matches (moved to the front), or makes one at
// the front. The oldest beyond the capacity are dropped only once a new
// entry holds its table (trim), so that a computation that stops never
// pushes out a good table.
template <class Entry, class Match, class Make>
std::shared_ptr<Entry> find_or_add(std::list<std::shared_ptr<Entry>>& list, Match match, Make make) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (match(**it)) {
            // The copy keeps the entry alive through the erase. The caller must hold the cache's
            // mutex here, since even a hit reorders the list.
            std::shared_ptr<Entry> e = *it;
            list.erase(it);
            list.push_front(e);
            return e;
        }
    }
    std::shared_ptr<Entry> e = make();
    list.push_front(e);
    return e;
}

// After entry e was filled: drops the oldest entries beyond the capacity,
// never e itself.
template <class Entry>
void trim(std::list<std::shared_ptr<Entry>>& list, std::size_t keys, const std::shared_ptr<Entry>& e) {
    while (list.size() > keys) {
        auto last = std::prev(list.end());
        // The entry just filled can be the last one when other keys were requested during its
        // computation; its neighbour towards the front goes instead. A dropped entry lives on for
        // the threads that still hold it.
        if (*last == e) last = std::prev(last);
        list.erase(last);
    }
}

// Computes the table of entry e (the caller holds e's fill lock). If the
// computation throws, the entry goes, so that the next request computes
// again; otherwise the count goes up and the oldest beyond the capacity go.
template <class Entry, class Compute>
void fill_entry(std::mutex& mutex, std::list<std::shared_ptr<Entry>>& list, std::size_t keys, std::int64_t& computed,
                const std::shared_ptr<Entry>& e, Compute compute) {
    try {
        // This runs without the cache's mutex, so requests for other keys go on meanwhile. The
        // lock order stays free of deadlock because callers release that mutex before they wait
        // for a fill lock, and it is taken again only briefly below.
        compute();
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        // Threads already waiting on this entry still own it. They find it unfilled when the lock
        // is released and compute for themselves, while later requests make a new entry.
        list.remove(e);
        throw;
    }
    std::lock_guard<std::mutex> lock(mutex);
    computed = computed + 1;
    trim(list, keys, e);
}

}  // namespace

void TableCache::plasma(const GNeutrinos& g_neutrinos, Cwredtab& cwredtab, Cbbnwk& cbbnwk, ThreadPool* pool) {
    const double n_nu = g_neutrinos.n_nu;
    std::shared_ptr<PlasmaEntry> e;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        e = find_or_add(
            plasma_, [&](const PlasmaEntry& x) { return std::memcmp(&x.n_nu, &n_nu, sizeof n_nu) == 0; },
            [&] {
                auto x = std::make_shared<PlasmaEntry>();
                x->n_nu = n_nu;
                return x;
            });
    }
    std::lock_guard<std::mutex> fill(e->fill);
    if (!e->ready) {
        fill_entry(mutex_, plasma_, keys_, plasma_computed_, e,
                   [&] {
                       if (!builtin_plasma(n_nu, e->cwredtab, e->cbbnwk)) set_thermo(g_neutrinos, e->cwredtab, e->cbbnwk, pool);
                   });
        // Set only after the computation returned, so an exception leaves the entry marked as
        // unfilled. The copies below are made under the same fill lock.
        e->ready = true;
    }
    cwredtab = e->cwredtab;
    cbbnwk = e->cbbnwk;
}

std::shared_ptr<const WeakIntegrals> TableCache::weak(const Gprotd& gprotd, ThreadPool* pool) {
    std::shared_ptr<WeakEntry> e;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        e = find_or_add(
            weak_,
            [&](const WeakEntry& x) {
                // Only the two temperature columns decide a match. Histories that differ in other
                // columns share one entry, which holds as long as the integrals read nothing else
                // of the history.
                return std::memcmp(&x.temp, &gprotd.hist_temp, sizeof x.temp) == 0 &&
                       std::memcmp(&x.temp_nu, &gprotd.hist_temp_nu, sizeof x.temp_nu) == 0;
            },
            [&] {
                auto x = std::make_shared<WeakEntry>();
                x->temp = gprotd.hist_temp;
                x->temp_nu = gprotd.hist_temp_nu;
                return x;
            });
    }
    std::lock_guard<std::mutex> fill(e->fill);
    if (!e->integrals) {
        auto w = std::make_shared<WeakIntegrals>();
        fill_entry(mutex_, weak_, keys_, weak_computed_, e, [&] {
            if (!builtin_weak_integrals(gprotd, *w)) weak_integrals(gprotd, *w, pool);
        });
        // The pointer is stored only once the integrals are complete; null therefore means not
        // computed, and after an exception it remains null.
        e->integrals = w;
    }
    return e->integrals;
}

namespace {

// Comparing bits is stricter than ==: 0.0 and -0.0 are different keys, and a NaN matches the same
// NaN, where == would miss it at every request.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_model(const ThermalModel& a, const ThermalModel& b) {
    return a.qed == b.qed && a.transfer == b.transfer && same_bits(a.delta_n, b.delta_n) &&
           same_bits(a.t_start, b.t_start) && same_bits(a.rtol, b.rtol);
}

}  // namespace

std::shared_ptr<const ThermalSolution> TableCache::thermal(const ThermalModel& m, const GTemp& g_temp) {
    std::shared_ptr<ThermalEntry> e;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        e = find_or_add(
            thermal_,
            [&](const ThermalEntry& x) {
                // The two end temperatures belong to the key because the same model solved over
                // another span is another solution.
                return same_model(x.model, m) && same_bits(x.span.temp_init, g_temp.temp_init) &&
                       same_bits(x.span.temp_final, g_temp.temp_final);
            },
            [&] {
                auto x = std::make_shared<ThermalEntry>();
                x->model = m;
                x->span = g_temp;
                return x;
            });
    }
    std::lock_guard<std::mutex> fill(e->fill);
    if (!e->solution) {
        auto sol = std::make_shared<ThermalSolution>();
        fill_entry(mutex_, thermal_, keys_, thermal_computed_, e, [&] { solve_thermal_model(m, g_temp, *sol); });
        e->solution = sol;
    }
    return e->solution;
}

// The integrals are not part of the key, so the caller must pass those made for this very gprotd.
// On a hit they are not looked at.
std::shared_ptr<const WeakSlopes> TableCache::slopes(const Gprotd& gprotd, const WeakIntegrals& integrals,
                                                     ThreadPool* pool) {
    std::shared_ptr<SlopesEntry> e;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        e = find_or_add(
            slopes_,
            [&](const SlopesEntry& x) {
                return std::memcmp(&x.temp, &gprotd.hist_temp, sizeof x.temp) == 0 &&
                       std::memcmp(&x.temp_nu, &gprotd.hist_temp_nu, sizeof x.temp_nu) == 0;
            },
            [&] {
                auto x = std::make_shared<SlopesEntry>();
                x->temp = gprotd.hist_temp;
                x->temp_nu = gprotd.hist_temp_nu;
                return x;
            });
    }
    std::lock_guard<std::mutex> fill(e->fill);
    if (!e->slopes) {
        auto sl = std::make_shared<WeakSlopes>();
        fill_entry(mutex_, slopes_, keys_, slopes_computed_, e, [&] { weak_slopes(gprotd, integrals, *sl, pool); });
        e->slopes = sl;
    }
    return e->slopes;
}

// The counters are raised in fill_entry under the same mutex, hence the lock for a plain read here
// and in the three similar methods.
std::int64_t TableCache::slopes_computed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return slopes_computed_;
}

std::int64_t TableCache::thermal_computed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thermal_computed_;
}

// Leaves t_start and rtol as ThermalModel constructs them, though both are part of the cache key.
// A new option that alters the solution must be copied here and compared in same_model, or runs
// would share a wrong entry.
ThermalModel thermal_model_of(const GOptions& g_options) {
    ThermalModel m;
    m.qed = g_options.history_qed;
    m.transfer = g_options.history_transfer;
    m.delta_n = g_options.delta_n_eff;
    return m;
}

std::int64_t TableCache::plasma_computed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return plasma_computed_;
}

std::int64_t TableCache::weak_computed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return weak_computed_;
}

// The console and pool are kept as plain pointers and must outlive the session. Without a cache
// the session makes one of its own with the default number of keys.
Session::Session(io::Console& console, ThreadPool* pool, std::shared_ptr<TableCache> cache)
    : console_(&console), monitor_(console), pool_(pool),
      cache_(cache ? std::move(cache) : std::make_shared<TableCache>()), workspace_(std::make_unique<Workspace>()) {}

void history_stage(TableCache& cache, Workspace& w, ErrorMonitor& mon, ThreadPool* pool) {
    if (w.par.g_options.history == history_standard_model) {
        // The plasma table belongs to the reference history alone.
        w.thermal = cache.thermal(thermal_model_of(w.par.g_options), w.par.g_temp);
        standard_model_history(w.par, *w.thermal, w.gprotd);
    } else {
        // Drops the solution of an earlier run, so that a non-null w.thermal means the last
        // history was the standard-model one.
        w.thermal.reset();
        cache.plasma(w.par.g_neutrinos, w.cwredtab, w.cbbnwk, pool);
        cosmic_history(w.par, w.cwredtab, w.gprotd, mon);
    }
}

namespace {
constexpr double slope_eps = 1e-3;  // relative step of T_nu for the slopes
constexpr int slope_every = 8;      // the slopes are made on every eighth row
}  // namespace

// The array must have room for all the rows returned: with 1000 rows, the stride gives 125 (1 to
// 993) and the last row makes 126.
int slope_rows(int* rows) {
    int n = 0;
    for (int i = 1; i <= n_pen_rows; i += slope_every) rows[n++] = i;
    // The last row is needed as the end of the final interpolation interval; the test avoids
    // listing it twice when the stride already lands on it.
    if (rows[n - 1] != n_pen_rows) rows[n++] = n_pen_rows;
    return n;
}

void weak_slope_integrals(const Gprotd& gprotd, const WeakIntegrals& integrals, Gprotd& moved, WeakIntegrals& at,
                          ThreadPool* pool) {
    int rows[n_pen_rows];
    const int n = slope_rows(rows);
    moved = gprotd;
    for (int k = 0; k < n; ++k) moved.hist_temp_nu(rows[k]) = gprotd.hist_temp_nu(rows[k]) * (1.0 + slope_eps);
    // Copied first because the row computation below writes just the listed rows; the others keep
    // the unmoved integrals.
    at = integrals;
    if (!builtin_weak_integrals(moved, at)) weak_integrals_rows(moved, rows, n, at, pool);
}

void weak_slopes(const Gprotd& gprotd, const WeakIntegrals& integrals, WeakSlopes& out, ThreadPool* pool) {
    constexpr double eps = slope_eps;
    int rows[n_pen_rows];
    const int n = slope_rows(rows);
    auto moved = std::make_unique<Gprotd>();
    auto at = std::make_unique<WeakIntegrals>();
    weak_slope_integrals(gprotd, integrals, *moved, *at, pool);
    // Dividing by ln(1 + eps) rather than by eps makes the slope exact for a pure power law. For a
    // rate going as T_nu^5, the ratio 1.001^5 has logarithm 0.0049975, and over 0.0009995 that
    // gives 5; over eps it would give 4.9975.
    const double ln_step = cr::log(1.0 + eps);
    double np[n_pen_rows];
    double pn[n_pen_rows];
    for (int k = 0; k < n; ++k) {
        const int i = rows[k];
        np[k] = cr::log((at->n0(i) + at->n1(i)) / (integrals.n0(i) + integrals.n1(i))) / ln_step;
        pn[k] = cr::log((at->p0(i) + at->p1(i)) / (integrals.p0(i) + integrals.p1(i))) / ln_step;
    }
    for (int k = 0; k + 1 < n; ++k) {
        const int a = rows[k];
        const int b = rows[k + 1];
        for (int i = a; i < b; ++i) {
            // The width is taken from the rows, as the last interval (993 to 1000) has 7 steps,
            // not 8. Row 3 lies between rows 1 and 9, so f = 2/8 = 0.25.
            const double f = static_cast<double>(i - a) / static_cast<double>(b - a);
            out.np(i) = np[k] + f * (np[k + 1] - np[k]);
            out.pn(i) = pn[k] + f * (pn[k + 1] - pn[k]);
        }
    }
    // Each interval stops before its upper row, so the very last row is still unset and takes its
    // slope directly.
    out.np(n_pen_rows) = np[n - 1];
    out.pn(n_pen_rows) = pn[n - 1];
}

// The returned reference points either into the table that keep owns or to w.weak_moved. The
// caller must hold keep while using it, since the cache may drop its entry, and the workspace copy
// lasts only until a later run overwrites it.
const WeakIntegrals& weak_stage(TableCache& cache, Workspace& w, ThreadPool* pool,
                                std::shared_ptr<const WeakIntegrals>& keep) {
    const GOptions& o = w.par.g_options;
    if (o.history != history_standard_model || o.delta_n_eff == 0.0) {
        keep = cache.weak(w.gprotd, pool);
        return *keep;
    }
    ThermalModel m0 = thermal_model_of(o);
    // With the extra radiation removed and all else equal, runs that differ only in delta_n_eff
    // reach the same base solution, and so the same integrals and slopes.
    m0.delta_n = 0.0;
    const std::shared_ptr<const ThermalSolution> base = cache.thermal(m0, w.par.g_temp);
    standard_model_history(w.par, *base, w.base_gprotd);
    if (std::memcmp(&w.base_gprotd.hist_temp, &w.gprotd.hist_temp, sizeof w.gprotd.hist_temp) != 0) {
        // Rows at other photon temperatures: the integrals of their own.
        keep = cache.weak(w.gprotd, pool);
        return *keep;
    }
    keep = cache.weak(w.base_gprotd, pool);
    const std::shared_ptr<const WeakSlopes> sl = cache.slopes(w.base_gprotd, *keep, pool);
    WeakIntegrals& m = w.weak_moved;
    m = *keep;
    for (int i = 1; i <= n_pen_rows; ++i) {
        // The factor is (T_nu / base T_nu)^slope, formed through logarithms. With T_nu higher by
        // 0.0005 relative and a slope of 5, it is exp(5 x 0.00049988), about 1.0025. Both parts of
        // a rate take one factor because the slope was made from their sum.
        const double ln_r = cr::log(w.gprotd.hist_temp_nu(i) / w.base_gprotd.hist_temp_nu(i));
        const double f_np = cr::exp(sl->np(i) * ln_r);
        const double f_pn = cr::exp(sl->pn(i) * ln_r);
        m.n0(i) = keep->n0(i) * f_np;
        m.n1(i) = keep->n1(i) * f_np;
        m.p0(i) = keep->p0(i) * f_pn;
        m.p1(i) = keep->p1(i) * f_pn;
    }
    return m;
}

double run_pipeline(Session& s, const RunParams& p, Abund& y, const NetworkOutput& out,
                    const IntegrationSettings& integration, const std::shared_ptr<const RateSet>& rates,
                    const double* shift) {
    Workspace& w = s.workspace();
    w.par = p;
    use_rate_set(w, rates, shift);
    history_stage(s.cache(), w, s.monitor(), s.pool());
    {
        std::shared_ptr<const WeakIntegrals> keep;
        const WeakIntegrals& integrals = weak_stage(s.cache(), w, s.pool(), keep);
        weak_tables(integrals, w.gprotd, w.par.g_param, w.cpenrate, w.cpenltab);
        // A cache hit does not touch these two row records, so they are filled here for the last
        // row whether or not the integrals were computed in this run.
        set_weak_row(w.gprotd, n_pen_rows, w.wk_pen, w.wknpra);
    }
    set_bbn_y(y, w.gprotd);

    NetworkSystem sys(w.gprotd, w.cpenltab, w.rate_logs, w.par.g_control, w.gnurate, s.console(), s.monitor(),
                      s.rate_sources_printed, w.par.g_options.rate_factor, &w.rate_own,
                      w.logs_set ? w.rate_tags : nullptr);
    // Cleared before the call so that a network run that throws leaves zeros, not the counts of
    // the run before.
    w.stats = NetworkRunStats{0, 0};
    const float t0 = io::cpu_time();
    w.stats = bb_nucleo_gear(y, sys, w.gear, w.newton, w.par.g_control, out, integration);
    const float t1 = io::cpu_time();
    return static_cast<double>(t1 - t0);
}

}  // namespace bbn
