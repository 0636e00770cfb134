// The check of run parameters that the bindings raise for bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "run/api/bbn_api.hpp"

namespace {

using bbn::BaryonQuote;
using bbn::BbnParameters;

// Starts from the defaults and sets the quote together with the value, because the same `baryon`
// field is checked as omega_b_h2 or as eta10 depending on baryon_quote. The other fields keep good
// values, so a test can spoil one at a time.
BbnParameters eta(double v) {
    BbnParameters p = bbn::default_parameters();
    p.baryon_quote = BaryonQuote::eta10;
    p.baryon = v;
    return p;
}

TEST(ParameterError, NamesTheFirstBadValueWithItsRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        BbnParameters par;
        const char* message;
    };
    // The default quote stays, so 0.08 is judged as omega_b_h2 against 0.0731 and not as eta10.
    BbnParameters ob = bbn::default_parameters();
    ob.baryon = 0.08;
    BbnParameters nnu = eta(6.0);
    nnu.n_nu = -0.5;
    BbnParameters tau = eta(6.0);
    tau.tau_n = inf;
    BbnParameters rf = eta(6.0);
    rf.rate_factor[3] = 0.0;
    // Two values are bad: eta10 is above 20 and tau_n is below 800. The expected message names
    // eta10 alone, which pins the order of the checks and the stop at the first fault.
    BbnParameters both = eta(25.0);
    both.tau_n = 10.0;
    const Case cases[] = {
        {eta(25.0), "eta10 expects a number from 0.5 to 20, got 25"},
        {eta(nan), "eta10 expects a number from 0.5 to 20, got nan"},
        {ob, "omega_b_h2 expects a number from 0.0018 to 0.0731, got 0.08"},
        {nnu, "n_nu expects a number from 0 to 10, got -0.5"},
        {tau, "tau_n expects a number from 800 to 1000, got inf"},
        {rf, "rate factor dpg expects a number from 0.001 to 1000, got 0"},
        {both, "eta10 expects a number from 0.5 to 20, got 25"},
    };
    for (const Case& c : cases) EXPECT_EQ(bbn::parameter_error(c.par), c.message);
}

TEST(ParameterError, TheEdgesOfTheRangesAreGood) {
    // Both ends belong to the range, and the empty string means no fault.
    for (double v : {0.5, 20.0}) EXPECT_EQ(bbn::parameter_error(eta(v)), "");
    BbnParameters p = eta(6.0);
    p.n_nu = 0.0;
    p.tau_n = 1000.0;
    p.rate_factor[13] = 1000.0;
    p.accuracy = bbn::Accuracy::high;
    EXPECT_EQ(bbn::parameter_error(p), "");
    EXPECT_EQ(bbn::parameter_error(bbn::default_parameters()), "");
}

}  // namespace
