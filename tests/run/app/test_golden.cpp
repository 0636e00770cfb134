// Regression guard of both programs. The expected files in tests/run/app/expected
// are this program's own output at the time they were made (written by
// tools/update_expected.sh); they are not an outside reference. Any change of
// a digit in the console lines or in the three data files fails here. The
// processor time of single_run's network run (third field of its results
// line) is masked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/run/app/program_runner.hpp"

namespace {

using bbn::testing::read_file;
using bbn::testing::run_program;

const std::string expected_dir = std::string(BBN_SOURCE_DIR) + "/tests/run/app/expected/";

}  // namespace

namespace bbn::testing {

// Replaces the processor-time field (columns 25 to 36 of the line after the
// results header) with a fixed text.
std::string mask_cpu_time(const std::string& out) {
    const std::string header = "     P1          P2          P3         Yp";
    std::string s = out;
    const auto h = s.find(header);
    if (h == std::string::npos) return s;
    const auto line = s.find('\n', h);
    if (line == std::string::npos || line + 1 + 36 > s.size()) return s;
    s.replace(line + 1 + 24, 12, "  [cpu time]");
    return s;
}

}  // namespace bbn::testing

namespace {

TEST(Golden, SingleRun) {
    const auto run = run_program(BBN_SINGLE_RUN, "golden_single");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(bbn::testing::mask_cpu_time(run.out), read_file(expected_dir + "single_run.stdout"));
    EXPECT_EQ(read_file(run.dir + "/mfrac00.dat"), read_file(expected_dir + "mfrac00.dat"));
    EXPECT_EQ(read_file(run.dir + "/mfrac01.dat"), read_file(expected_dir + "mfrac01.dat"));
    std::filesystem::remove_all(run.dir);
}

TEST(Golden, EtaScan) {
    const auto run = run_program(BBN_ETA_SCAN, "golden_scan");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, read_file(expected_dir + "eta_scan.stdout"));
    EXPECT_EQ(read_file(run.dir + "/bbn_heli.dat"), read_file(expected_dir + "bbn_heli.dat"));
    std::filesystem::remove_all(run.dir);
}

TEST(Golden, TwoRunsAgreeExceptTheProcessorTime) {
    const auto a = run_program(BBN_SINGLE_RUN, "det_a");
    const auto b = run_program(BBN_SINGLE_RUN, "det_b");
    EXPECT_EQ(bbn::testing::mask_cpu_time(a.out), bbn::testing::mask_cpu_time(b.out));
    EXPECT_EQ(read_file(a.dir + "/mfrac01.dat"), read_file(b.dir + "/mfrac01.dat"));
    std::filesystem::remove_all(a.dir);
    std::filesystem::remove_all(b.dir);
}

}  // namespace
