#include "numlib/kermtr.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/io.hpp"

namespace {

using bbn::ErrorMonitor;
using bbn::kermtr;
using bbn::kermtr_n_codes;
using bbn::io::CaptureConsole;
using bbn::io::NullConsole;

// Every code of the monitor's table; the four F codes do not allow a return.
const char* const all_codes[] = {"C204.1", "C204.2", "C204.3", "C205.1", "C205.2", "C305.1", "C308.1",
                                 "C312.1", "C313.1", "C336.1", "C337.1", "C341.1", "D103.1", "D106.1",
                                 "D209.1", "D509.1", "E100.1", "E104.1", "E105.1", "E208.1", "E208.2",
                                 "F010.1", "F011.1", "F012.1", "F406.1", "G100.1", "G100.2"};
static_assert(sizeof all_codes / sizeof all_codes[0] == kermtr_n_codes);

bool terminating(const std::string& code) {
    return code == "F010.1" || code == "F011.1" || code == "F012.1" || code == "F406.1";
}

std::string condition_line(const std::string& code) { return " ***** ORVA LIBRARY ERROR CONDITION " + code; }
std::string terminated_line(const std::string& code) {
    return " ***** RUN TERMINATED BY ORVA LIBRARY ERROR CONDITION " + code;
}

struct Report {
    std::vector<std::string> lines;
    std::int32_t lgfile;
    std::int32_t mflag;
    std::int32_t rflag;
};

// One report to the given monitor, whose console must be `console`.
Report report(ErrorMonitor& mon, CaptureConsole& console, const char* code) {
    console.lines.clear();
    Report r{{}, -7, -7, -7};
    kermtr(mon, code, r.lgfile, r.mflag, r.rflag);
    r.lines = console.lines;
    return r;
}

// The slot of a code in the monitor's count arrays, found from the count that
// one report takes (every message count set to a limited value first).
int slot_of(const char* code) {
    NullConsole null;
    ErrorMonitor mon(null);
    for (std::int32_t& c : mon.kntm) c = 100;
    std::int32_t lg = 0, mf = 0, rf = 0;
    kermtr(mon, code, lg, mf, rf);
    int slot = -1;
    for (int i = 0; i < kermtr_n_codes; ++i) {
        if (mon.kntm[i] == 99) {
            EXPECT_EQ(slot, -1) << code << " takes two counts";
            slot = i;
        } else {
            EXPECT_EQ(mon.kntm[i], 100) << code << " slot " << i;
        }
    }
    return slot;
}

TEST(Kermtr, FreshMonitorCounts) {
    NullConsole null;
    const ErrorMonitor mon(null);
    EXPECT_EQ(mon.console, &null);
    std::set<int> slots;
    for (const char* code : all_codes) {
        const int s = slot_of(code);
        ASSERT_GE(s, 0) << code;
        slots.insert(s);
        EXPECT_EQ(mon.kntm[s], 255) << code;
        EXPECT_EQ(mon.kntr[s], terminating(code) ? 0 : 255) << code;
    }
    EXPECT_EQ(slots.size(), static_cast<std::size_t>(kermtr_n_codes));  // one slot per code
}

TEST(Kermtr, ReturningCodePrintsConditionLine) {
    CaptureConsole console;
    ErrorMonitor mon(console);
    const Report r = report(mon, console, "D209.1");
    EXPECT_EQ(r.lines, (std::vector<std::string>{"", condition_line("D209.1")}));
    EXPECT_EQ(r.lgfile, 0);
    EXPECT_EQ(r.mflag, 1);
    EXPECT_EQ(r.rflag, 1);
}

TEST(Kermtr, EveryTableCodeOnAFreshMonitor) {
    for (const char* code : all_codes) {
        CaptureConsole console;
        ErrorMonitor mon(console);
        const Report r = report(mon, console, code);
        EXPECT_EQ(r.lgfile, 0) << code;
        EXPECT_EQ(r.mflag, 1) << code;
        if (terminating(code)) {
            // Only the run-terminated line: the caller prints its own message.
            EXPECT_EQ(r.lines, (std::vector<std::string>{"", terminated_line(code)})) << code;
            EXPECT_EQ(r.rflag, 0) << code;
        } else {
            EXPECT_EQ(r.lines, (std::vector<std::string>{"", condition_line(code)})) << code;
            EXPECT_EQ(r.rflag, 1) << code;
        }
    }
}

TEST(Kermtr, UnlimitedCountsNeverRunOut) {
    CaptureConsole console;
    ErrorMonitor mon(console);
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        expected.push_back("");
        expected.push_back(condition_line("D209.1"));
    }
    int both = 0;
    for (int i = 0; i < 1000; ++i) {
        std::int32_t lg = -1, mf = -1, rf = -1;
        kermtr(mon, "D209.1", lg, mf, rf);
        if (lg == 0 && mf == 1 && rf == 1) ++both;
    }
    EXPECT_EQ(console.lines, expected);
    EXPECT_EQ(both, 1000);
    const int s = slot_of("D209.1");
    EXPECT_EQ(mon.kntm[s], 255);
    EXPECT_EQ(mon.kntr[s], 255);
    // The terminating codes keep their message count too.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(report(mon, console, "F010.1").mflag, 1);
    EXPECT_EQ(mon.kntm[slot_of("F010.1")], 255);
    EXPECT_EQ(mon.kntr[slot_of("F010.1")], 0);
}

// Limited counts (1..254) go down by one per report and end at 0; counts
// above 254 never change. Lines per report: the condition line when both
// the message and the return are allowed, the run-terminated line whenever
// the return is not, nothing when only the return is allowed.
TEST(Kermtr, LimitedCountsRunDown) {
    struct Case {
        std::int32_t kntm, kntr;
        std::vector<std::pair<int, int>> flags;  // (mflag, rflag) of the successive reports
        std::int32_t kntm_end, kntr_end;
    };
    const Case cases[] = {
        {3, 255, {{1, 1}, {1, 1}, {1, 1}, {0, 1}, {0, 1}}, 0, 255},
        {255, 2, {{1, 1}, {1, 1}, {1, 0}, {1, 0}}, 255, 0},
        {1, 1, {{1, 1}, {0, 0}, {0, 0}}, 0, 0},
        {0, 0, {{0, 0}}, 0, 0},
        {0, 255, {{0, 1}, {0, 1}}, 0, 255},
        {254, 254, {{1, 1}}, 253, 253},
        {1000, 1000, {{1, 1}, {1, 1}}, 1000, 1000},
        {2, 1, {{1, 1}, {1, 0}, {0, 0}}, 0, 0},
    };
    const int s = slot_of("D209.1");
    ASSERT_GE(s, 0);
    for (const Case& c : cases) {
        CaptureConsole console;
        ErrorMonitor mon(console);
        const ErrorMonitor fresh(console);
        mon.kntm[s] = c.kntm;
        mon.kntr[s] = c.kntr;
        for (std::size_t k = 0; k < c.flags.size(); ++k) {
            const Report r = report(mon, console, "D209.1");
            const std::string what = "start " + std::to_string(c.kntm) + "/" + std::to_string(c.kntr) +
                                     ", report " + std::to_string(k + 1);
            EXPECT_EQ(r.lgfile, 0) << what;
            EXPECT_EQ(r.mflag, c.flags[k].first) << what;
            EXPECT_EQ(r.rflag, c.flags[k].second) << what;
            std::vector<std::string> lines;
            if (r.rflag == 0) lines = {"", terminated_line("D209.1")};
            if (r.rflag == 1 && r.mflag == 1) lines = {"", condition_line("D209.1")};
            EXPECT_EQ(r.lines, lines) << what;
        }
        EXPECT_EQ(mon.kntm[s], c.kntm_end);
        EXPECT_EQ(mon.kntr[s], c.kntr_end);
        for (int i = 0; i < kermtr_n_codes; ++i) {
            if (i == s) continue;
            EXPECT_EQ(mon.kntm[i], fresh.kntm[i]) << i;
            EXPECT_EQ(mon.kntr[i], fresh.kntr[i]) << i;
        }
    }
}

// Monitors share nothing: each keeps its own counts and writes on its own
// console.
TEST(Kermtr, MonitorsAreIndependent) {
    CaptureConsole console_a, console_b;
    ErrorMonitor a(console_a);
    ErrorMonitor b(console_b);
    const int s = slot_of("G100.2");
    a.kntr[s] = 1;
    EXPECT_EQ(report(a, console_a, "G100.2").rflag, 1);
    EXPECT_TRUE(console_b.lines.empty());
    const Report ra = report(a, console_a, "G100.2");
    EXPECT_EQ(ra.rflag, 0);
    EXPECT_EQ(ra.lines, (std::vector<std::string>{"", terminated_line("G100.2")}));
    EXPECT_TRUE(console_b.lines.empty());
    const Report rb = report(b, console_b, "G100.2");
    EXPECT_EQ(rb.rflag, 1);
    EXPECT_EQ(rb.lines, (std::vector<std::string>{"", condition_line("G100.2")}));
    EXPECT_EQ(b.kntr[s], 255);
    EXPECT_EQ(a.kntr[s], 0);
}

// A code outside the table (compared byte for byte, so case, suffix and
// trailing blanks count) prints the two QUELMAR lines on the monitor's
// console and stops the run; the counts are left alone.
TEST(Kermtr, UnknownCodesAbort) {
    for (const char* code : {"e100.1", "d209.1", "D209.2", "D209.1 ", "D209.", " D209.1", ""}) {
        CaptureConsole console;
        ErrorMonitor mon(console);
        const ErrorMonitor fresh(console);
        std::int32_t lg = -1, mf = -1, rf = -1;
        try {
            kermtr(mon, code, lg, mf, rf);
            ADD_FAILURE() << "no stop for '" << code << "'";
        } catch (const bbn::StopError& e) {
            EXPECT_EQ(e.text(), "ABEND in KERSET") << code;
            EXPECT_STREQ(e.what(), "STOP ABEND in KERSET") << code;
            EXPECT_TRUE(e.lines().empty()) << code;
        }
        EXPECT_EQ(console.lines,
                  (std::vector<std::string>{" QUELMAR LIBRARY ERROR. ", std::string(" ERROR CODE ") + code +
                                                                            " NOT RECOGNIZED BY KERMTR ERROR "
                                                                            "MONITOR. RUN ABORTED."}))
            << code;
        EXPECT_TRUE(std::equal(mon.kntm, mon.kntm + kermtr_n_codes, fresh.kntm)) << code;
        EXPECT_TRUE(std::equal(mon.kntr, mon.kntr + kermtr_n_codes, fresh.kntr)) << code;
    }
}

}  // namespace
