// The weak-rate integrals the library was built with: every bit of them is
// computed again here, on one thread and on several, from the history of
// the default parameters; any other temperature columns find nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "tests/weak/record_bytes.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"
#include "weak/builtin_weak.hpp"
#include "weak/pen_rad.hpp"

namespace {

using namespace bbn;
using bbn::testing::fill_garbage;
using bbn::testing::same_bytes;

std::unique_ptr<Gprotd> history_of(const RunParams& p) {
    io::NullConsole quiet;
    ErrorMonitor mon(quiet);
    auto t = std::make_unique<Cwredtab>();
    Cbbnwk w{};
    set_thermo(p.g_neutrinos, *t, w);
    auto g = std::make_unique<Gprotd>();
    cosmic_history(p, *t, *g, mon);
    return g;
}

TEST(BuiltinWeak, EveryBitIsThatOfAFreshComputation) {
    ASSERT_GE(builtin_weak_count(), 1) << "the library was built without its weak-rate integrals";
    const auto g = history_of(default_run_params());
    auto kept = std::make_unique<WeakIntegrals>();
    fill_garbage(*kept, 0x3c);
    ASSERT_TRUE(builtin_weak_integrals(*g, *kept));
    for (unsigned threads : {1u, 4u}) {
        ThreadPool pool(threads);
        auto fresh = std::make_unique<WeakIntegrals>();
        fill_garbage(*fresh, 0xc3);
        weak_integrals(*g, *fresh, &pool);
        EXPECT_TRUE(same_bytes(*kept, *fresh)) << threads << " threads";
    }
}

// The temperatures do not depend on the baryon density, N_nu or tau_n: the
// histories of other values of those find the same integrals.
TEST(BuiltinWeak, HistoriesOfOtherDensitiesAndSpeciesFindThem) {
    RunParams p = default_run_params();
    p.g_cosmo.omega_b_h2 = 0.5 * p.g_cosmo.omega_b_h2;
    p.g_neutrinos.n_nu = 2.5;
    p.g_param.tau_n = 800.0;
    auto kept = std::make_unique<WeakIntegrals>();
    EXPECT_TRUE(builtin_weak_integrals(*history_of(p), *kept));
}

// One bit of one temperature anywhere in either column, or another starting
// temperature, is another history: nothing is found and nothing written.
TEST(BuiltinWeak, AnyOtherTemperatureFindsNothing) {
    const auto base = history_of(default_run_params());
    struct Case {
        int column;  // 0 hist_temp, 1 hist_temp_nu
        int row;
    } cases[] = {{0, 1}, {0, 500}, {0, n_rows}, {1, 1}, {1, 777}, {1, n_rows}};
    for (const Case& c : cases) {
        auto g = std::make_unique<Gprotd>(*base);
        double& x = c.column == 0 ? g->hist_temp(c.row) : g->hist_temp_nu(c.row);
        x = std::nextafter(x, 0.0);
        auto out = std::make_unique<WeakIntegrals>();
        fill_garbage(*out, 0x77);
        auto untouched = std::make_unique<WeakIntegrals>();
        fill_garbage(*untouched, 0x77);
        EXPECT_FALSE(builtin_weak_integrals(*g, *out)) << c.column << " " << c.row;
        EXPECT_TRUE(same_bytes(*out, *untouched)) << c.column << " " << c.row;
    }
    RunParams p = default_run_params();
    p.g_temp.temp_init = 6e10;
    auto out = std::make_unique<WeakIntegrals>();
    EXPECT_FALSE(builtin_weak_integrals(*history_of(p), *out));
}

// The starting and final temperatures and the history's model and options
// name the history the integrals were made from: where they match, the
// history of any density, N_nu and tau_n finds its integrals, and where
// one of them differs (a temperature by one bit), no integrals are held
// for it.
TEST(BuiltinWeak, TheTemperatureSpanAndModelNameTheHistory) {
    const RunParams d = default_run_params();
    EXPECT_TRUE(builtin_weak_history(d));
    for (double n_nu : {0.0, 3.0, 10.0}) {
        RunParams p = d;
        p.g_neutrinos.n_nu = n_nu;
        p.g_cosmo.omega_b_h2 = 0.037;
        auto out = std::make_unique<WeakIntegrals>();
        EXPECT_TRUE(builtin_weak_integrals(*history_of(p), *out)) << n_nu;
    }
    for (int which = 0; which < 2; ++which) {
        RunParams p = d;
        double& x = which == 0 ? p.g_temp.temp_init : p.g_temp.temp_final;
        x = std::nextafter(x, 0.0);
        EXPECT_FALSE(builtin_weak_history(p)) << which;
    }
    RunParams sm = d;
    sm.g_options.history = history_standard_model;
    EXPECT_TRUE(builtin_weak_history(sm));
    for (int which = 0; which < 2; ++which) {
        RunParams p = sm;
        bool& b = which == 0 ? p.g_options.history_qed : p.g_options.history_transfer;
        b = !b;
        EXPECT_FALSE(builtin_weak_history(p)) << which;
    }
}

}  // namespace
