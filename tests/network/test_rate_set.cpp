// Rate sets as the thermonuclear lookup reads them: the reference set is the
// built-in tables to the bit, a table on a grid of its own is interpolated
// exactly as on the built-in grid, and the shifts of a draw move ln rate by
// multiples of ln f.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "crmath/crmath.hpp"
#include "network/nucl_rates.hpp"
#include "network/rate_set.hpp"
#include "network/rate_tables.hpp"
#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/io.hpp"

namespace {

using namespace bbn;

// The lookup of a set with its shifts, as one run forms it.
struct SetLookup {
    SetLookup(const RateSet& set, ErrorMonitor& mon, const double* shift = nullptr)
        : logs(std::make_unique<RateLogs>()), own(std::make_unique<OwnGridLogs>()) {
        form_rate_logs(set, shift, *logs, *own, tags);
        rates = std::make_unique<ThermonuclearRates>(*logs, default_run_params().g_control.interp_order, mon, nullptr,
                                                     own.get());
    }
    std::unique_ptr<RateLogs> logs;
    std::unique_ptr<OwnGridLogs> own;
    char tags[bbn::rate_slot_end][6] = {};
    std::unique_ptr<ThermonuclearRates> rates;
};

// Temperatures a run looks rates up at: the grid, its neighbours and random
// ones from the end of the history (T9 0.04) up to 10.
std::vector<double> lookup_temperatures() {
    std::vector<double> t;
    for (int i = 1; i <= n_grid; ++i) {
        if (t9_tab(i) < 0.04) continue;
        t.push_back(t9_tab(i));
        t.push_back(std::nextafter(t9_tab(i), 0.0));
    }
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> expo(std::log10(0.04), 1.0);
    for (int n = 0; n < 2000; ++n) t.push_back(std::fmin(std::pow(10.0, expo(gen)), 10.0));
    return t;
}

TEST(RateSet, ReferenceLogarithmsAreTheBuiltInOnes) {
    const auto set = reference_rate_set();
    EXPECT_EQ(set->name(), "reference");
    EXPECT_TRUE(set->is_reference());
    EXPECT_FALSE(set->has_factors());
    auto mine = std::make_unique<RateLogs>();
    auto theirs = std::make_unique<RateLogs>();
    auto own = std::make_unique<OwnGridLogs>();
    char tags[bbn::rate_slot_end][6];
    form_rate_logs(*set, nullptr, *mine, *own, tags);
    take_rate_logs(*theirs);
    EXPECT_EQ(own->count, 0);
    EXPECT_EQ(std::memcmp(mine.get(), theirs.get(), sizeof(RateLogs)), 0);
    EXPECT_STREQ(tags[3], ch_dpg);
}

TEST(RateSet, PrimatIsOnTheBuiltInGridWithFactors) {
    const auto set = primat_2023_rate_set();
    EXPECT_EQ(set->name(), "primat-2023");
    EXPECT_TRUE(set->has_factors());
    EXPECT_EQ(set->codes_without_factors(), "");
    for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) {
        const RateCurve& c = set->curve(r);
        EXPECT_TRUE(c.builtin_grid) << r;
        for (int i = 1; i <= n_grid; ++i) {
            EXPECT_EQ(c.t9[i - 1], t9_tab(i));
            EXPECT_GE(c.factor[i - 1], 1.0);
            EXPECT_GT(c.rate[i - 1], 0.0);
        }
    }
    // The compilation's rates, as its notes say: within 0.1 % of the
    // built-in npg at 1 GK, dpg 0.915 to 1.054 of the built-in over the grid.
    const auto ref = reference_rate_set();
    double lo = 10.0, hi = 0.0;
    for (int i = 0; i < n_grid; ++i) {
        const double q = set->curve(3).rate[i] / ref->curve(3).rate[i];
        lo = std::fmin(lo, q);
        hi = std::fmax(hi, q);
    }
    EXPECT_NEAR(lo, 0.915, 0.001);
    EXPECT_NEAR(hi, 1.054, 0.001);
    EXPECT_NEAR(set->curve(2).rate[45] / ref->curve(2).rate[45], 1.0, 1e-3);
    EXPECT_NE(builtin_rate_set("primat-2023"), nullptr);
    EXPECT_EQ(builtin_rate_set("primat"), nullptr);
}

// A grid of its own that holds every point of the built-in one (and one
// more below it) puts the same points around every temperature a run looks
// up: the interpolation on it must give the built-in lookup's bits.
TEST(RateSet, AGridOfItsOwnIsInterpolatedLikeTheBuiltInOne) {
    const auto ref = reference_rate_set();
    // extra[r]: the point added below the grid for slot r (0: the built-in
    // grid). All twelve on one grid of their own; then a mix of a group of
    // four on one grid, one table alone on another, the rest built in.
    const double all_one[bbn::rate_slot_end] = {0, 0, 5e-4, 5e-4, 5e-4, 5e-4, 5e-4, 5e-4, 5e-4, 5e-4, 5e-4, 5e-4, 5e-4, 5e-4};
    const double mixed[bbn::rate_slot_end] = {0, 0, 0, 5e-4, 5e-4, 5e-4, 5e-4, 7e-4, 0, 0, 0, 0, 0, 0};
    for (const double* extra : {all_one, mixed}) {
        std::array<RateCurve, 12> curves;
        for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) {
            RateCurve c = ref->curve(r);
            if (extra[r] > 0.0) {
                c.t9.insert(c.t9.begin(), extra[r]);
                c.rate.insert(c.rate.begin(), c.rate.front() * 0.5);
            }
            curves[r - 2] = c;
        }
        const RateSet own_grid("own", curves);
        for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) EXPECT_EQ(own_grid.curve(r).builtin_grid, extra[r] == 0.0);

        io::CaptureConsole console;
        ErrorMonitor mon(console);
        SetLookup a(*ref, mon);
        SetLookup b(own_grid, mon);
        EXPECT_EQ(b.own->count, extra == all_one ? 12 : 5);
        for (double t9 : lookup_temperatures()) {
            Gnurate ga{}, gb{};
            a.rates->main_sv(t9, ga);
            b.rates->main_sv(t9, gb);
            for (int r = 2; r <= n_slots; ++r) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(ga.rate_fwd(r)), std::bit_cast<std::uint64_t>(gb.rate_fwd(r)))
                    << r << " at " << t9;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(ga.rate_rev(r)), std::bit_cast<std::uint64_t>(gb.rate_rev(r)));
            }
        }
    }
}

// The shift p of a draw gives rate * f^p: at the grid temperatures, where
// the interpolation returns the table, exactly exp(ln rate + p ln f); a
// shift of 0 and a set without factors leave the bits.
TEST(RateSet, AShiftMovesTheRateByPowersOfTheFactor) {
    const auto set = primat_2023_rate_set();
    io::CaptureConsole console;
    ErrorMonitor mon(console);
    double shift[bbn::rate_slot_end] = {};
    shift[3] = 1.0;   // dpg one sigma up
    shift[9] = -2.0;  // hdp two down
    SetLookup plain(*set, mon);
    SetLookup moved(*set, mon, shift);
    for (int i = 1; i <= n_grid; ++i) {
        const double t9 = t9_tab(i);
        if (t9 < 0.04) continue;
        Gnurate a{}, b{};
        plain.rates->main_sv(t9, a);
        moved.rates->main_sv(t9, b);
        EXPECT_NEAR(b.rate_fwd(3) / a.rate_fwd(3), set->curve(3).factor[i - 1], 1e-12);
        EXPECT_NEAR(b.rate_fwd(9) / a.rate_fwd(9), 1.0 / (set->curve(9).factor[i - 1] * set->curve(9).factor[i - 1]),
                    1e-12);
        EXPECT_EQ(a.rate_fwd(4), b.rate_fwd(4));
        if (t9 >= 0.5) {  // detailed balance follows (the reverse rate underflows below)
            EXPECT_NEAR(b.rate_rev(3) / a.rate_rev(3), set->curve(3).factor[i - 1], 1e-12);
        }
    }
    const auto ref = reference_rate_set();
    auto x = std::make_unique<RateLogs>();
    auto y = std::make_unique<RateLogs>();
    auto own = std::make_unique<OwnGridLogs>();
    char tags[bbn::rate_slot_end][6];
    form_rate_logs(*ref, shift, *x, *own, tags);
    form_rate_logs(*ref, nullptr, *y, *own, tags);
    EXPECT_EQ(std::memcmp(x.get(), y.get(), sizeof(RateLogs)), 0);
}

}  // namespace
