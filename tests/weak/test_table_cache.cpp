// The table cache that runs share: the plasma table kept by n_nu and the
// weak-rate integrals kept by the temperature columns of the history. A hit
// must give the bytes a fresh computation gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "tests/weak/record_bytes.hpp"
#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/errors.hpp"
#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "run/pipeline/session.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"
#include "weak/pen_rad.hpp"
#include "tests/support/reference_weak.hpp"

namespace {

using namespace bbn;

using bbn::testing::fill_garbage;
using bbn::testing::same_bytes;

struct Plasma {
    Cwredtab table;
    Cbbnwk last;
};

std::unique_ptr<Plasma> fresh_plasma(double n_nu) {
    auto p = std::make_unique<Plasma>();
    fill_garbage(*p, 0xa5);
    set_thermo(GNeutrinos{n_nu}, p->table, p->last);
    return p;
}

std::unique_ptr<Plasma> cached_plasma(TableCache& cache, double n_nu) {
    auto p = std::make_unique<Plasma>();
    fill_garbage(*p, 0x5a);
    cache.plasma(GNeutrinos{n_nu}, p->table, p->last);
    return p;
}

bool same_bytes(const Plasma& a, const Plasma& b) { return same_bytes(a.table, b.table) && same_bytes(a.last, b.last); }

std::unique_ptr<Gprotd> history_of(const RunParams& p) {
    io::NullConsole quiet;
    ErrorMonitor mon(quiet);
    const auto plasma = fresh_plasma(p.g_neutrinos.n_nu);
    auto g = std::make_unique<Gprotd>();
    cosmic_history(p, plasma->table, *g, mon);
    return g;
}

RunParams params_with(double n_nu, double temp_init = 1e11) {
    RunParams p = default_run_params();
    p.g_neutrinos.n_nu = n_nu;
    p.g_temp.temp_init = temp_init;
    return p;
}

std::unique_ptr<WeakIntegrals> fresh_integrals(const Gprotd& g) {
    auto in = std::make_unique<WeakIntegrals>();
    fill_garbage(*in, 0x11);
    weak_integrals(g, *in, nullptr);
    return in;
}

TEST(TableCachePlasma, HitGivesTheBytesOfAFreshTable) {
    TableCache cache;
    EXPECT_EQ(cache.plasma_computed(), 0);
    const auto fresh = fresh_plasma(3.0);
    const auto first = cached_plasma(cache, 3.0);
    EXPECT_EQ(cache.plasma_computed(), 1);
    EXPECT_TRUE(same_bytes(*first, *fresh));
    for (int k = 0; k < 3; ++k) {
        const auto hit = cached_plasma(cache, 3.0);
        EXPECT_TRUE(same_bytes(*hit, *fresh)) << k;
    }
    EXPECT_EQ(cache.plasma_computed(), 1) << "the later calls were hits";
    EXPECT_EQ(cache.weak_computed(), 0);
}

// A few keys are kept: cycling through three N_nu computes each table once,
// and every later hit is the table of its own N_nu.
TEST(TableCachePlasma, CyclingThroughThreeNnuStillHits) {
    const double n_nus[] = {3.0, 2.5, 4.0};
    std::unique_ptr<Plasma> fresh[3];
    for (int k = 0; k < 3; ++k) fresh[k] = fresh_plasma(n_nus[k]);
    for (std::size_t keys : {std::size_t{3}, std::size_t{4}}) {
        TableCache cache(keys);
        for (int round = 0; round < 3; ++round) {
            for (int k = 0; k < 3; ++k) {
                const auto p = cached_plasma(cache, n_nus[k]);
                EXPECT_TRUE(same_bytes(*p, *fresh[k])) << keys << " " << round << " " << n_nus[k];
            }
            EXPECT_EQ(cache.plasma_computed(), 3) << keys << " " << round;
        }
    }
}

// Beyond its capacity the cache drops the table used longest ago.
TEST(TableCachePlasma, OldestKeyIsDropped) {
    TableCache cache(2);
    cached_plasma(cache, 3.0);
    cached_plasma(cache, 2.5);
    cached_plasma(cache, 3.0);  // hit: 3.0 is now the most recent
    EXPECT_EQ(cache.plasma_computed(), 2);
    cached_plasma(cache, 4.0);  // drops 2.5
    EXPECT_EQ(cache.plasma_computed(), 3);
    const auto again = cached_plasma(cache, 3.0);
    EXPECT_EQ(cache.plasma_computed(), 3);
    EXPECT_TRUE(same_bytes(*again, *fresh_plasma(3.0)));
    const auto back = cached_plasma(cache, 2.5);
    EXPECT_EQ(cache.plasma_computed(), 4);
    EXPECT_TRUE(same_bytes(*back, *fresh_plasma(2.5)));
}

// A table whose check fails is a stop for every caller, and is not kept.
TEST(TableCachePlasma, StopPropagatesAndIsNotKept) {
    TableCache cache;
    const double bad = -22.0 / 7.0;  // the hot-end energy-ratio limit vanishes
    for (int k = 0; k < 2; ++k) {
        Plasma p;
        try {
            cache.plasma(GNeutrinos{bad}, p.table, p.last);
            ADD_FAILURE() << "no stop";
        } catch (const StopError& e) {
            EXPECT_EQ(e.text(), "XXXX");
        }
        EXPECT_EQ(cache.plasma_computed(), 0) << k;
    }
    EXPECT_TRUE(same_bytes(*cached_plasma(cache, 3.0), *fresh_plasma(3.0)));
    EXPECT_EQ(cache.plasma_computed(), 1);
}

// A stop takes no place in the cache: the good tables it holds stay.
TEST(TableCachePlasma, AStopPushesOutNoGoodTable) {
    TableCache cache(2);
    cached_plasma(cache, 3.0);
    cached_plasma(cache, 2.5);
    Plasma p;
    EXPECT_THROW(cache.plasma(GNeutrinos{-22.0 / 7.0}, p.table, p.last), StopError);
    cached_plasma(cache, 3.0);
    cached_plasma(cache, 2.5);
    EXPECT_EQ(cache.plasma_computed(), 2);
}

// Several threads asking for the same tables at once: each table is
// computed once and every thread gets its bytes.
TEST(TableCacheThreads, ConcurrentRequestsComputeOnce) {
    TableCache cache;
    const auto hist = history_of(params_with(3.0));
    const auto fresh = fresh_plasma(3.0);
    const auto fresh_in = fresh_integrals(*hist);
    constexpr int n_threads = 4;
    std::vector<std::unique_ptr<Plasma>> got(n_threads);
    std::vector<std::shared_ptr<const WeakIntegrals>> got_in(n_threads);
    std::vector<std::thread> threads;
    for (int k = 0; k < n_threads; ++k) {
        threads.emplace_back([&, k] {
            got[k] = cached_plasma(cache, 3.0);
            got_in[k] = cache.weak(*hist, nullptr);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(cache.plasma_computed(), 1);
    EXPECT_EQ(cache.weak_computed(), 1);
    for (int k = 0; k < n_threads; ++k) {
        EXPECT_TRUE(same_bytes(*got[k], *fresh)) << k;
        ASSERT_TRUE(got_in[k]) << k;
        EXPECT_TRUE(same_bytes(*got_in[k], *fresh_in)) << k;
    }
}

// A hit on the weak integrals gives the bytes of a fresh computation, and
// the tables from them those of a full pen_rad.
TEST(TableCacheWeak, HitGivesTheBytesOfFreshIntegralsAndTables) {
    TableCache cache;
    ThreadPool pool(4);
    const RunParams p = params_with(3.0);
    const auto hist = history_of(p);
    const auto fresh = fresh_integrals(*hist);
    const std::shared_ptr<const WeakIntegrals> first = cache.weak(*hist, &pool);
    EXPECT_EQ(cache.weak_computed(), 1);
    ASSERT_TRUE(first);
    EXPECT_TRUE(same_bytes(*first, *fresh));
    const std::shared_ptr<const WeakIntegrals> hit = cache.weak(*hist, &pool);
    EXPECT_EQ(cache.weak_computed(), 1);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(same_bytes(*hit, *fresh));

    auto rate = std::make_unique<Cpenrate>();
    auto ltab = std::make_unique<Cpenltab>();
    fill_garbage(*rate, 0x33);
    fill_garbage(*ltab, 0x33);
    weak_tables(*hit, *hist, p.g_param, *rate, *ltab);
    auto full_rate = std::make_unique<Cpenrate>();
    auto full_ltab = std::make_unique<Cpenltab>();
    WkPen wk{};
    Wknpra r{};
    reference::pen_rad(*hist, p.g_param, *full_rate, *full_ltab, wk, r);
    EXPECT_EQ(std::memcmp(rate.get(), full_rate.get(), sizeof(Cpenrate)), 0);
    EXPECT_EQ(std::memcmp(ltab.get(), full_ltab.get(), sizeof(Cpenltab)), 0);
    EXPECT_EQ(cache.plasma_computed(), 0);
}

// The key is the two temperature columns, bit for bit: one changed
// temperature anywhere is another key, and the columns the integrals do not
// read (times, densities, 1 + z) are not part of it.
TEST(TableCacheWeak, KeyIsTheTwoTemperatureColumns) {
    TableCache cache(8);
    ThreadPool pool(4);
    const auto hist = history_of(params_with(3.0));
    const auto base = cache.weak(*hist, &pool);
    ASSERT_EQ(cache.weak_computed(), 1);
    struct Case {
        int column;  // 0 hist_temp, 1 hist_temp_nu, 2 hist_time, 3 hist_rho_b, 4 hist_zplus1
        int row;
        bool miss;
    } cases[] = {{0, 1, true}, {1, 1000, true}, {0, 613, true}, {2, 500, false}, {3, 1, false}, {4, 1000, false}};
    std::int64_t misses = 1;
    for (const Case& c : cases) {
        auto g = std::make_unique<Gprotd>(*hist);
        double* col[] = {&g->hist_temp(c.row), &g->hist_temp_nu(c.row), &g->hist_time(c.row),
                         &g->hist_rho_b(c.row), &g->hist_zplus1(c.row)};
        *col[c.column] = std::nextafter(*col[c.column], 1e300);
        const auto got = cache.weak(*g, &pool);
        misses += c.miss ? 1 : 0;
        EXPECT_EQ(cache.weak_computed(), misses) << c.column << " " << c.row;
        if (c.miss) {
            EXPECT_TRUE(same_bytes(*got, *fresh_integrals(*g))) << c.column << " " << c.row;
        } else {
            EXPECT_EQ(got.get(), base.get()) << c.column << " " << c.row;
        }
    }
}

// Runs that cycle through three N_nu: the plasma tables are computed once
// per N_nu and the weak integrals once in all (the three histories have
// the same temperatures); three starting temperatures, cycled, compute
// three sets of integrals and then only hit.
TEST(TableCacheWeak, CyclingRunsStillHit) {
    TableCache cache;  // a few keys
    ThreadPool pool(4);
    const double n_nus[] = {3.0, 2.5, 4.0};
    std::shared_ptr<const WeakIntegrals> first;
    for (int round = 0; round < 2; ++round) {
        for (double n_nu : n_nus) {
            const RunParams p = params_with(n_nu);
            Plasma pl;
            cache.plasma(p.g_neutrinos, pl.table, pl.last);
            io::NullConsole quiet;
            ErrorMonitor mon(quiet);
            auto g = std::make_unique<Gprotd>();
            cosmic_history(p, pl.table, *g, mon);
            const auto in = cache.weak(*g, &pool);
            if (!first) first = in;
            EXPECT_EQ(in.get(), first.get()) << n_nu;
        }
        EXPECT_EQ(cache.plasma_computed(), 3) << round;
        EXPECT_EQ(cache.weak_computed(), 1) << round;
    }
    EXPECT_TRUE(same_bytes(*first, *fresh_integrals(*history_of(params_with(4.0)))));

    const double starts[] = {1e11, 6e10, 2e11};
    std::unique_ptr<Gprotd> hists[3];
    std::unique_ptr<WeakIntegrals> fresh[3];
    for (int k = 0; k < 3; ++k) {
        hists[k] = history_of(params_with(3.0, starts[k]));
        fresh[k] = fresh_integrals(*hists[k]);
    }
    for (int round = 0; round < 3; ++round) {
        for (int k = 0; k < 3; ++k) {
            const auto in = cache.weak(*hists[k], &pool);
            EXPECT_TRUE(same_bytes(*in, *fresh[k])) << round << " " << starts[k];
        }
        EXPECT_EQ(cache.weak_computed(), 3) << round << ": 1e11 was kept from the N_nu runs";
    }
}

}  // namespace
