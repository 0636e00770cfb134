// The plasma table the library was built with: every bit of it, and of the
// work record, is that of set_thermo; another N_nu finds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "params/params.hpp"
#include "tests/weak/record_bytes.hpp"
#include "thermo/builtin_plasma.hpp"
#include "thermo/set_thermo.hpp"

namespace {

using namespace bbn;
using bbn::testing::fill_garbage;
using bbn::testing::same_bytes;

struct Plasma {
    Cwredtab table;  // the plasma table
    Cbbnwk last;     // the work record of its last row
};

TEST(BuiltinPlasma, EveryBitIsThatOfSetThermo) {
    ASSERT_GE(builtin_plasma_count(), 1) << "the library was built without its plasma table";
    const double n_nu = default_run_params().g_neutrinos.n_nu;
    auto kept = std::make_unique<Plasma>();
    fill_garbage(*kept, 0x5a);
    ASSERT_TRUE(builtin_plasma(n_nu, kept->table, kept->last));
    auto fresh = std::make_unique<Plasma>();
    fill_garbage(*fresh, 0xa5);
    set_thermo(GNeutrinos{n_nu}, fresh->table, fresh->last);
    EXPECT_TRUE(same_bytes(*kept, *fresh));
}

TEST(BuiltinPlasma, AnotherNnuFindsNothing) {
    const double three = 3.0;
    for (double n_nu : {std::nextafter(three, 4.0), std::nextafter(three, 2.0), 2.0, 4.0, -0.0, 0.0}) {
        auto out = std::make_unique<Plasma>();
        fill_garbage(*out, 0x77);
        auto untouched = std::make_unique<Plasma>();
        fill_garbage(*untouched, 0x77);
        EXPECT_FALSE(builtin_plasma(n_nu, out->table, out->last)) << n_nu;
        EXPECT_TRUE(same_bytes(*out, *untouched)) << n_nu;
    }
}

}  // namespace
