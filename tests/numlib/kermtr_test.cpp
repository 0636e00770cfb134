/*
 * Checks how the library's error monitor treats a code: a known one prints a single line and sets
 * three flags for the caller, an unknown one ends the process. The tests of known codes mostly go
 * through report(), which captures standard output around one call and returns text and flags
 * together. Unknown codes are run as death tests, because the monitor does not come back from
 * them.
 */
#include "numlib/kermtr.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct Report {
    std::string out;
    std::int32_t lgfile;
    std::int32_t mflag;
    std::int32_t rflag;
};

Report report(const char* code) {
    // The value -7 is no expected flag, so a flag the monitor fails to set shows up in the
    // comparisons.
    Report r{"", -7, -7, -7};
    testing::internal::CaptureStdout();
    bbn::kermtr(code, r.lgfile, r.mflag, r.rflag);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

TEST(Kermtr, ReturningCodePrintsConditionLine) {
    const Report r = report("D209.1");
    EXPECT_EQ(r.out, "\n ***** ORVA LIBRARY ERROR CONDITION D209.1\n");
    EXPECT_EQ(r.lgfile, 0);
    EXPECT_EQ(r.mflag, 1);
    EXPECT_EQ(r.rflag, 1);
}

TEST(Kermtr, TerminatingCodesPrintRunTerminatedLineOnly) {
    for (const char* code : {"F010.1", "F011.1", "F012.1", "F406.1"}) {
        const Report r = report(code);
        EXPECT_EQ(r.out, std::string("\n ***** RUN TERMINATED BY ORVA LIBRARY ERROR CONDITION ") + code + "\n");
        EXPECT_EQ(r.lgfile, 0);
        EXPECT_EQ(r.mflag, 1);
        // Despite the printed text the call returns here; rflag 0, against 1 for the returning
        // codes, is what tells the caller to end the run.
        EXPECT_EQ(r.rflag, 0);
    }
}

TEST(Kermtr, EveryOtherTableCodeReturns) {
    for (const char* code : {"C204.1", "C341.1", "D103.1", "D509.1", "E100.1", "E208.2", "G100.1", "G100.2"}) {
        const Report r = report(code);
        EXPECT_EQ(r.out, std::string("\n ***** ORVA LIBRARY ERROR CONDITION ") + code + "\n");
        EXPECT_EQ(r.mflag, 1);
        EXPECT_EQ(r.rflag, 1);
    }
}

TEST(Kermtr, UnlimitedCountsNeverRunOut) {
    std::string expected;
    // All thousand messages are expected in full, so a monitor that went quiet after some number
    // of reports would fail.
    for (int i = 0; i < 1000; ++i) expected += "\n ***** ORVA LIBRARY ERROR CONDITION D209.1\n";
    testing::internal::CaptureStdout();
    int both = 0;
    for (int i = 0; i < 1000; ++i) {
        std::int32_t lg = -1, mf = -1, rf = -1;
        bbn::kermtr("D209.1", lg, mf, rf);
        if (lg == 0 && mf == 1 && rf == 1) ++both;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    EXPECT_EQ(both, 1000);
    // The terminating codes keep their message count too.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(report("F010.1").mflag, 1);
}

// The monitor's lines go to standard output; the death test sends that to
// standard error, where the expected text is matched.
void unknown(const char* code) {
    std::fflush(stdout);  // what the test runner wrote stays on standard output
    // Descriptor 1 now points at standard error. The flush has to come first, or text still
    // buffered would follow the switch and break the pattern, which is anchored at its start.
    dup2(2, 1);
    std::int32_t lg = 0, mf = 0, rf = 0;
    bbn::kermtr(code, lg, mf, rf);
}

TEST(KermtrDeathTest, UnknownCodesAbort) {
    // The threadsafe style runs the test binary afresh for the child instead of continuing from a
    // bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* tail = " NOT RECOGNIZED BY KERMTR ERROR MONITOR\\. RUN ABORTED\\.\nSTOP ABEND in KERSET\n";
    // Lookup is by exact text: a lower-case letter, an unlisted suffix or a trailing blank is
    // enough to make a code unknown.
    for (const char* code : {"e100.1", "d209.1", "D209.2", "D209.1 ", ""}) {
        const std::string pattern =
            std::string("^ QUELMAR LIBRARY ERROR\\. \n ERROR CODE ") + code + tail + "$";
        // The child must leave by an ordinary exit with status 1; death by a signal would not
        // match.
        EXPECT_EXIT(unknown(code), testing::ExitedWithCode(1), pattern) << code;
    }
}

}  // namespace
