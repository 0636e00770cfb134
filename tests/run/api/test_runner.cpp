// A Runner gives exactly the results of run_points on a pool and a cache
// of one's own, and keeps its tables from call to call.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"
#include "run/api/talven.hpp"
#include "run/pipeline/session.hpp"

namespace {

using namespace bbn;

BbnParameters at_eta10(double eta10) {
    BbnParameters p = default_parameters();
    p.baryon_quote = BaryonQuote::eta10;
    p.baryon = eta10;
    return p;
}

// The results without the processor time, byte for byte.
bool same_results(BbnResults a, BbnResults b) {
    a.cpu_time = 0.0;
    b.cpu_time = 0.0;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Runner, GivesTheResultsOfRunPointsAndKeepsItsTables) {
    const std::vector<BbnParameters> points{at_eta10(3.0), default_parameters(), at_eta10(9.0)};
    ThreadPool pool(2);
    TableCache cache;
    std::vector<PointOutcome> direct(points.size());
    run_points(points, pool, cache, false, [&](std::size_t i, PointOutcome& o) { direct[i] = std::move(o); });

    Runner runner(3);
    EXPECT_EQ(runner.threads(), 3u);
    const std::vector<PointOutcome> got = runner.run(points);
    ASSERT_EQ(got.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_TRUE(same_results(got[i].results, direct[i].results)) << i;
        EXPECT_EQ(got[i].status(), "ok");
    }
    // The same N_nu again: the plasma table and the weak-rate integrals are found, not made.
    const auto plasma = runner.cache().plasma_computed();
    const auto weak = runner.cache().weak_computed();
    const std::vector<PointOutcome> again = runner.run({at_eta10(3.0)}, true);
    EXPECT_TRUE(same_results(again[0].results, direct[0].results));
    EXPECT_FALSE(again[0].evolution.empty());
    EXPECT_EQ(runner.cache().plasma_computed(), plasma);
    EXPECT_EQ(runner.cache().weak_computed(), weak);
}

}  // namespace
