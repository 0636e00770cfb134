/*
 * Holds the constant tables of the Chebyshev quadrature to account twice, as source text and as
 * numbers. One test runs the generator program and compares its output with the committed source
 * byte for byte. The others read the global record bbn::dpcheb, which has its values only after a
 * quadrature call, so the suite set-up makes one before they run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "numlib/chebqu.hpp"

namespace {

TEST(ChebTables, GeneratorReproducesCommittedTables) {
    std::FILE* p = popen(BBN_GEN_CHEB, "r");
    ASSERT_NE(p, nullptr);
    std::string generated;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) generated.append(buf, n);
    ASSERT_EQ(pclose(p), 0);
    // Binary mode keeps line ends as they are, so the comparison sees the bytes on disk.
    std::ifstream in(BBN_SOURCE_DIR "/numlib/cheb_tables.cpp", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ostringstream committed;
    committed << in.rdbuf();
    EXPECT_TRUE(generated == committed.str()) << "numlib/cheb_tables.cpp differs from the generator's output";
}

// The layout of the three tables, filled by the first quadrature call.
class ChebTablesFilled : public testing::Test {
protected:
    static void SetUpTestSuite() {
        double e = 0.0;
        bbn::chebqu(0.0, 1.0, 1.0, e, 0, [](double x) { return x; });
    }
};

TEST_F(ChebTablesFilled, FirstEntries) {
    const bbn::Dpcheb& t = bbn::dpcheb;
    EXPECT_EQ(t.level_limit, 9);
    EXPECT_EQ(t.kisqj(1), 0.7071067811865476);
    EXPECT_EQ(t.kisqj(2), 0.3826834323650898);
    EXPECT_EQ(t.kisqj(3), 0.9238795325112867);
    EXPECT_EQ(t.betqj(1), 1.0);
    EXPECT_EQ(t.betqj(2), 0.7357022603955159);
    EXPECT_EQ(t.betqj(3), 0.26429773960448416);
    EXPECT_EQ(t.alfqj(1), 0.4);
    EXPECT_EQ(t.alfqj(2), 0.5333333333333333);
    EXPECT_EQ(t.alfqj(3), 0.06666666666666667);
    EXPECT_NEAR(t.kisqj(511), std::sin(511.0 * M_PI / 1024.0), 2e-16);  // last pair of level 9
}

TEST_F(ChebTablesFilled, LevelsAndBlocks) {
    const bbn::Dpcheb& t = bbn::dpcheb;
    const int block_start[] = {1, 4, 9, 18, 35, 68, 133, 262, 519};
    for (int m = 1; m <= 9; ++m) {
        const int n_pairs = 1 << (m - 1);
        double beta_sum = 0.0;
        // Level m owns entries 2^(m-1) to 2^m - 1, so the levels follow each other without gaps: m
        // = 3 covers 4 to 7.
        for (int k = n_pairs; k < 2 * n_pairs; ++k) {
            beta_sum += t.betqj(k);
            if (k > n_pairs) {
                EXPECT_LT(t.kisqj(k - 1), t.kisqj(k));  // ascending within a level
            }
        }
        EXPECT_NEAR(beta_sum, 1.0, 4e-15) << "level " << m;
        // The closed rule integrates 1 exactly: with the centre halved, a
        // block's weights sum to 1.
        const int base = (1 << m) + m - 2;
        // Block m holds 2^m + 1 weights. For m = 3 the base is 8 + 3 - 2 = 9 and the nine weights
        // fill 9 to 17, so block 4 starts at 18.
        EXPECT_EQ(base, block_start[m - 1]);
        double alpha_sum = 0.0;
        for (int j = 0; j <= (1 << m); ++j) alpha_sum += t.alfqj(base + j);
        EXPECT_NEAR(alpha_sum, 1.0, 4e-15) << "block " << m;
        // The end weight of the closed rule on M intervals is 1 / (M^2 - 1).
        const double mm = 2.0 * (1 << m);
        // For m = 1, M is 4 and the weight is 1/15, the third entry of the table.
        EXPECT_NEAR(t.alfqj(base + (1 << m)), 1.0 / (mm * mm - 1.0), 1e-17) << "block " << m;
    }
}

}  // namespace
