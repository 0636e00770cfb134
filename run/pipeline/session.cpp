#include "run/pipeline/session.hpp"

#include <cstring>
#include <iterator>

#include "thermo/builtin_plasma.hpp"
#include "weak/builtin_weak.hpp"

namespace bbn {

Workspace::Workspace()
    : par{}, cwredtab{}, cbbnwk{}, gprotd{}, wk_pen{}, wknpra{}, cpenrate{}, cpenltab{}, rate_logs{}, rate_own{},
      rate_tags{}, logs_set{}, logs_shift{}, gnurate{}, gear{}, newton{}, stats{} {
    take_rate_logs(rate_logs);
}

namespace {

// Makes the workspace's logarithms those of rates with shift (null: the
// built-in tables), forming them only when they differ from what it holds.
void use_rate_set(Workspace& w, const std::shared_ptr<const RateSet>& rates, const double* shift) {
    double want[14] = {};
    if (shift != nullptr)
        for (int r = 2; r <= 13; ++r) want[r] = shift[r];
    const bool same_shift = std::memcmp(want, w.logs_shift, sizeof want) == 0;
    const RateSet* have = w.logs_set.get();
    const bool want_builtin = rates == nullptr || rates->is_reference();  // no factors to shift
    if (want_builtin && have == nullptr && same_shift) return;
    if (!want_builtin && have == rates.get() && same_shift) return;
    if (want_builtin) {
        take_rate_logs(w.rate_logs);
        w.rate_own.count = 0;
        w.logs_set = nullptr;
    } else {
        form_rate_logs(*rates, want, w.rate_logs, w.rate_own, w.rate_tags);
        w.logs_set = rates;
    }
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
        compute();
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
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
        e->integrals = w;
    }
    return e->integrals;
}

std::int64_t TableCache::plasma_computed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return plasma_computed_;
}

std::int64_t TableCache::weak_computed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return weak_computed_;
}

Session::Session(io::Console& console, ThreadPool* pool, std::shared_ptr<TableCache> cache)
    : console_(&console), monitor_(console), pool_(pool),
      cache_(cache ? std::move(cache) : std::make_shared<TableCache>()), workspace_(std::make_unique<Workspace>()) {}

double run_pipeline(Session& s, const RunParams& p, Abund& y, const NetworkOutput& out,
                    const IntegrationSettings& integration, const std::shared_ptr<const RateSet>& rates,
                    const double* shift) {
    Workspace& w = s.workspace();
    w.par = p;
    use_rate_set(w, rates, shift);
    s.cache().plasma(w.par.g_neutrinos, w.cwredtab, w.cbbnwk, s.pool());
    cosmic_history(w.par, w.cwredtab, w.gprotd, s.monitor());
    {
        const std::shared_ptr<const WeakIntegrals> integrals = s.cache().weak(w.gprotd, s.pool());
        weak_tables(*integrals, w.gprotd, w.par.g_param, w.cpenrate, w.cpenltab);
        set_weak_row(w.gprotd, n_pen_rows, w.wk_pen, w.wknpra);
    }
    set_bbn_y(y, w.gprotd);

    NetworkSystem sys(w.gprotd, w.cpenltab, w.rate_logs, w.par.g_control, w.gnurate, s.console(), s.monitor(),
                      s.rate_sources_printed, w.par.g_options.rate_factor, &w.rate_own,
                      w.logs_set ? w.rate_tags : nullptr);
    w.stats = NetworkRunStats{0, 0};
    const float t0 = io::cpu_time();
    w.stats = bb_nucleo_gear(y, sys, w.gear, w.newton, w.par.g_control, out, integration);
    const float t1 = io::cpu_time();
    return static_cast<double>(t1 - t0);
}

}  // namespace bbn
