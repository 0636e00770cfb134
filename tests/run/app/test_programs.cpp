// The two programs as a user runs them: console lines, files and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "params/params.hpp"
#include "platform/fortran_format.hpp"
#include "tests/run/app/program_runner.hpp"

namespace {

using bbn::testing::file_exists;
using bbn::testing::read_file;
using bbn::testing::run_program;

// Splits at newlines. A closing newline adds no empty entry, so "a\n\nb\n" gives three lines and
// back() is the last line printed, while empty text gives an empty vector.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Counts whole-line matches only: a difference in leading or trailing blanks makes a line not
// count.
int count_of(const std::vector<std::string>& lines, const std::string& l) {
    int n = 0;
    for (const auto& x : lines) n += (x == l);
    return n;
}

const char* const results_header = "     P1          P2          P3         Yp      D/H        3He/H      7Li/H";

TEST(SingleRun, ParameterLinesAndNormalEnd) {
    const auto run = run_program(BBN_SINGLE_RUN, "single");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = lines_of(run.out);
    // Stops the test here on short output, since the fixed indices below would otherwise read past
    // the end of the vector.
    ASSERT_GE(lines.size(), 12u);

    std::string par = " eta10 = ";
    // put_e appends to par, so the expected line is built left to right. The numbers come from the
    // program's own conversion functions, and a change of those constants moves both sides
    // together.
    bbn::fmt::put_e(par, 0.02225 / (bbn::eta_2_obh2() * 1e-10), 12, 4);
    par += " Omega.h2 = 2.2250E-02(CMB)";
    bbn::fmt::put_e(par, bbn::c_obh2() * 0.02225, 11, 4);
    par += "(BBN)";

    EXPECT_EQ(lines[0], " Physical constants 14/06/18 phyconst ");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], par);
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], " N_nu = 3.00 Tau_n = 879.5");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(count_of(lines, results_header), 1);
    EXPECT_EQ(lines.back(), "  Normal end in TALVEN version 27/03/2019  ");
    EXPECT_FALSE(file_exists(run.dir + "/bbn_heli.dat"));
    EXPECT_TRUE(file_exists(run.dir + "/mfrac00.dat"));
    EXPECT_TRUE(file_exists(run.dir + "/mfrac01.dat"));
    std::filesystem::remove_all(run.dir);
}

TEST(EtaScan, TenResultsUnderOneHeader) {
    const auto run = run_program(BBN_ETA_SCAN, "scan");
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_of(run.out);
    EXPECT_EQ(lines[0], " Physical constants 14/06/18 phyconst ");
    EXPECT_EQ(lines[2], " N_nu = 3.00 Tau_n = 879.5");
    EXPECT_EQ(count_of(lines, results_header), 1);
    EXPECT_EQ(lines.back(), "  Normal end in TALVEN version 27/03/2019  ");

    const auto heli = lines_of(read_file(run.dir + "/bbn_heli.dat"));
    // Must hold before the loop, which reads heli[0] to heli[9].
    ASSERT_EQ(heli.size(), 10u);
    // The baryon density for eta10 = 1, so row i expects i in its first column and i * e10 in its
    // second.
    const double e10 = bbn::eta_2_obh2() * 1e-10;
    for (int i = 1; i <= 10; ++i) {
        std::string p12;
        bbn::fmt::put_e(p12, static_cast<double>(i), 12, 4);
        bbn::fmt::put_e(p12, static_cast<double>(i) * e10, 12, 4);
        bbn::fmt::put_e(p12, 879.5, 12, 4);
        // Three fields of 12 characters make the 36 compared here; the abundances after them are
        // not checked by value.
        EXPECT_EQ(heli[i - 1].substr(0, 36), p12) << i;
        EXPECT_EQ(heli[i - 1].size(), 36u + 9u + 33u);
        // The file's row must also appear on the console exactly once, character for character.
        EXPECT_EQ(count_of(lines, heli[i - 1]), 1) << "results line on standard output";
    }
    EXPECT_FALSE(file_exists(run.dir + "/mfrac00.dat"));
    std::filesystem::remove_all(run.dir);
}

TEST(EtaScan, ResultsFileThatCannotBeCreated) {
    const auto run = run_program(BBN_ETA_SCAN, "noheli", nullptr, [](const std::string& dir) {
        // A directory holding the name makes opening it for writing fail even for root, whom file
        // permissions would not stop.
        std::filesystem::create_directory(dir + "/bbn_heli.dat");
    });
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("bbn_heli.dat"), std::string::npos) << run.err;
    std::filesystem::remove_all(run.dir);
}

TEST(SingleRun, FullStandardOutputIsAnError) {
    if (!file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    // Every write to /dev/full fails with "no space left", though with buffered output the error
    // may surface only at a flush.
    const auto run = run_program(BBN_SINGLE_RUN, "full", "/dev/full");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("standard output"), std::string::npos) << run.err;
    std::filesystem::remove_all(run.dir);
}

}  // namespace
