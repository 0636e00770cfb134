#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "crmath/crmath.hpp"
#include "tests/weak/record_bytes.hpp"
#include "numlib/divdif.hpp"
#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/errors.hpp"
#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "tests/support/reference_weak_tables.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"
#include "weak/pen_rad.hpp"
#include "weak/weak_functions.hpp"
#include "tests/support/reference_weak.hpp"

namespace {

using namespace bbn;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

using bbn::testing::fill_garbage;
using bbn::testing::same_bytes;

Gprotd history_of(const RunParams& p) {
    io::NullConsole quiet;
    ErrorMonitor mon(quiet);
    Cwredtab table{};
    Cbbnwk w{};
    set_thermo(p.g_neutrinos, table, w);
    Gprotd g{};
    cosmic_history(p, table, g, mon);
    return g;
}

// What pen_rad writes.
struct Tables {
    Cpenrate rate;
    Cpenltab ltab;
    WkPen wk_pen;
    Wknpra wknpra;
};

bool same_bytes(const Tables& a, const Tables& b) {
    return same_bytes(a.rate, b.rate) && same_bytes(a.ltab, b.ltab) && same_bytes(a.wk_pen, b.wk_pen) &&
           same_bytes(a.wknpra, b.wknpra);
}

// A full tabulation into records that held garbage.
std::unique_ptr<Tables> full_pen_rad(const Gprotd& g, const GParam& par, ThreadPool* pool = nullptr) {
    auto t = std::make_unique<Tables>();
    fill_garbage(*t, 0xa5);
    reference::pen_rad(g, par, t->rate, t->ltab, t->wk_pen, t->wknpra, pool);
    return t;
}

// The default run's history, its weak-rate integrals and tables (one
// thread), computed once and never written afterwards.
struct DefaultWeak {
    Gprotd hist;
    WeakIntegrals integrals;
    Tables tables;
};
const DefaultWeak& default_weak() {
    static const std::unique_ptr<const DefaultWeak> d = [] {
        auto r = std::make_unique<DefaultWeak>();
        r->hist = history_of(default_run_params());
        weak_integrals(r->hist, r->integrals, nullptr);
        reference::pen_rad(r->hist, default_run_params().g_param, r->tables.rate, r->tables.ltab, r->tables.wk_pen,
                r->tables.wknpra);
        return std::unique_ptr<const DefaultWeak>(std::move(r));
    }();
    return *d;
}

class PenRad : public ::testing::Test {
protected:
    const Gprotd& hist = default_weak().hist;
    const Cpenrate& rates = default_weak().tables.rate;
    const Cpenltab& ltab = default_weak().tables.ltab;
};

TEST_F(PenRad, FusedTablesEqualSeparateQuadratures) {
    auto ref = std::make_unique<WeakIntegrals>();
    reference::weak_integrals_reference(hist, *ref);
    const WeakIntegrals& in = default_weak().integrals;
    EXPECT_EQ(bits(in.j0), bits(ref->j0));
    EXPECT_EQ(bits(in.j1), bits(ref->j1));
    for (int i = 1; i <= n_pen_rows; ++i) {
        ASSERT_EQ(bits(in.n0(i)), bits(ref->n0(i))) << "row " << i;
        ASSERT_EQ(bits(in.p0(i)), bits(ref->p0(i))) << "row " << i;
        ASSERT_EQ(bits(in.n1(i)), bits(ref->n1(i))) << "row " << i;
        ASSERT_EQ(bits(in.p1(i)), bits(ref->p1(i))) << "row " << i;
    }
    auto ref_rates = std::make_unique<Cpenrate>();
    reference::rates_reference(*ref, default_run_params().g_param, *ref_rates);
    for (int i = 1; i <= n_pen_rows; ++i) {
        ASSERT_EQ(bits(rates.pen_rate_np(i)), bits(ref_rates->pen_rate_np(i))) << "row " << i;
        ASSERT_EQ(bits(rates.pen_rate_pn(i)), bits(ref_rates->pen_rate_pn(i))) << "row " << i;
    }
}

// Histories with other row temperatures (another starting temperature
// moves every row), so that the rows grouped four at a time on the shared
// interval meet the regime edges of the integrands at other places, with
// one thread and with three (whose blocks of rows start the groups at other
// rows): the integrals are still those of the plain quadratures.
TEST(PenRadHistories, FusedIntegralsEqualSeparateQuadratures) {
    struct Case {
        double temp_init;
        unsigned threads;
    } cases[] = {{6e10, 1}, {2.7e10, 3}};
    for (const Case& c : cases) {
        RunParams p = default_run_params();
        p.g_temp.temp_init = c.temp_init;
        const Gprotd g = history_of(p);
        auto ref = std::make_unique<WeakIntegrals>();
        reference::weak_integrals_reference(g, *ref);
        auto in = std::make_unique<WeakIntegrals>();
        fill_garbage(*in, 0x3c);
        ThreadPool pool(c.threads);
        weak_integrals(g, *in, c.threads > 1 ? &pool : nullptr);
        for (int i = 1; i <= n_pen_rows; ++i) {
            ASSERT_EQ(bits(in->n0(i)), bits(ref->n0(i))) << c.temp_init << " row " << i;
            ASSERT_EQ(bits(in->p0(i)), bits(ref->p0(i))) << c.temp_init << " row " << i;
            ASSERT_EQ(bits(in->n1(i)), bits(ref->n1(i))) << c.temp_init << " row " << i;
            ASSERT_EQ(bits(in->p1(i)), bits(ref->p1(i))) << c.temp_init << " row " << i;
        }
    }
}

TEST_F(PenRad, LookupTableIsReversedHistory) {
    EXPECT_EQ(ltab.pen_t9(n_pen_rows), 1e-9 * hist.hist_temp(1));
    EXPECT_EQ(ltab.pen_t9(1), 1e-9 * hist.hist_temp(n_pen_rows));
    EXPECT_NEAR(ltab.pen_t9(n_pen_rows), 100.0, 0.1);
    for (int j = 1; j <= n_pen_rows; ++j) {
        if (j > 1) {
            EXPECT_LT(ltab.pen_t9(j - 1), ltab.pen_t9(j)) << j;
        }
        EXPECT_EQ(ltab.pen_t9(j), 1e-9 * hist.hist_temp(n_pen_rows + 1 - j)) << j;
        EXPECT_EQ(ltab.pen_ln_np(j), bbn::cr::log(rates.pen_rate_np(n_pen_rows + 1 - j))) << j;
        EXPECT_EQ(ltab.pen_ln_pn(j), bbn::cr::log(rates.pen_rate_pn(n_pen_rows + 1 - j))) << j;
    }
}

TEST_F(PenRad, RatesPositiveAndFinite) {
    for (int i = 1; i <= n_pen_rows; ++i) {
        EXPECT_GT(rates.pen_rate_np(i), 0.0) << i;
        EXPECT_GT(rates.pen_rate_pn(i), 0.0) << i;
        EXPECT_TRUE(std::isfinite(ltab.pen_ln_np(i))) << i;
        EXPECT_TRUE(std::isfinite(ltab.pen_ln_pn(i))) << i;
    }
    // Detailed balance keeps the cold p -> n rate tiny but representable.
    EXPECT_LT(rates.pen_rate_pn(n_pen_rows), 1e-100);
}

TEST_F(PenRad, ColdestRowIsTheFreeNeutronDecay) {
    EXPECT_NEAR(rates.pen_rate_np(n_pen_rows) * default_run_params().g_param.tau_n, 1.0, 1e-3);
}

TEST_F(PenRad, HotRowsNearDetailedBalance) {
    // pn / np = exp(-Q / kT) when electrons and neutrinos share one temperature;
    // the mass and radiative corrections and T_nu != T spoil it by a little.
    for (int i : {1, 10, 50, 100}) {
        const double kt = 8.617343e-11 * hist.hist_temp(i);
        const double ratio = rates.pen_rate_pn(i) / rates.pen_rate_np(i);
        EXPECT_NEAR(ratio / bbn::cr::exp(-1.2933310000000802 / kt), 1.0, 0.01) << i;
    }
}

TEST_F(PenRad, DoubledLifetimeHalvesEveryRate) {
    const auto t = full_pen_rad(hist, GParam{2.0 * 879.5});
    for (int i = 1; i <= n_pen_rows; ++i) {
        EXPECT_EQ(t->rate.pen_rate_np(i), rates.pen_rate_np(i) / 2.0) << i;
        EXPECT_EQ(t->rate.pen_rate_pn(i), rates.pen_rate_pn(i) / 2.0) << i;
        EXPECT_EQ(t->ltab.pen_t9(i), ltab.pen_t9(i)) << i;
    }
    EXPECT_EQ(t->wknpra.temp_row, hist.hist_temp(n_pen_rows));
    EXPECT_EQ(t->wknpra.temp_nu_row, hist.hist_temp_nu(n_pen_rows));
}

// pen_rad writes every byte of its four records from the history and tau_n;
// the row records hold the last row.
TEST_F(PenRad, SameInputsRewriteTheSameTables) {
    auto t = std::make_unique<Tables>();
    fill_garbage(*t, 0x3c);
    t->wknpra = Wknpra{1.0, 2.0, 3.0};
    t->wk_pen = WkPen{4.0, 5.0, 6.0};
    reference::pen_rad(hist, default_run_params().g_param, t->rate, t->ltab, t->wk_pen, t->wknpra);
    EXPECT_TRUE(same_bytes(t->rate, rates));
    EXPECT_TRUE(same_bytes(t->ltab, ltab));
    EXPECT_EQ(t->wknpra.temp_row, hist.hist_temp(n_pen_rows));
    EXPECT_EQ(t->wknpra.temp_nu_row, hist.hist_temp_nu(n_pen_rows));
    EXPECT_EQ(t->wknpra.z_row, 5929889829.150353 / hist.hist_temp(n_pen_rows));
    EXPECT_EQ(t->wk_pen.kt_mev, 8.617343e-11 * hist.hist_temp(n_pen_rows));
    EXPECT_EQ(t->wk_pen.kt_nu_mev, 8.617343e-11 * hist.hist_temp_nu(n_pen_rows));
    EXPECT_EQ(t->wk_pen.q_mev, 1.2933310000000802);
    EXPECT_TRUE(same_bytes(*t, default_weak().tables));
}

TEST_F(PenRad, RowRecordsOfAnyRow) {
    for (int i : {1, 2, 317, 999, 1000}) {
        WkPen w;
        Wknpra r;
        fill_garbage(w, 0xff);
        fill_garbage(r, 0xff);
        set_weak_row(hist, i, w, r);
        EXPECT_EQ(bits(r.temp_row), bits(hist.hist_temp(i))) << i;
        EXPECT_EQ(bits(r.temp_nu_row), bits(hist.hist_temp_nu(i))) << i;
        EXPECT_EQ(bits(r.z_row), bits(5929889829.150353 / hist.hist_temp(i))) << i;
        EXPECT_EQ(bits(w.kt_mev), bits(8.617343e-11 * hist.hist_temp(i))) << i;
        EXPECT_EQ(bits(w.kt_nu_mev), bits(8.617343e-11 * hist.hist_temp_nu(i))) << i;
        EXPECT_EQ(bits(w.q_mev), bits(1.2933310000000802)) << i;
    }
}

// A row's rates depend on its own temperatures alone: changing one
// temperature of one row (the hottest, one in the run of rows that share
// the interval [0, 20] and its momentum factors, the coldest) changes that
// row and no other, with one thread or several.
TEST_F(PenRad, ChangedTemperatureChangesOnlyItsRow) {
    struct Case {
        int row;
        bool neutrino;     // hist_temp_nu, else hist_temp
        unsigned threads;  // 0: no pool
    } cases[] = {{n_pen_rows, true, 0}, {500, false, 4}, {1, false, 3}, {26, true, 7}};
    for (const Case& c : cases) {
        auto g = std::make_unique<Gprotd>(hist);
        double& v = c.neutrino ? g->hist_temp_nu(c.row) : g->hist_temp(c.row);
        v = 1.001 * v;
        std::unique_ptr<ThreadPool> pool = c.threads ? std::make_unique<ThreadPool>(c.threads) : nullptr;
        const auto t = full_pen_rad(*g, default_run_params().g_param, pool.get());
        EXPECT_NE(t->rate.pen_rate_np(c.row), rates.pen_rate_np(c.row)) << c.row;
        EXPECT_NE(t->rate.pen_rate_pn(c.row), rates.pen_rate_pn(c.row)) << c.row;
        int changed = 0;
        for (int i = 1; i <= n_pen_rows; ++i) {
            if (i == c.row) continue;
            changed += bits(t->rate.pen_rate_np(i)) != bits(rates.pen_rate_np(i));
            changed += bits(t->rate.pen_rate_pn(i)) != bits(rates.pen_rate_pn(i));
        }
        EXPECT_EQ(changed, 0) << c.row;
        const int j = n_pen_rows + 1 - c.row;
        EXPECT_EQ(t->ltab.pen_t9(j) != ltab.pen_t9(j), !c.neutrino) << c.row;
    }
}

// The weak-rate tables are the same bytes for every number of threads: the
// rows are shared among the threads in blocks, each with its own momentum
// factors.
TEST_F(PenRad, EveryThreadCountGivesTheSameBytes) {
    const GParam par = default_run_params().g_param;
    for (unsigned threads : {1u, 2u, 7u}) {
        ThreadPool pool(threads);
        ASSERT_EQ(pool.size(), threads);
        const auto t = full_pen_rad(hist, par, &pool);
        EXPECT_EQ(std::memcmp(&t->rate, &rates, sizeof(Cpenrate)), 0) << threads;
        EXPECT_EQ(std::memcmp(&t->ltab, &ltab, sizeof(Cpenltab)), 0) << threads;
        EXPECT_TRUE(same_bytes(*t, default_weak().tables)) << threads;
        // The same pool again, and the integrals alone.
        auto in = std::make_unique<WeakIntegrals>();
        fill_garbage(*in, 0x77);
        weak_integrals(hist, *in, &pool);
        EXPECT_TRUE(same_bytes(*in, default_weak().integrals)) << threads;
    }
}

// Integrals computed once per temperature history, then normalised to each
// tau_n by weak_tables, give the bytes of a full tabulation at that tau_n.
// The sequence changes tau_n, then N_nu (whose history has the same
// temperatures, so the integrals are those of the first run), then the
// starting temperature (new integrals), and goes back to the first run.
TEST_F(PenRad, TablesFromKeptIntegralsEqualFullTabulation) {
    struct Step {
        double n_nu, tau_n, temp_init;
    } steps[] = {{3.0, 879.5, 1e11}, {3.0, 884.0, 1e11}, {3.0, 1e3 / 3.0, 1e11},
                 {2.5, 884.0, 1e11}, {2.5, 884.0, 6e10}, {3.0, 879.5, 1e11}};
    struct Kept {
        std::unique_ptr<Gprotd> hist;
        std::unique_ptr<WeakIntegrals> integrals;
    };
    std::vector<Kept> kept;
    std::unique_ptr<Tables> previous;
    for (const Step& s : steps) {
        RunParams p = default_run_params();
        p.g_neutrinos.n_nu = s.n_nu;
        p.g_param.tau_n = s.tau_n;
        p.g_temp.temp_init = s.temp_init;
        auto g = std::make_unique<Gprotd>(history_of(p));
        const WeakIntegrals* in = nullptr;
        for (const Kept& k : kept) {
            if (same_bytes(k.hist->hist_temp, g->hist_temp) && same_bytes(k.hist->hist_temp_nu, g->hist_temp_nu))
                in = k.integrals.get();
        }
        if (in == nullptr) {
            Kept k{std::make_unique<Gprotd>(*g), std::make_unique<WeakIntegrals>()};
            weak_integrals(*g, *k.integrals, nullptr);
            in = k.integrals.get();
            kept.push_back(std::move(k));
        }
        auto t = std::make_unique<Tables>();
        fill_garbage(*t, 0x5a);
        weak_tables(*in, *g, p.g_param, t->rate, t->ltab);
        set_weak_row(*g, n_pen_rows, t->wk_pen, t->wknpra);
        const auto full = full_pen_rad(*g, p.g_param);
        EXPECT_EQ(std::memcmp(&t->rate, &full->rate, sizeof(Cpenrate)), 0) << s.n_nu << " " << s.tau_n;
        EXPECT_EQ(std::memcmp(&t->ltab, &full->ltab, sizeof(Cpenltab)), 0) << s.n_nu << " " << s.tau_n;
        EXPECT_TRUE(same_bytes(*t, *full)) << s.n_nu << " " << s.tau_n;
        // Each step changes the tables, so a stale table would show.
        if (previous) {
            EXPECT_FALSE(same_bytes(previous->rate, t->rate)) << s.n_nu << " " << s.tau_n;
        }
        previous = std::move(t);
    }
    ASSERT_EQ(kept.size(), 2u) << "N_nu leaves the temperatures alone; the starting temperature moves them";
    EXPECT_TRUE(same_bytes(*kept[0].integrals, default_weak().integrals));
    EXPECT_TRUE(same_bytes(previous->rate, rates)) << "back to the first run";
}

// The rates looked up at the table's own temperatures are the tabulated
// ones, up to the exponential of the stored logarithm.
TEST_F(PenRad, LookupAtTableTemperaturesGivesTabulatedRates) {
    io::CaptureConsole console;
    ErrorMonitor mon(console);
    WeakLookup lookup(ltab, default_run_params().g_control.interp_order, mon);
    for (int j : {2, 137, 500, 861, 998}) {
        const int i = n_pen_rows + 1 - j;
        const WeakRates r = lookup.pen_sv(ltab.pen_t9(j));
        // exp of the stored logarithm loses the last bits: |ln| eps.
        const double tol_np = 4e-16 * (1.0 + std::fabs(ltab.pen_ln_np(j)));
        const double tol_pn = 4e-16 * (1.0 + std::fabs(ltab.pen_ln_pn(j)));
        EXPECT_NEAR(r.np / rates.pen_rate_np(i), 1.0, tol_np) << j;
        EXPECT_NEAR(r.pn / rates.pen_rate_pn(i), 1.0, tol_pn) << j;
    }
    EXPECT_TRUE(console.lines.empty());
}

// Both rates come from one bracket search: they are the exponentials of two
// separate interpolations, for every degree, inside the table and beyond
// both ends, and a lookup that has seen other temperatures gives the bits of
// a fresh one.
TEST_F(PenRad, LookupEqualsSeparateInterpolations) {
    std::vector<double> t9s;
    for (int j = 1; j <= n_pen_rows; j += 9) {
        t9s.push_back(ltab.pen_t9(j));
        if (j < n_pen_rows) t9s.push_back(0.5 * (ltab.pen_t9(j) + ltab.pen_t9(j + 1)));
    }
    for (int j = n_pen_rows; j >= 1; j -= 31) t9s.push_back(std::nextafter(ltab.pen_t9(j), 0.0));
    for (double t9 : {1e-3, 0.5 * ltab.pen_t9(1), 2.0 * ltab.pen_t9(n_pen_rows), 1e3}) t9s.push_back(t9);
    io::NullConsole quiet;
    ErrorMonitor mon(quiet);
    for (std::int32_t order : {1, 2, 3, 5}) {
        WeakLookup kept(ltab, order, mon);
        for (double t9 : t9s) {
            const WeakRates r = kept.pen_sv(t9);
            const double np = bbn::cr::exp(d_divdif(ltab.pen_ln_np.data(), ltab.pen_t9.data(), n_pen_rows, t9, order, mon));
            const double pn = bbn::cr::exp(d_divdif(ltab.pen_ln_pn.data(), ltab.pen_t9.data(), n_pen_rows, t9, order, mon));
            ASSERT_EQ(bits(r.np), bits(np)) << order << " " << t9;
            ASSERT_EQ(bits(r.pn), bits(pn)) << order << " " << t9;
            WeakLookup fresh(ltab, order, mon);
            const WeakRates f = fresh.pen_sv(t9);
            ASSERT_EQ(bits(f.np), bits(r.np)) << order << " " << t9;
            ASSERT_EQ(bits(f.pn), bits(r.pn)) << order << " " << t9;
        }
    }
}

// A degree below 1 is a stop in the error monitor, which reaches the caller.
TEST_F(PenRad, LookupOfDegreeZeroStops) {
    io::CaptureConsole console;
    ErrorMonitor mon(console);
    WeakLookup lookup(ltab, 0, mon);
    EXPECT_THROW(lookup.pen_sv(1.0), StopError);
}

}  // namespace
