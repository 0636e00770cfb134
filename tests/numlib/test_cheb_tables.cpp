#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "numlib/chebqu.hpp"
#include "tests/support/reference_numlib.hpp"

namespace {

TEST(ChebTables, GeneratorReproducesCommittedTables) {
    std::FILE* p = popen(BBN_GEN_CHEB, "r");
    ASSERT_NE(p, nullptr);
    std::string generated;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) generated.append(buf, n);
    ASSERT_EQ(pclose(p), 0);
    std::ifstream in(BBN_SOURCE_DIR "/numlib/cheb_tables.cpp", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ostringstream committed;
    committed << in.rdbuf();
    EXPECT_TRUE(generated == committed.str()) << "numlib/cheb_tables.cpp differs from the generator's output";
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The layout of the three tables, in a record filled by d115bd over a record
// of garbage (every byte 0xff: NaNs and a negative level count).
class ChebTablesFilled : public testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void*>(&t), 0xff, sizeof t);
        flag = -5;
        bbn::reference::d115bd(t, flag);
    }
    bbn::reference::Dpcheb t;
    std::int32_t flag;
};

// d115bd copies every entry of the constant tables that chebqu reads, bit
// for bit, and nothing else is left of the garbage.
TEST_F(ChebTablesFilled, RecordHoldsTheConstantTables) {
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(t.level_limit, 9);
    EXPECT_EQ(t.level_limit, bbn::detail::cheb_level_limit);
    for (int k = 1; k <= bbn::cheb_n_nodes; ++k) {
        EXPECT_TRUE(same_bits(t.betqj(k), bbn::cheb_tables::betqj[k - 1])) << k;
        EXPECT_TRUE(same_bits(t.kisqj(k), bbn::cheb_tables::kisqj[k - 1])) << k;
        EXPECT_TRUE(same_bits(t.betqj(k), bbn::detail::betqj(k))) << k;
        EXPECT_TRUE(same_bits(t.kisqj(k), bbn::detail::kisqj(k))) << k;
        EXPECT_TRUE(std::isfinite(t.betqj(k)) && t.betqj(k) > 0.0) << k;
        EXPECT_TRUE(t.kisqj(k) > 0.0 && t.kisqj(k) < 1.0) << k;
    }
    for (int k = 1; k <= bbn::cheb_n_weights; ++k) {
        EXPECT_TRUE(same_bits(t.alfqj(k), bbn::cheb_tables::alfqj[k - 1])) << k;
        EXPECT_TRUE(same_bits(t.alfqj(k), bbn::detail::alfqj(k))) << k;
        EXPECT_TRUE(std::isfinite(t.alfqj(k)) && t.alfqj(k) > 0.0) << k;
    }
    // A second fill of the same record changes nothing.
    auto again = std::make_unique<bbn::reference::Dpcheb>(t);
    std::int32_t flag2 = 0;
    bbn::reference::d115bd(*again, flag2);
    EXPECT_EQ(flag2, 1);
    EXPECT_EQ(again->level_limit, 9);
    EXPECT_EQ(std::memcmp(again->betqj.a, t.betqj.a, sizeof t.betqj.a), 0);
    EXPECT_EQ(std::memcmp(again->kisqj.a, t.kisqj.a, sizeof t.kisqj.a), 0);
    EXPECT_EQ(std::memcmp(again->alfqj.a, t.alfqj.a, sizeof t.alfqj.a), 0);
}

TEST_F(ChebTablesFilled, FirstEntries) {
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
    const int block_start[] = {1, 4, 9, 18, 35, 68, 133, 262, 519};
    for (int m = 1; m <= 9; ++m) {
        const int n_pairs = 1 << (m - 1);
        double beta_sum = 0.0;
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
        EXPECT_EQ(base, block_start[m - 1]);
        double alpha_sum = 0.0;
        for (int j = 0; j <= (1 << m); ++j) alpha_sum += t.alfqj(base + j);
        EXPECT_NEAR(alpha_sum, 1.0, 4e-15) << "block " << m;
        // The end weight of the closed rule on M intervals is 1 / (M^2 - 1).
        const double mm = 2.0 * (1 << m);
        EXPECT_NEAR(t.alfqj(base + (1 << m)), 1.0 / (mm * mm - 1.0), 1e-17) << "block " << m;
    }
}

}  // namespace
