// The bbn program: the same digits as the two fixed programs, the output
// layouts, the trends of the abundances, the refusal of bad arguments and the
// plot scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "run/api/bbn_api.hpp"
#include "run/app/bbn_cli.hpp"
#include "tests/run/app/program_runner.hpp"

namespace {

using bbn::testing::file_exists;
using bbn::testing::ProgramRun;
using bbn::testing::read_file;
using bbn::testing::run_program;
using Args = std::vector<std::string>;

// The program sits beside single_run in the build folder.
std::string bbn_exe() {
#ifdef BBN_CLI
    return BBN_CLI;
#else
    return (std::filesystem::path(BBN_SINGLE_RUN).parent_path() / "bbn").string();
#endif
}

// The check is EXPECT_TRUE because a fatal assertion needs a function that returns void. If the
// program is absent, the run still goes on and the shell reports status 127, so a caller's check
// for 0 or 2 fails too.
ProgramRun run_bbn_with(const char* tag, const Args& args, const std::vector<bbn::testing::ScratchFile>& files,
                        const char* stdin_file = nullptr) {
    const std::string exe = bbn_exe();
    EXPECT_TRUE(file_exists(exe)) << "the bbn program is not built: " << exe;
    return run_program(exe.c_str(), tag, args, files, stdin_file);
}

ProgramRun run_bbn(const char* tag, const Args& args) { return run_bbn_with(tag, args, {}); }

// Blank lines are kept and a final newline adds no extra entry: "a\n\nb\n" gives three lines, and
// so does the same text without its last newline. A test that cares about the final newline has to
// check for it separately.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Splits at commas alone, without any quoting. An empty field in the middle is kept, so "a,,b"
// gives three fields, but one after a trailing comma is not: "a,b," gives two. An empty line gives
// no fields, which is why tests assert the size before they index.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> v;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');) v.push_back(f);
    return v;
}

// Files the run left in its folder besides the captured streams.
std::set<std::string> files_written(const ProgramRun& r) {
    // Looks at the top level of the folder only. Input files that a test put there itself are in
    // the set too, so a test that supplies p.csv has to expect it. The set sorts the names,
    // because a directory is listed in no particular order.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(r.dir)) names.insert(e.path().filename().string());
    names.erase("stdout.txt");
    names.erase("stderr.txt");
    return names;
}

// The lines from the results header on.
std::vector<std::string> results_block(const std::string& out) {
    // The header is part of the block: a single run gives two lines, a scan of ten points eleven.
    // If the header never appears the result is empty, and the size check of the caller fails
    // instead of an index.
    const auto lines = lines_of(out);
    std::vector<std::string> v;
    bool in = false;
    for (const auto& l : lines) {
        if (l.rfind("     P1", 0) == 0) in = true;
        if (in && l.rfind("  Normal end", 0) == 0) break;
        if (in) v.push_back(l);
    }
    return v;
}

// Compared as a whole with standard error, blank last line included, so one additional message
// from a run is enough to fail the test.
const char* const rate_source_lines =
    "  npg / dpg / ddp / ddn / tpg / tdn / tag / hnp / hdp / hag / lpa / bnp =\n"
    " Rk-01/Rk-02/Rk-03/Rk-03/Rk-04/Rk-05/Rk-05/Rk-05/Rk-05/Rk-02/Rk-05/Rk-05\n"
    "\n";

// At the reference accuracy bbn makes the run of single_run: the same
// Omega_b h^2 and digits, and with eta_scan's convention the same eta10 too.
// Without options it makes the same point at accuracy high.
TEST(BbnCli, NoOptionsGiveThePointOfSingleRunAtAccuracyHigh) {
    // This run supplies the expected digits. The four bbn runs after it differ from one another in
    // accuracy and in the eta10 convention, so that each comparison below isolates one of these
    // settings.
    const auto ref = run_program(BBN_SINGLE_RUN, "cli_ref_single");
    const auto programs = run_bbn("cli_default_programs", {"--accuracy", "reference", "--eta10-convention", "eta_scan"});
    const auto reference = run_bbn("cli_default_reference", {"--accuracy", "reference"});
    const auto run = run_bbn("cli_default", {});
    const auto high = run_bbn("cli_default_high", {"--accuracy", "high", "--omega-b-h2", "0.02225"});
    const auto want = results_block(ref.out);
    ASSERT_EQ(want.size(), 2u);
    // Checks shared by the four bbn runs: success, exactly a header and one result line, and the
    // same header text as single_run.
    for (const auto* r : {&programs, &reference, &run, &high}) {
        ASSERT_EQ(r->status, 0) << r->err;
        ASSERT_EQ(lines_of(r->out).size(), 2u) << r->out;
        EXPECT_EQ(lines_of(r->out)[0], want[0]);
        // The stages' own lines go to standard error; no file is written.
        EXPECT_EQ(r->err, rate_source_lines);
        EXPECT_TRUE(files_written(*r).empty());
    }
    // single_run: P1 = Omega_b h^2, P2 = tau_n, P3 = cpu; bbn: P1 = eta10, P2 = Omega_b h^2, P3 = tau_n.
    const std::string got = lines_of(programs.out)[1];
    // Columns are 12 characters wide, and both programs begin with three parameter columns, so the
    // abundances start at character 36. The parameters stand in a different order, so they are
    // compared by position: Omega_b h^2 is at 12 in bbn's line and at 0 in single_run's.
    EXPECT_EQ(got.substr(0, 36), "  6.0923E+00  2.2116E-02  8.7950E+02");
    EXPECT_EQ(got.substr(12, 12), want[1].substr(0, 12));
    EXPECT_EQ(got.substr(36), want[1].substr(36));
    // The run's own eta10: 1e10 n_b/n_gamma of 0.99398 x 0.02225.
    const std::string own = lines_of(reference.out)[1];
    // Under the default convention eta10 is 0.02225 / 3.65277e-3 = 6.0913, against 6.0923 with the
    // convention of eta_scan. The convention may change nothing but this first column, so the rest
    // of the line has to match character for character.
    EXPECT_EQ(own.substr(0, 12), "  6.0913E+00");
    EXPECT_EQ(own.substr(12), got.substr(12));
    const std::string def = lines_of(run.out)[1];
    // Equal output shows that the defaults are accuracy high and Omega_b h^2 = 0.02225. Against
    // the reference run the three parameter columns agree while the digits after them must differ;
    // if they did not, the accuracy option would have no effect on the printed result.
    EXPECT_EQ(run.out, high.out);
    EXPECT_EQ(def.substr(0, 36), own.substr(0, 36));
    EXPECT_NE(def.substr(36), own.substr(36));
    for (const auto* r : {&ref, &programs, &reference, &run, &high}) std::filesystem::remove_all(r->dir);
}

TEST(BbnCli, ScanOneToTenGivesTheLinesOfEtaScan) {
    const auto ref = run_program(BBN_ETA_SCAN, "cli_ref_scan");
    // 1:10:10 is a step of (10 - 1) / 9 = 1, which gives the whole numbers from 1 to 10. The
    // accuracy and the convention are set because the defaults would print other digits, as the
    // test above shows.
    const auto run = run_bbn("cli_scan10", {"--scan-eta10", "1:10:10", "--accuracy", "reference", "--eta10-convention",
                                            "eta_scan", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto want = results_block(ref.out);
    ASSERT_EQ(want.size(), 11u);
    // Here the lines are compared whole, parameter columns included, with no cutting by position
    // as for single_run. Any extra text on standard output would also show up as a difference.
    EXPECT_EQ(lines_of(run.out), want);
    std::filesystem::remove_all(ref.dir);
    std::filesystem::remove_all(run.dir);
}

// One scan of three points with the evolution log, shared by the tests below.
struct SmallScan {
    ProgramRun run;
    std::vector<std::vector<std::string>> rows;  // csv rows without the header
    // The text of evo.csv, read once so that the tests need not open the file again.
    std::string evolution;
};

// The scan runs on the first call, whichever test makes it, so the tests using it work in any
// order and also when run alone. They all get a reference to the same object and must not remove
// its folder, since a later test may still copy files from it.
const SmallScan& small_scan() {
    static const SmallScan s = [] {
        SmallScan r;
        r.run = run_bbn("cli_scan3", {"--scan-eta10", "5:7:3", "--format", "csv", "--evolution", "evo.csv"});
        const auto lines = lines_of(r.run.out);
        // Starts at 1 to skip the header. If the run failed and printed nothing, the loop does not
        // execute and rows stays empty; this function reports no failure itself, so a test has to
        // assert the number of rows before it uses them.
        for (std::size_t i = 1; i < lines.size(); ++i) r.rows.push_back(fields_of(lines[i]));
        r.evolution = read_file(r.run.dir + "/evo.csv");
        return r;
    }();
    // Holds its own copy of the folder name. Being a local static it is destroyed when the process
    // ends, after the tests have finished with the folder.
    static const bbn::testing::RemovedAtExit cleanup{s.run.dir};
    return s;
}

// A column that does not exist makes at() throw, which the test framework reports as a failure.
// Text that is not a number reads as 0, while "nan" reads as a NaN, which fails equality and order
// comparisons.
double field(const std::vector<std::string>& row, int col) { return std::strtod(row.at(col).c_str(), nullptr); }

// Positions in a csv row, in the order of the header that CsvHasNamedColumnsAndOneRowPerRun spells
// out; a new column has to go into both at the same place. n_cols comes last and so equals the
// number of columns, 17. From c_accuracy on the columns hold text, and the JSON test uses that
// boundary to decide which values are quoted.
enum Col {
    c_run, c_eta10, c_obh2, c_obh2_run, c_nnu, c_tau, c_yp, c_yp_mass, c_dh, c_he3, c_li7, c_neff, c_accuracy,
    c_convention, c_history, c_status, c_rates, n_cols
};

// The eta10 at which the reference run stops in the baryon check (the
// drift -2.93e-10 past 1e-10 at t = 2.59e4 s); at accuracy high it runs.
const char* const stop_eta10 = "1.1342080112695854";

TEST(BbnCli, CsvHasNamedColumnsAndOneRowPerRun) {
    const auto& s = small_scan();
    // Checked before anything else, so that a scan that failed shows its own error text instead of
    // a list of mismatched fields.
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    EXPECT_EQ(lines_of(s.run.out).at(0),
"run,eta10,omega_b_h2,omega_b_h2_run,N_nu,tau_n_s,Yp,yp_mass,D_H,He3_H,Li7_H,N_eff,accuracy,eta10_convention,"
              "history,status,rates");
    ASSERT_EQ(s.rows.size(), 3u);
    const double eta[] = {5.0, 6.0, 7.0};
    // The equality checks on doubles are exact on purpose: 3, 5, 6, 7 and 879.5 have exact binary
    // forms, and the step of 5:7:3 is exactly 1, so no rounding enters. Derived quantities are
    // compared with a tolerance.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(s.rows[i].size(), static_cast<std::size_t>(n_cols));
        EXPECT_EQ(s.rows[i][c_run], std::to_string(i + 1));
        EXPECT_EQ(s.rows[i][c_status], "ok");
        EXPECT_EQ(s.rows[i][c_accuracy], "high");
        EXPECT_EQ(s.rows[i][c_convention], "ratio");
        EXPECT_EQ(s.rows[i][c_rates], "reference");
        EXPECT_EQ(s.rows[i][c_history], "reference");
        EXPECT_EQ(field(s.rows[i], c_neff), 3.0);
        // The CMB quote and the run's value: the true mean mass per baryon
        // against one atomic mass unit.
        EXPECT_NEAR(field(s.rows[i], c_obh2_run) / field(s.rows[i], c_obh2), 1.0 / 1.00606, 1e-6);
        // Dividing by eta10 leaves one constant for the three rows, which checks that Omega_b h^2
        // is proportional to eta10 and has the right scale.
        EXPECT_NEAR(field(s.rows[i], c_obh2) / eta[i], 3.65277e-3, 1e-8);
        // The mass fraction with the atomic masses lies about 0.0013 below 4 y(4He).
        EXPECT_GT(field(s.rows[i], c_yp) - field(s.rows[i], c_yp_mass), 0.0012);
        // The second bound makes this a window from 0.0012 to 0.0014, so a swap of the two columns
        // or equal values in both would fail.
        EXPECT_LT(field(s.rows[i], c_yp) - field(s.rows[i], c_yp_mass), 0.0014);
        EXPECT_EQ(field(s.rows[i], c_eta10), eta[i]);
        EXPECT_EQ(field(s.rows[i], c_nnu), 3.0);
        EXPECT_EQ(field(s.rows[i], c_tau), 879.5);
    }
    // The evolution log was asked for, so it is the one file the scan may leave beside the
    // captured streams.
    EXPECT_EQ(std::set<std::string>({"evo.csv"}), files_written(s.run));
}

// Row 1 of the shared scan is the point eta10 = 6, computed after another point in the same
// process or beside it. Anything carried over from one point to the next would make it differ from
// a process that computes this point alone.
TEST(BbnCli, FreshProcessGivesTheBitsOfTheSamePointInAScan) {
    const auto& s = small_scan();
    ASSERT_EQ(s.rows.size(), 3u);
    const auto run = run_bbn("cli_fresh6", {"--eta10", "6", "--format", "csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 2u);
    // Shortest round-trip decimals: equal text means equal doubles.
    auto fresh = fields_of(lines[1]);
    auto in_scan = s.rows[1];
    // The run number is dropped from both rows, since the point is run 1 on its own and run 2 in
    // the scan.
    fresh.erase(fresh.begin());
    in_scan.erase(in_scan.begin());
    EXPECT_EQ(fresh, in_scan);
    std::filesystem::remove_all(run.dir);
}

TEST(BbnCli, AbundancesFollowTheKnownTrends) {
    const auto& s = small_scan();
    ASSERT_EQ(s.rows.size(), 3u);
    // Baryon density: more helium, less deuterium and helium-3.
    EXPECT_LT(field(s.rows[0], c_yp), field(s.rows[1], c_yp));
    // The three rows are at eta10 = 5, 6 and 7. Helium-4 is checked over both intervals, helium-3
    // between the two ends only.
    EXPECT_LT(field(s.rows[1], c_yp), field(s.rows[2], c_yp));
    EXPECT_GT(field(s.rows[0], c_he3), field(s.rows[2], c_he3));
    // If D/H goes as eta10^-slope, the slope is the logarithm of the ratio of the two D/H values
    // over the logarithm of 7/5. With 3.26e-05 at 5 and 1.98e-05 at 7, for example, it is ln 1.646
    // / ln 1.4 = 1.48, inside the allowed 1.45 to 1.75.
    const double slope = std::log(field(s.rows[0], c_dh) / field(s.rows[2], c_dh)) / std::log(7.0 / 5.0);
    EXPECT_NEAR(slope, 1.6, 0.15) << "D/H ~ eta10^-slope";

    // One more neutrino species speeds the expansion: about +0.013 in Yp.
    const auto nnu = run_bbn("cli_nnu4", {"--eta10", "6", "--n-nu", "4", "--format", "csv"});
    ASSERT_EQ(nnu.status, 0) << nnu.err;
    const double yp_nnu4 = field(fields_of(lines_of(nnu.out).at(1)), c_yp);
    // Both values are at eta10 = 6, so N_nu is the one input that differs. The difference may lie
    // between 0.010 and 0.016, and its sign is tested along with its size.
    EXPECT_NEAR(yp_nnu4 - field(s.rows[1], c_yp), 0.013, 0.003);

    // A longer-lived neutron leaves more neutrons for helium (about 2e-4 per s).
    const auto tau = run_bbn("cli_tau950", {"--eta10", "6", "--tau-n", "950", "--format", "csv"});
    ASSERT_EQ(tau.status, 0) << tau.err;
    const double yp_tau = field(fields_of(lines_of(tau.out).at(1)), c_yp);
    // The lifetime rises by 950 - 879.5 = 70.5 s, for which the rule of thumb gives 0.0141. The
    // tolerance allows 0.0091 to 0.0191, which still excludes no change and a change in the wrong
    // direction.
    EXPECT_NEAR(yp_tau - field(s.rows[1], c_yp), 2e-4 * 70.5, 0.005);
    std::filesystem::remove_all(nnu.dir);
    std::filesystem::remove_all(tau.dir);
}

TEST(BbnCli, EvolutionLogHasOneRowPerStepOfEveryRun) {
    const auto& s = small_scan();
    ASSERT_EQ(s.rows.size(), 3u);
    const auto lines = lines_of(s.evolution);
    // Without a lower limit on the length, a log with few or no steps would pass the row checks
    // below almost unexamined.
    ASSERT_GT(lines.size(), 300u);
    EXPECT_EQ(lines[0], "run,time_s,T_K,T_nu_K,z_plus_1,X_n,X_p,X_D,X_T,X_He3,X_He4,X_Li7,X_Be7");
    // State of the walk through the log: the current run number and the time and temperature of
    // its previous step. The starting values are limits as well, because the first step of a run
    // must have a time above 0 and a temperature below 2e11 K.
    int run = 1;
    double t_prev = 0.0;
    double temp_prev = 2e11;
    std::vector<std::string> last;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto f = fields_of(lines[i]);
        ASSERT_EQ(f.size(), 13u) << lines[i];
        const int r = std::atoi(f[0].c_str());
        // A new run number ends the previous run. It may go up by one only, so the runs must stand
        // in the log in order, without a gap and without their rows being mixed.
        if (r != run) {
            ASSERT_EQ(r, run + 1) << lines[i];
            // The last step of a run holds its final helium-4: X_He4 = 4 y(4He) = Yp.
            EXPECT_EQ(last.at(10), s.rows[run - 1][c_yp]);
            // Time starts again near zero in the next run, so the previous time and temperature
            // are reset; otherwise its first step would fail the order checks against the end of
            // the run before.
            run = r;
            t_prev = 0.0;
            temp_prev = 2e11;
        }
        const double t = field(f, 1);
        const double temp = field(f, 2);
        EXPECT_GT(t, t_prev) << lines[i];
        EXPECT_LT(temp, temp_prev) << lines[i];
        t_prev = t;
        temp_prev = temp;
        last = f;
    }
    // The loop checks the end of a run when the next one begins, so the third run, which has none
    // after it, is checked here.
    EXPECT_EQ(run, 3);
    EXPECT_EQ(last.at(10), s.rows[2][c_yp]);
}

// The expected line is built from the header and the row of the csv scan, so both layouts must use
// the same names, the same order and the same digits for the same point.
TEST(BbnCli, JsonLinesCarryTheValuesOfTheCsv) {
    const auto& s = small_scan();
    ASSERT_EQ(s.rows.size(), 3u);
    const auto run = run_bbn("cli_json", {"--format", "json", "--eta10", "6"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto& r = s.rows[1];
    const auto keys = fields_of(lines_of(s.run.out).at(0));
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(n_cols));
    // The run number is written out as 1, because the point runs alone here while its csv row
    // carries the number 2. The loop therefore starts at the column after it.
    std::string want = "{\"run\":1";
    for (int c = c_eta10; c < n_cols; ++c) {
        // Numbers go in bare, as in the csv, and text in quotes: the accuracy column becomes
        // "accuracy":"high".
        const bool text = c >= c_accuracy;
        want += ",\"" + keys[c] + "\":" + (text ? "\"" + r[c] + "\"" : r[c]);
    }
    EXPECT_EQ(run.out, want + "}\n");
    std::filesystem::remove_all(run.dir);
}

TEST(BbnCli, HelpAndVersion) {
    const auto help = run_bbn("cli_help", {"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match at the start of the text only, so a result of 0 means that
    // the help begins with these words.
    EXPECT_EQ(help.out.rfind("Usage: bbn ", 0), 0u) << help.out;
    // The ranges are searched for as text. Several of them, such as 0.5 to 20 for eta10, also
    // stand in the error messages expected by the next test, so a changed limit has to be updated
    // in both places.
    for (const char* range : {"0.5 to 20", "0 to 10", "800 to 1000", "0.0018 to 0.0731", "2 to 1000", "--sensitivities",
                              "--mc N", "--rate-sigma FILE", "--seed S", "--cmb-table FILE", "--grid-ombh2 FROM:TO:COUNT",
                              "--grid-dn FROM:TO:COUNT", "2 to 100000"})
        EXPECT_NE(help.out.find(range), std::string::npos) << range;
    // Help that was asked for is normal output: it goes to standard output with status 0, and
    // standard error stays empty.
    EXPECT_EQ(help.err, "");
    const auto ver = run_bbn("cli_version", {"--version"});
    EXPECT_EQ(ver.status, 0);
    EXPECT_EQ(lines_of(ver.out).size(), 1u);
    EXPECT_NE(ver.out.find("TALVEN"), std::string::npos);
    EXPECT_TRUE(files_written(help).empty());
    std::filesystem::remove_all(help.dir);
    std::filesystem::remove_all(ver.dir);
}

struct BadCase {
    Args args;
    const char* names;  // text the one-line message must hold
};

// Status 2 stands for a command line that was refused before any run. The scan tests below expect
// status 1 where the arguments were good but a point stopped.
TEST(BbnCli, BadArgumentsGiveOneLineAndStatusTwo) {
    // Many cases sit just outside a limit: 0.49 and 20.01 for eta10, 1 and 1001 for a scan's
    // COUNT, 18446744073709551616 for the seed, one more than 64 bits can hold. "--tau-n --n-nu 3"
    // must not take the next option as its value, while -0.5 and -inf are taken as values and
    // refused. Grids with equal neighbours are finer than a double can resolve: just below 7
    // doubles lie 8.9e-16 apart, so 1000 different values do not fit between 6.999999999999999 and
    // 7. The backslash in '--eta10?\?' stops the two question marks and the quote from forming a
    // trigraph.
    const BadCase cases[] = {
        {{"--eta"}, "'--eta'"},
        {{"6"}, "'6'"},
        {{"--eta10"}, "--eta10 needs a value: a number from 0.5 to 20"},
        {{"--eta10", "6x"}, "--eta10 expects a number from 0.5 to 20, got '6x'"},
        {{"--eta10=6x"}, "--eta10 expects a number from 0.5 to 20, got '6x'"},
        {{"--eta10", ""}, "--eta10 expects"},
        {{"--eta10", " 6"}, "--eta10 expects"},
        {{"--eta10", "nan"}, "got 'nan'"},
        {{"--eta10", "inf"}, "got 'inf'"},
        {{"--eta10", "1e999"}, "got '1e999'"},
        {{"--eta10", "0.49"}, "--eta10 expects a number from 0.5 to 20"},
        {{"--eta10", "20.01"}, "--eta10 expects"},
        {{"--omega-b-h2", "0.1"}, "--omega-b-h2 expects a number from 0.0018 to 0.0731"},
        {{"--n-nu", "-0.5"}, "--n-nu expects a number from 0 to 10"},
        {{"--n-nu", "10.5"}, "--n-nu expects"},
        {{"--tau-n", "799.9"}, "--tau-n expects a number from 800 to 1000"},
        {{"--tau-n", "-inf"}, "--tau-n expects"},
        {{"--tau-n", "--n-nu", "3"}, "--tau-n needs a value"},
        {{"--n-nu", "3", "--n-nu", "4"}, "--n-nu given twice"},
        {{"--eta10", "6", "--omega-b-h2", "0.02"}, "--omega-b-h2 and --eta10"},
        {{"--scan-eta10", "1:10:10", "--eta10", "6"}, "--eta10 and --scan-eta10"},
        {{"--scan-eta10", "1:10"}, "--scan-eta10 expects FROM:TO:COUNT"},
        {{"--scan-eta10", "1:10:1"}, "--scan-eta10 expects"},
        {{"--scan-eta10", "1:10:1001"}, "--scan-eta10 expects"},
        {{"--scan-eta10", "1:10:2.5"}, "--scan-eta10 expects"},
        {{"--scan-eta10", "1:10:x"}, "--scan-eta10 expects"},
        {{"--scan-eta10", "3:3:5"}, "--scan-eta10 expects"},
        {{"--scan-eta10", "0.1:10:5"}, "--scan-eta10 expects"},
        {{"--scan-eta10", "1:10:5:1"}, "--scan-eta10 expects"},
        {{"--scan-eta10"}, "--scan-eta10 needs a value"},
        {{"--format", "xml"}, "--format expects table, csv or json, got 'xml'"},
        {{"--format"}, "--format needs a value"},
        {{"--evolution"}, "--evolution needs a value"},
        {{"--evolution", "evo.csv", "--eta10", "6x"}, "--eta10 expects"},
        {{"--scan-eta10", "1:10:0", "--evolution", "evo.csv"}, "--scan-eta10 expects"},
        {{"--threads", "0"}, "--threads expects an integer from 1 to 1024, got '0'"},
        {{"--threads", "2x"}, "--threads expects"},
        {{"--threads", "1025"}, "--threads expects"},
        {{"--threads"}, "--threads needs a value"},
        {{"--points"}, "--points needs a value"},
        {{"--points", "p.csv", "--eta10", "6"}, "--eta10 and --points"},
        {{"--rate-factor", "xyz=1.1"}, "--rate-factor expects CODE=F"},
        {{"--rate-factor", "dpg=0"}, "--rate-factor expects CODE=F"},
        {{"--rate-factor", "dpg=-1"}, "--rate-factor expects"},
        {{"--rate-factor", "dpg=1.1", "--rate-factor", "dpg=1.2"}, "--rate-factor dpg given twice"},
        {{"--accuracy", "low"}, "--accuracy expects reference or high, got 'low'"},
        {{"--sensitivities=1"}, "--sensitivities takes no value"},
        {{"--sensitivities", "--scan-eta10", "1:10:10"}, "--sensitivities is for one point and cannot be combined with --scan-eta10"},
        {{"--sensitivities", "--points", "p.csv"}, "--sensitivities is for one point and cannot be combined with --points"},
        {{"--sensitivities", "--cmb-table", "t.dat"}, "--sensitivities and --cmb-table cannot be combined"},
        {{"--sensitivities", "--mc", "10", "--rate-sigma", "s.txt"}, "--sensitivities and --mc cannot be combined"},
        {{"--sensitivities", "--evolution", "e.csv"}, "--evolution cannot be combined with --sensitivities"},
        {{"--sensitivities", "--accuracy", "reference"}, "--sensitivities runs at --accuracy high"},
        {{"--sensitivities", "--sensitivities"}, "--sensitivities given twice"},
        {{"--mc", "10"}, "--mc without --rate-sigma draws from the 1-sigma factors of the rate set, and the set 'reference' has none for npg dpg"},
        {{"--rates"}, "--rates needs a value: reference|primat-2023 or a folder of tables"},
        {{"--rates", "nowhere"}, "bbn: nowhere: no rate set of that name and no folder"},
        {{"--rates-base", "primat-2023"}, "--rates-base needs --rates DIR"},
        {{"--rates", "r", "--rates-base", "primat"}, "--rates-base expects reference|primat-2023, got 'primat'"},
        {{"--rates", "primat-2023", "--rates-base", "reference"}, "--rates-base is for a folder of tables"},
        {{"--rates", "reference", "--rates", "primat-2023"}, "--rates given twice"},
        {{"--mc-draws", "d.csv"}, "--mc-draws needs --mc N"},
        {{"--mc", "4", "--rates", "primat-2023", "--mc-draws"}, "--mc-draws needs a value"},
        {{"--cmb-table", "t.dat", "--mc", "4", "--rates", "primat-2023", "--mc-draws", "d.csv"}, "--mc-draws is for --mc at one point"},
        {{"--mc", "1", "--rate-sigma", "s.txt"}, "--mc expects an integer from 2 to 100000 (the number of draws), got '1'"},
        {{"--mc", "100001", "--rate-sigma", "s.txt"}, "--mc expects"},
        {{"--mc", "x", "--rate-sigma", "s.txt"}, "--mc expects"},
        {{"--mc"}, "--mc needs a value"},
        {{"--rate-sigma", "s.txt"}, "--rate-sigma needs --mc N"},
        {{"--rate-sigma"}, "--rate-sigma needs a value"},
        {{"--seed", "5"}, "--seed needs --mc N"},
        {{"--mc", "4", "--rate-sigma", "s.txt", "--seed", "-1"}, "--seed expects an integer from 0 to 18446744073709551615"},
        {{"--mc", "4", "--rate-sigma", "s.txt", "--seed", "18446744073709551616"}, "--seed expects"},
        {{"--mc", "4", "--rate-sigma", "s.txt", "--scan-eta10", "1:10:10"}, "--mc is for one point or --cmb-table"},
        {{"--mc", "4", "--rate-sigma", "s.txt", "--evolution", "e.csv"}, "--evolution cannot be combined with --mc"},
        {{"--cmb-table"}, "--cmb-table needs a value"},
        {{"--cmb-table", "t.dat", "--eta10", "6"}, "--cmb-table makes its own grid of Omega_b h^2 and cannot be combined with --eta10"},
        {{"--cmb-table", "t.dat", "--points", "p.csv"}, "cannot be combined with --points"},
        {{"--cmb-table", "t.dat", "--n-nu", "3"}, "--cmb-table takes N_nu = 3 + DeltaN"},
        {{"--cmb-table", "t.dat", "--evolution", "e.csv"}, "--evolution cannot be combined with --cmb-table"},
        {{"--cmb-table", "t.dat", "--accuracy", "reference"}, "--cmb-table runs at --accuracy high"},
        {{"--cmb-table", "t.dat", "--format", "csv"}, "--format cannot be combined with --cmb-table"},
        {{"--grid-ombh2", "0.01:0.03:5"}, "--grid-ombh2 needs --cmb-table"},
        {{"--grid-dn", "-1:2:4"}, "--grid-dn needs --cmb-table"},
        {{"--table-format", "class"}, "--table-format needs --cmb-table"},
        {{"--cmb-table", "t.dat", "--table-format", "fits"}, "--table-format expects camb or class, got 'fits'"},
        {{"--cmb-table", "t.dat", "--table-format", "class", "--mc", "4", "--rate-sigma", "s.txt"},
         "--mc cannot be combined with --table-format class"},
        {{"--cmb-table", "t.dat", "--grid-ombh2", "0.01:0.03:3"}, "COUNT an integer from 4 to 1000), got '0.01:0.03:3'"},
        {{"--cmb-table", "t.dat", "--grid-dn", "-1:1:2"}, "--grid-dn expects"},
        {{"--cmb-table", "t.dat", "--grid-ombh2", "0.03:0.01:5"}, "--grid-ombh2 expects FROM:TO:COUNT (FROM < TO from 0.0018 to 0.0731"},
        {{"--cmb-table", "t.dat", "--grid-ombh2", "0.001:0.03:5"}, "--grid-ombh2 expects"},
        {{"--cmb-table", "t.dat", "--grid-ombh2", "0.01:0.03:1"}, "--grid-ombh2 expects"},
        {{"--cmb-table", "t.dat", "--grid-ombh2", "0.01:0.03:1001"}, "--grid-ombh2 expects"},
        {{"--cmb-table", "t.dat", "--grid-ombh2", "0.01:0.03"}, "--grid-ombh2 expects"},
        {{"--cmb-table", "t.dat", "--grid-ombh2", "0.01:nan:4"}, "--grid-ombh2 expects"},
        {{"--cmb-table", "t.dat", "--grid-ombh2"}, "--grid-ombh2 needs a value"},
        {{"--cmb-table", "t.dat", "--grid-dn", "-3.5:7:21"}, "--grid-dn expects FROM:TO:COUNT (FROM < TO from -3 to 7"},
        {{"--cmb-table", "t.dat", "--grid-dn", "-3:7.5:21"}, "--grid-dn expects"},
        {{"--cmb-table", "t.dat", "--grid-dn", "1:1:2"}, "--grid-dn expects"},
        {{"--cmb-table", "t.dat", "--mc", "4"}, "--mc without --rate-sigma draws from the 1-sigma factors"},
        {{"--cmb-table", "t.dat", "--cmb-table", "u.dat"}, "--cmb-table given twice"},
        {{"--cmb-table", "t.dat", "--grid-dn", "6.999999999999999:7:1000"},
         "--grid-dn '6.999999999999999:7:1000' gives equal neighbouring values"},
        {{"--cmb-table", "t.dat", "--grid-ombh2", "0.0729999999999999:0.073:50"}, "gives equal neighbouring values"},
        // Only a plain decimal is a number: strtod alone would skip a leading
        // CR, VT or FF and read hexadecimal.
        {{"--n-nu", "\r3"}, "--n-nu expects a number from 0 to 10, got '?3'"},
        {{"--tau-n", "\v880"}, "--tau-n expects"},
        {{"--scan-eta10", "\f1:10:10"}, "--scan-eta10 expects"},
        {{"--eta10", "0x1.8p1"}, "--eta10 expects a number from 0.5 to 20, got '0x1.8p1'"},
        {{"--rate-factor", "dpg=0x2"}, "--rate-factor expects"},
        // An echoed argument stays one short printable line.
        {{"--eta10", "6\n7"}, "got '6?7'"},
        {{"--eta10\r\n"}, "unknown option '--eta10?\?'"},
        {{"--format", std::string(60, 'x')}, "got 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
    };
    for (const auto& c : cases) {
        std::string shown;
        // The brackets make an empty argument or a leading blank visible in a failure message, as
        // in [--eta10] [ 6].
        for (const auto& a : c.args) shown += " [" + a + "]";
        // The cases can share one tag because they run one after the other and the folder is
        // emptied before each run.
        const auto run = run_bbn("cli_bad", c.args);
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        const auto lines = lines_of(run.err);
        // This has to be fatal, because the checks below take the last character of the error text
        // and lines[0], and neither exists when the output is empty.
        ASSERT_EQ(lines.size(), 1u) << shown << "\n" << run.err;
        EXPECT_EQ(run.err.back(), '\n') << shown;
        EXPECT_EQ(lines[0].rfind("bbn: ", 0), 0u) << shown << ": " << lines[0];
        EXPECT_NE(lines[0].find(c.names), std::string::npos) << shown << ": " << lines[0];
        // An empty folder shows that the whole command line is checked before an output file is
        // opened: one case names evo.csv first and has its bad eta10 after it.
        EXPECT_TRUE(files_written(run).empty()) << shown;
        std::filesystem::remove_all(run.dir);
    }
}

// The points of a scan lie between FROM and TO: a last point that the
// rounding of the step carries past TO is put on TO (0.5:20:290 would end at
// 20.000000000000004, outside the checked range), and no other point moves
// (1:10:520 still ends at FROM + (COUNT - 1) step, one unit below 10).
TEST(BbnCli, ScanPointsStayBetweenFromAndTo) {
    // This test calls the parser and runs_of directly and computes no abundances, so scans of
    // several hundred points cost next to nothing.
    struct Case {
        const char* scan;
        double from;
        double to;
        int count;
        double last;  // the last point
    };
    // The second case is a falling scan: its step is negative, and TO is then the lower end, on
    // which the last point must lie exactly.
    const Case cases[] = {
        {"0.5:20:290", 0.5, 20.0, 290, 20.0},
        {"20:0.5:290", 20.0, 0.5, 290, 0.5},
        {"1:10:562", 1.0, 10.0, 562, 10.0},
        {"1:10:520", 1.0, 10.0, 520, 9.999999999999998},
    };
    for (const Case& c : cases) {
        const char* argv[] = {"bbn", "--scan-eta10", c.scan};
        bbn::cli::Options opt;
        // parse returns its error message, so an empty string means that the arguments were
        // accepted. argv[0] is the program name, as in main.
        ASSERT_EQ(bbn::cli::parse(3, argv, opt), "") << c.scan;
        const std::vector<bbn::BbnParameters> runs = bbn::cli::runs_of(opt);
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(c.count)) << c.scan;
        // Written as the same sequence of operations that the points are expected to follow. The
        // comparison below is exact, so a rearranged formula could differ in the last bit and
        // fail. For 0.5:20:290 the step is 19.5 / 289.
        const double step = (c.to - c.from) / static_cast<double>(c.count - 1);
        // Stops one short of the end, because the last point may have been put on TO and is
        // compared with its own expected value.
        for (int i = 0; i + 1 < c.count; ++i)
            ASSERT_EQ(runs[i].baryon, c.from + static_cast<double>(i) * step) << c.scan << " point " << i + 1;
        EXPECT_EQ(runs.back().baryon, c.last) << c.scan;
        // The points are computed after the text of the scan was checked, so each one is also held
        // against the limits for a single run.
        for (const bbn::BbnParameters& p : runs) ASSERT_EQ(bbn::parameter_error(p), "") << c.scan;
    }
}

// The PNG signature and the size from the IHDR chunk.
bool png_size(const std::string& png, unsigned& width, unsigned& height) {
    // The size is tested first because the fields are read at fixed places: 8 bytes of signature,
    // 4 of chunk length, the type at 12, the width at 16 and the height at 20, which ends at byte
    // 24.
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return false;
    // PNG stores its integers with the highest byte first. The bytes 00 00 03 20 give 3 x 256 + 32
    // = 800. The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise be extended with ones and spoil the higher bits.
    auto be32 = [&](std::size_t at) {
        unsigned v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    width = be32(16);
    height = be32(20);
    return true;
}

TEST(BbnCli, PlotScriptsRenderBothPictures) {
    // Without gnuplot the test is marked as skipped, not passed, so the test report shows that the
    // scripts were not run.
    if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gnuplot is not installed: the plot scripts in plots/ were NOT checked";
    const auto& s = small_scan();
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    // The pictures go to a folder of this test's own, beside copies of the
    // scan's csv files, so that no other test sees them.
    namespace fs = std::filesystem;
    const std::string dir = (fs::temp_directory_path() / ("bbn_plots_" + std::to_string(::getpid()))).string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The scan's own folder has to keep holding nothing but evo.csv beside the captured streams,
    // which the csv test checks; pictures written there would break that test, depending on the
    // order.
    fs::copy_file(s.run.dir + "/evo.csv", dir + "/evo.csv");
    fs::copy_file(s.run.dir + "/stdout.txt", dir + "/stdout.txt");
    const std::string plots = std::string(BBN_SOURCE_DIR) + "/plots/";
    // A theory band as plots/mc_band.sh writes it (mean and sd of each abundance at some eta10).
    {
        // The enclosing block closes the file before gnuplot is started. With the stream still
        // open, part of the text could be waiting in its buffer and the script would read a
        // shortened file.
        std::ofstream mc(dir + "/mc.csv");
        mc << "eta10,Yp_mean,Yp_sd,D_H_mean,D_H_sd,He3_H_mean,He3_H_sd,Li7_H_mean,Li7_H_sd\n"
           << "5,0.2443,0.0002,3.26e-05,1e-06,1.17e-05,3e-07,4.2e-10,4e-11\n"
           << "6,0.2457,0.0002,2.48e-05,8e-07,1.07e-05,3e-07,5.7e-10,5e-11\n"
           << "7,0.2468,0.0002,1.98e-05,6e-07,9.9e-06,2e-07,7.3e-10,6e-11\n";
    }
    // The three calls are joined with &&, so the first failure ends the chain and gives the
    // status. Each call has an error file of its own. The empty '' in the last call holds the
    // third place, so that mc.csv arrives as the fourth argument of the script.
    const std::string cmd = "cd '" + dir + "' && gnuplot -c '" + plots +
                            "evolution.gp' evo.csv evolution.png 2> gp1.txt && gnuplot -c '" + plots +
                            "schramm.gp' stdout.txt schramm.png 2> gp2.txt && gnuplot -c '" + plots +
                            "schramm.gp' stdout.txt schramm_mc.png '' mc.csv 2> gp3.txt";
    // If an early call fails, the later error files do not exist; read_file gives an empty string
    // for them, so the message still shows what there is.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(dir + "/gp1.txt") << read_file(dir + "/gp2.txt")
                                           << read_file(dir + "/gp3.txt");
    // gnuplot can print a warning and still exit with 0, so the status alone is not enough and the
    // error files must be empty too.
    EXPECT_EQ(read_file(dir + "/gp1.txt") + read_file(dir + "/gp2.txt") + read_file(dir + "/gp3.txt"), "");
    // The band adds to the picture.
    EXPECT_NE(read_file(dir + "/schramm_mc.png"), read_file(dir + "/schramm.png"));
    for (const char* name : {"evolution.png", "schramm.png", "schramm_mc.png"}) {
        const std::string png = read_file(dir + "/" + name);
        unsigned w = 0;
        unsigned h = 0;
        // Fatal, because width and height keep their initial 0 when the file is not a PNG, and the
        // checks on the size would then say nothing useful.
        ASSERT_TRUE(png_size(png, w, h)) << name << " is not a PNG file";
        EXPECT_EQ(w, 800u) << name;
        EXPECT_EQ(h, 600u) << name;
        // An empty 800x600 frame compresses to a few kB; curves, labels and a legend need far more.
        EXPECT_GT(png.size(), 15000u) << name;
    }
    fs::remove_all(dir);
}

// A scan whose first point stops in the baryon check: the other points are
// still run and written, the failed row says why, and the status is 1.
TEST(BbnCli, AScanWithAFailingPointLosesNothing) {
    // Three points from the stopping value to 2: the first is FROM itself, the second lies halfway
    // at about 1.567 and the third is 2. The failure thus comes first and two good points follow
    // it.
    const std::string span = std::string(stop_eta10) + ":2:3";
    const auto run = run_bbn("cli_fail", {"--scan-eta10", span, "--format", "csv", "--accuracy", "reference"});
    EXPECT_EQ(run.status, 1) << run.err;
    const auto lines = lines_of(run.out);
    // A header and three rows: the point that stopped keeps its place in the output.
    ASSERT_EQ(lines.size(), 4u) << run.out;
    const auto bad = fields_of(lines[1]);
    ASSERT_EQ(bad.size(), static_cast<std::size_t>(n_cols)) << lines[1];
    EXPECT_EQ(bad[c_status], "STOP Baryon");
    EXPECT_EQ(bad[c_eta10], stop_eta10);
    // The failed row has the full number of columns and shows its input parameters, but nan in
    // place of a result.
    EXPECT_EQ(bad[c_yp], "nan");
    for (int i = 2; i <= 3; ++i) EXPECT_EQ(fields_of(lines[i]).at(c_status), "ok") << lines[i];
    // In a scan the message names the run and its eta10, in the same digits as the csv row,
    // because several points may fail.
    EXPECT_NE(run.err.find("bbn: run 1 (eta10 = " + bad[c_eta10] + "): STOP Baryon\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" Baryon number "), std::string::npos) << run.err;
    // The last point is the one a fresh process computes alone.
    const auto alone = run_bbn("cli_fail_alone", {"--eta10", "2", "--format", "csv", "--accuracy", "reference"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    auto want = fields_of(lines_of(alone.out).at(1));
    auto got = fields_of(lines[3]);
    // Drops the run number again, which is 1 alone and 3 in the scan.
    want.erase(want.begin());
    got.erase(got.begin());
    EXPECT_EQ(got, want);
    // The table and JSON layouts mark the row in their own way.
    const auto table = run_bbn("cli_fail_table", {"--scan-eta10", span, "--accuracy", "reference"});
    EXPECT_EQ(table.status, 1);
    const auto tl = lines_of(table.out);
    ASSERT_EQ(tl.size(), 4u);
    // The mark is the last 13 characters of the line: two blanks and the 11 of STOP Baryon.
    EXPECT_EQ(tl[1].substr(tl[1].size() - 13), "  STOP Baryon") << tl[1];
    const auto json = run_bbn("cli_fail_json", {"--scan-eta10", span, "--format", "json", "--accuracy", "reference"});
    EXPECT_EQ(json.status, 1);
    const auto jl = lines_of(json.out);
    // The JSON layout has no header line, so three points give three lines, one fewer than in the
    // csv and table layouts.
    ASSERT_EQ(jl.size(), 3u);
    // JSON has no way to write a NaN, so the abundance that the csv shows as nan is null here.
    EXPECT_NE(jl[0].find("\"Yp\":null"), std::string::npos) << jl[0];
    EXPECT_NE(jl[0].find("\"status\":\"STOP Baryon\",\"rates\":\"reference\"}"), std::string::npos) << jl[0];
    for (const auto* r : {&run, &alone, &table, &json}) std::filesystem::remove_all(r->dir);
}

TEST(BbnCli, ASingleRunThatStopsPrintsTheStopAndFails) {
    const auto run = run_bbn("cli_stop1", {"--eta10", stop_eta10, "--accuracy", "reference"});
    EXPECT_EQ(run.status, 1);
    const auto err = lines_of(run.err);
    // The next check reads the line before the last, so at least two are needed; with fewer,
    // err.size() - 2 would wrap around to a huge index.
    ASSERT_GE(err.size(), 2u) << run.err;
    // For a single point the stop is the whole last line, without the "bbn: run 1" prefix of a
    // scan, and the detail about the baryon number stands just before it.
    EXPECT_EQ(err.back(), "STOP Baryon");
    EXPECT_EQ(err[err.size() - 2].rfind(" Baryon number ", 0), 0u) << run.err;
    std::filesystem::remove_all(run.dir);
}

// Output, stage lines and evolution log do not depend on the thread count.
TEST(BbnCliParallel, AScanIsTheSameBytesOnOneTwoAndSevenThreads) {
    // Nine points from 2 to 8, a step of 0.75. The evolution log is included because its rows
    // would show most clearly if runs that overlap in time were written in the order they finish.
    const Args scan = {"--scan-eta10", "2:8:9", "--n-nu", "3.2", "--format", "csv", "--evolution", "evo.csv"};
    std::vector<ProgramRun> runs;
    // One thread gives the expected bytes. Nine points do not divide evenly among two or seven
    // threads, so some threads have to take more points than others. The tag holds the thread
    // count, which keeps the three folders apart for the comparison.
    for (const char* threads : {"1", "2", "7"}) {
        Args a = scan;
        a.push_back("--threads");
        a.push_back(threads);
        runs.push_back(run_bbn((std::string("cli_threads") + threads).c_str(), a));
    }
    ASSERT_EQ(runs[0].status, 0) << runs[0].err;
    // A header and nine rows. This is fatal and comes first, since the comparisons below would
    // also succeed if the runs were all empty in the same way.
    ASSERT_EQ(lines_of(runs[0].out).size(), 10u);
    const std::string evo = read_file(runs[0].dir + "/evo.csv");
    // More than 1000 steps a run on average, so the comparison covers long stretches of output
    // from each point.
    EXPECT_GT(lines_of(evo).size(), 9u * 1000u);
    for (std::size_t i = 1; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].status, 0);
        EXPECT_EQ(runs[i].out, runs[0].out) << i;
        // The messages of the stages must also come in the same order and number, however the
        // points were shared out.
        EXPECT_EQ(runs[i].err, runs[0].err) << i;
        EXPECT_EQ(read_file(runs[i].dir + "/evo.csv"), evo) << i;
        EXPECT_EQ(files_written(runs[i]), std::set<std::string>({"evo.csv"})) << "no temporary file is left";
    }
    for (const auto& r : runs) std::filesystem::remove_all(r.dir);
}

TEST(BbnCli, AnEvolutionFileThatCannotBeWrittenLeavesNothing) {
    // A folder that cannot hold the file: nothing is run, status 2.
    const auto run = run_bbn("cli_evo_bad", {"--eta10", "6", "--evolution", "no/such/folder/evo.csv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("evo.csv"), std::string::npos) << run.err;
    // The parent folders must not be created on the way either: the scratch folder has to be as
    // empty as before the run.
    EXPECT_TRUE(files_written(run).empty());
    std::filesystem::remove_all(run.dir);
}

}  // namespace

namespace {

using bbn::testing::ScratchFile;

// A list of points gives, row for row, the doubles of the same runs made
// one by one; it reads from a file or from standard input.
TEST(BbnCli, PointListsRunEveryRowInOrder) {
    // The list varies what a reader has to accept: a blank after the comma in the header, columns
    // in another order than in the output, an empty line between the rows and a line that ends in
    // CR LF.
    const std::string list = "tau_n_s, eta10\n880,6\n\n879.5,5\r\n";
    const auto file = run_bbn_with("cli_points", {"--points", "p.csv", "--format", "csv", "--n-nu", "3.5"},
                                   {{"p.csv", list}});
    ASSERT_EQ(file.status, 0) << file.err;
    const auto rows = lines_of(file.out);
    // A header and two rows, so the empty line in the list has not become a point.
    ASSERT_EQ(rows.size(), 3u) << file.out;
    const auto piped =
        run_bbn_with("cli_points_stdin", {"--points", "-", "--format", "csv", "--n-nu", "3.5"}, {{"in.csv", list}}, "in.csv");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out);
    // The same two points written as options. N_nu has no column in the list, so the 3.5 from the
    // command line must apply to both rows.
    const Args one[] = {{"--eta10", "6", "--tau-n", "880", "--n-nu", "3.5", "--format", "csv"},
                        {"--eta10", "5", "--tau-n", "879.5", "--n-nu", "3.5", "--format", "csv"}};
    for (int i = 0; i < 2; ++i) {
        const auto alone = run_bbn("cli_points_one", one[i]);
        ASSERT_EQ(alone.status, 0) << alone.err;
        auto want = fields_of(lines_of(alone.out).at(1));
        auto got = fields_of(rows[i + 1]);
        // The rows are numbered 1 and 2 in the order of the list, and the empty line does not use
        // up a number.
        EXPECT_EQ(got.at(0), std::to_string(i + 1));
        want.erase(want.begin());
        got.erase(got.begin());
        EXPECT_EQ(got, want) << i;
        std::filesystem::remove_all(alone.dir);
    }
    std::filesystem::remove_all(file.dir);
    std::filesystem::remove_all(piped.dir);
}

// The accuracy and the rate factors come from a row's columns, or else from
// the command line, and give the doubles of the same run made alone.
TEST(BbnCli, PointListsCarryTheAccuracyAndTheRateFactors) {
    // The first row is the point that stops at the reference accuracy but runs at high, so it
    // succeeds only if its accuracy column is obeyed. The ddp factor changes from row to row,
    // while the dpg factor of 1.2 comes from the command line for the three rows.
    const std::string list = std::string("eta10,accuracy,ddp\n") + stop_eta10 + ",high,1.1\n6,reference,0.9\n6,high,1\n";
    const auto run = run_bbn_with("cli_points_acc", {"--points", "p.csv", "--format", "csv", "--rate-factor", "dpg=1.2"},
                                  {{"p.csv", list}});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = lines_of(run.out);
    ASSERT_EQ(rows.size(), 4u) << run.out;
    // The last entry names neither an accuracy nor a ddp factor, though its row says high and 1.
    // It has to give the same numbers, since high is the default and a factor of 1 changes
    // nothing.
    const Args one[] = {{"--eta10", stop_eta10, "--accuracy", "high", "--rate-factor", "ddp=1.1", "--rate-factor",
                         "dpg=1.2", "--format", "csv"},
                        {"--eta10", "6", "--accuracy", "reference", "--rate-factor", "ddp=0.9", "--rate-factor", "dpg=1.2",
                         "--format", "csv"},
                        {"--eta10", "6", "--rate-factor", "dpg=1.2", "--format", "csv"}};
    for (int i = 0; i < 3; ++i) {
        const auto alone = run_bbn("cli_points_acc_one", one[i]);
        ASSERT_EQ(alone.status, 0) << alone.err;
        auto want = fields_of(lines_of(alone.out).at(1));
        auto got = fields_of(rows[i + 1]);
        // Apart from the run number the whole row is compared, which includes the accuracy column
        // and the digits of the abundances.
        want.erase(want.begin());
        got.erase(got.begin());
        EXPECT_EQ(got, want) << i;
        std::filesystem::remove_all(alone.dir);
    }
    // The command line's accuracy reaches a list without that column: the
    // point that stops in the baryon check at the reference runs at the
    // default, high.
    const auto high = run_bbn_with("cli_points_acc_cmd", {"--points", "p.csv", "--format", "csv"},
                                   {{"p.csv", std::string("eta10\n") + stop_eta10 + "\n"}});
    EXPECT_EQ(high.status, 0) << high.err;
    EXPECT_EQ(fields_of(lines_of(high.out).at(1)).at(c_status), "ok");
    const auto ref = run_bbn_with("cli_points_acc_ref", {"--points", "p.csv", "--format", "csv", "--accuracy", "reference"},
                                  {{"p.csv", std::string("eta10\n") + stop_eta10 + "\n"}});
    // The same list as in the run before, with the accuracy option as the one difference: the
    // point now stops and the status is 1.
    EXPECT_EQ(ref.status, 1) << ref.err;
    EXPECT_EQ(fields_of(lines_of(ref.out).at(1)).at(c_status), "STOP Baryon");
    std::filesystem::remove_all(ref.dir);
    std::filesystem::remove_all(run.dir);
    std::filesystem::remove_all(high.dir);
}

TEST(BbnCli, AMalformedPointListIsRefusedBeforeAnythingRuns) {
    // list is the whole content of the file and names a piece of text that the error line must
    // contain.
    struct Case {
        std::string list;
        const char* names;
    };
    // Rows are counted from the header as row 1, so 5x in "eta10\n6\n5x\n" is in row 3. In
    // "eta10\r\r\n" one CR belongs to the line end and the other stays in the name, shown as '?'.
    // The string with the NUL byte is built with its length, 9 + 4 + 1 + 1 + 1 = 16, because the
    // constructor would otherwise stop at the NUL.
    const Case cases[] = {
        {"eta10\n6\n5x\n", "row 3, column eta10: expects a number from 0.5 to 20, got '5x'"},
        {"eta10,N_nu\n6,3\n6\n", "row 3: 1 fields, the header names 2"},
        {"eta10,N_nu\n6,3,1\n", "row 2: 3 fields"},
        {"eta10,Nnu\n6,3\n", "row 1, column 2: unknown column 'Nnu'"},
        {"eta10,eta10\n6,6\n", "row 1, column 2: eta10 named twice"},
        {"eta10,omega_b_h2\n6,0.02\n", "row 1: eta10 and omega_b_h2 both give the baryon density"},
        {"tau_n_s\n700\n", "row 2, column tau_n_s: expects a number from 800 to 1000, got '700'"},
        {"N_nu\nnan\n", "column N_nu: expects"},
        {"omega_b_h2\n0.5\n", "column omega_b_h2: expects a number from 0.0018 to 0.0731"},
        {"eta10\n\n", "no points after the header"},
        {"", "no header row"},
        // Only a plain decimal is a number, and an echoed field stays one
        // short printable line.
        {"eta10\n\v6\n", "row 2, column eta10: expects a number from 0.5 to 20, got '?6'"},
        {"tau_n_s\n\r880\n", "column tau_n_s: expects"},
        {"eta10\n0x6\n", "got '0x6'"},
        {"eta10\r\r\n6\n", "row 1, column 1: unknown column 'eta10?'"},
        {"eta10\n" + std::string(60, '7') + "\n", "got '7777777777777777777777777777777777777777...'"},
        // A NUL byte does not end a name early: "high\0x" is no accuracy.
        {std::string("accuracy\nhigh\0x\n", 16), "row 2, column accuracy: expects reference or high, got 'high?x'"},
        {"eta10,accuracy\n6,low\n", "row 2, column accuracy: expects reference or high, got 'low'"},
        {"dpg\n0\n", "row 2, column dpg: expects a factor from 0.001 to 1000, got '0'"},
        {"npg\n1000.5\n", "column npg: expects a factor from 0.001 to 1000"},
        {"npg,npg\n2,2\n", "row 1, column 2: npg named twice"},
    };
    for (const auto& c : cases) {
        // An evolution file is asked for so that the check on the folder below means something:
        // the bad row may come after good ones, yet nothing may have been started or opened by
        // then.
        const auto run = run_bbn_with("cli_points_bad", {"--points", "p.csv", "--evolution", "e.csv"}, {{"p.csv", c.list}});
        EXPECT_EQ(run.status, 2) << c.list;
        EXPECT_EQ(run.out, "") << c.list;
        const auto lines = lines_of(run.err);
        ASSERT_EQ(lines.size(), 1u) << c.list << "\n" << run.err;
        // The line names the list file after the program, then the place within the file.
        EXPECT_EQ(lines[0].rfind("bbn: p.csv: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.names), std::string::npos) << c.list << ": " << lines[0];
        // p.csv is the input that the test itself put there; e.csv must not exist.
        EXPECT_EQ(files_written(run), std::set<std::string>({"p.csv"})) << c.list;
        std::filesystem::remove_all(run.dir);
    }
    // A list that does not exist is refused like a malformed one, with status 2 and the system's
    // reason for the failure.
    const auto missing = run_bbn("cli_points_missing", {"--points", "no_such.csv"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("no_such.csv: No such file or directory"), std::string::npos) << missing.err;
    std::filesystem::remove_all(missing.dir);
    // A name with a newline in it still gives one line, the byte shown as '?'.
    const auto odd = run_bbn_with("cli_points_odd_name", {"--points", "p\nq.csv"}, {{"p\nq.csv", "eta10\n5x\n"}});
    EXPECT_EQ(odd.status, 2);
    // Compared as the full list of lines, which fixes both the text and the number of lines; a raw
    // newline in the message would split it in two.
    EXPECT_EQ(lines_of(odd.err), std::vector<std::string>({"bbn: p?q.csv: row 2, column eta10: expects a number from 0.5 to 20, got '5x'"}));
    std::filesystem::remove_all(odd.dir);
    // The same name rule on the other path, where the file cannot be opened and the message comes
    // from the system error.
    const auto odd_missing = run_bbn("cli_points_odd_missing", {"--points", "no\nsuch.csv"});
    EXPECT_EQ(odd_missing.status, 2);
    EXPECT_EQ(lines_of(odd_missing.err).size(), 1u) << odd_missing.err;
    EXPECT_NE(odd_missing.err.find("no?such.csv: No such file or directory"), std::string::npos) << odd_missing.err;
    std::filesystem::remove_all(odd_missing.dir);
}

}  // namespace
