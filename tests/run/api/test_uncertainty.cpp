// Sensitivities and the Monte Carlo: the step is in the linear regime, the
// coefficients have the known sizes, the spread follows from them, the
// draws are reproducible for any thread count, and the uncertainty file is
// read line by line with every fault named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run/app/bbn_cli.hpp"
#include "run/api/rate_sigma.hpp"
#include "run/api/uncertainty.hpp"
#include "tests/run/app/program_runner.hpp"

namespace {

using bbn::testing::run_program;

// Both tables, for the full and the half step, are made on the first call and kept in statics,
// because they take many runs and several tests use them. The returned reference stays good for
// the rest of the program.
const bbn::Sensitivities& default_table(double h) {
    static bbn::ThreadPool pool;
    static bbn::TableCache cache;
    static bbn::Sensitivities at_h;
    static bbn::Sensitivities at_half;
    // The work sits in the initialiser of a static, which the language runs once. A failure inside
    // it is reported in whichever test calls first.
    static const bool done = [] {
        EXPECT_EQ(bbn::sensitivities(bbn::default_parameters(), bbn::sensitivity_step, pool, cache, at_h).stop_line(), "");
        EXPECT_EQ(bbn::sensitivities(bbn::default_parameters(), bbn::sensitivity_step / 2, pool, cache, at_half).stop_line(), "");
        return true;
    }();
    (void)done;
    // The exact comparison works because callers pass the constant itself. Any other value of h
    // gets the half-step table, so pass one of the two steps and nothing else.
    return h == bbn::sensitivity_step ? at_h : at_half;
}

// A missing name is reported as a failure, and the first row is returned so that the caller still
// has a valid reference and can go on. The table must therefore have at least one row.
const bbn::SensitivityRow& row(const bbn::Sensitivities& s, const std::string& name) {
    for (const auto& r : s.rows)
        if (r.name == name) return r;
    ADD_FAILURE() << "no row " << name;
    return s.rows.front();
}

// Halving the step moves no coefficient by more than 2 %. Coefficients below
// 0.02 are judged against 4e-4 absolutely: there the integrator's jitter of
// a few 1e-6 in ln X, divided by the step, is as large as 2 % of the
// coefficient, and a response of 4e-4 per unit of ln p matters to no use.
TEST(Sensitivities, TheStepIsInTheLinearRegime) {
    const auto& a = default_table(bbn::sensitivity_step);
    const auto& b = default_table(bbn::sensitivity_step / 2);
    ASSERT_EQ(a.rows.size(), 15u);
    ASSERT_EQ(b.rows.size(), 15u);
    for (std::size_t i = 0; i < a.rows.size(); ++i)
        for (int k = 0; k < bbn::n_abund; ++k) {
            // The limit is 2 % of the coefficient or of 0.02, whichever is larger. A coefficient
            // of -0.35 may move by 0.007; one of 0.001 may move by 4e-4, where 2 % of it would be
            // 2e-5.
            const double scale = std::max(std::fabs(a.rows[i].d[k]), 0.02);
            EXPECT_LE(std::fabs(a.rows[i].d[k] - b.rows[i].d[k]), 0.02 * scale)
                << a.rows[i].name << " abundance " << k << ": " << a.rows[i].d[k] << " and " << b.rows[i].d[k];
        }
    // These are derivatives of X itself and not of ln X, so their size goes with the abundance. A
    // floor like the one above would hide any change in those of the rare nuclei, so the limit is
    // purely relative.
    for (int k = 0; k < bbn::n_abund; ++k)
        EXPECT_LE(std::fabs(a.dx_dn_nu[k] - b.dx_dn_nu[k]), 0.02 * std::fabs(a.dx_dn_nu[k])) << k;
}

TEST(Sensitivities, CoefficientsHaveTheKnownSizes) {
    const auto& s = default_table(bbn::sensitivity_step);
    // The order counts as well as the names: twelve reactions, then tau_n, eta10 and N_nu. The
    // program prints its rows in the same order.
    const char* const names[] = {"npg", "dpg", "ddn", "ddp", "tdn", "tag", "hnp", "hdp",
                                 "hag", "lpa", "bnp", "tpg", "tau_n", "eta10", "N_nu"};
    ASSERT_EQ(s.rows.size(), 15u);
    for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(s.rows[i].name, names[i]);
    // The default parameters went in, and the point that comes back must say high accuracy, as the
    // rows of the program's csv do.
    EXPECT_EQ(s.point.accuracy, bbn::Accuracy::high);
    // p is the name of a row and x the abundance: 0 for Yp, 1 for D/H, 2 for 3He/H, 3 for 7Li/H.
    // tol is absolute, so it also works for the coefficient whose expected value is 0.
    struct Known {
        const char* p;
        int x;
        double value;
        double tol;
    };
    const Known known[] = {
        {"tau_n", 0, 0.73, 0.03},   // Yp grows with the neutrons left at freeze-out
        {"eta10", 1, -1.6, 0.1},    // D/H ~ eta10^-1.6
        {"eta10", 0, 0.04, 0.01},   // Yp depends on eta only logarithmically
        {"N_nu", 0, 0.16, 0.02},    // faster expansion, earlier freeze-out
        {"ddn", 1, -0.54, 0.05},    // deuterium burning
        {"ddp", 1, -0.46, 0.05},
        {"dpg", 1, -0.35, 0.05},
        {"hdp", 2, -0.76, 0.05},    // helium-3 burning
        {"hag", 3, 0.97, 0.05},     // 7Be production gives the lithium at this eta
        {"bnp", 3, -0.67, 0.05},    // 7Be destruction
        {"lpa", 0, 0.0, 0.002},     // lithium reactions do not touch helium
    };
    for (const Known& k : known) EXPECT_NEAR(row(s, k.p).d[k.x], k.value, k.tol) << k.p << " " << k.x;
    // dN_nu: the plain derivatives, d ln X / d ln N_nu = N_nu / X dX/dN_nu.
    EXPECT_NEAR(s.dx_dn_nu[0], 0.0135, 0.001);
    // 3.0 is the N_nu of the default point. For Yp the sizes above fit together: 3 x 0.0135 / 0.16
    // puts X near 0.25. The added 1e-4 keeps the limit from vanishing where the coefficient is
    // close to zero.
    for (int k = 0; k < bbn::n_abund; ++k)
        EXPECT_NEAR(row(s, "N_nu").d[k], 3.0 * s.dx_dn_nu[k] / s.x[k], 0.01 * std::fabs(row(s, "N_nu").d[k]) + 1e-4) << k;
}

// The program's csv is the library's table, double for double.
TEST(Sensitivities, ProgramPrintsTheLibraryTable) {
    const auto& s = default_table(bbn::sensitivity_step);
    const auto csv = run_program(BBN_CLI, "sens_csv", {"--sensitivities", "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::istringstream in(csv.out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // One header, fifteen parameter rows and the closing dN_nu line. The size is asserted because
    // the lines below are taken by index.
    ASSERT_EQ(lines.size(), 17u) << csv.out;
    EXPECT_EQ(lines[0], "parameter,Yp,D_H,He3_H,Li7_H,accuracy,eta10_convention,history,rates");
    for (std::size_t i = 0; i < 15; ++i) {
        // The expected line is built from the library's doubles with number_text, so the
        // comparison is one of text and a single differing digit fails it.
        std::string want = s.rows[i].name;
        for (double v : s.rows[i].d) want += "," + bbn::number_text(v);
        EXPECT_EQ(lines[i + 1], want + ",high,ratio,reference,reference");
    }
    EXPECT_EQ(lines[16].rfind("dN_nu,", 0), 0u);
    const auto json = run_program(BBN_CLI, "sens_json", {"--sensitivities", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    std::string want = "{\"parameter\":\"tau_n\",\"Yp\":" + bbn::number_text(row(s, "tau_n").d[0]) + ",\"D_H\":";
    EXPECT_NE(json.out.find(want), std::string::npos) << json.out;
    const auto table = run_program(BBN_CLI, "sens_table", std::vector<std::string>{"--sensitivities"});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out.substr(0, table.out.find('\n')), "parameter           Yp         D/H       3He/H       7Li/H");
    for (const auto* r : {&csv, &json, &table}) std::filesystem::remove_all(r->dir);
}

TEST(MonteCarlo, NoUncertaintyGivesTheRunItselfWithNoSpread) {
    bbn::ThreadPool pool(3);
    bbn::TableCache cache;
    bbn::RateSigma sigma;  // nothing varied
    bbn::Spread s;
    ASSERT_EQ(bbn::monte_carlo(bbn::default_parameters(), sigma, bbn::normal_draws(1, 4), pool, cache, s).stop_line(), "");
    bbn::io::CaptureConsole console;
    bbn::Session session(console);
    bbn::BbnParameters p = bbn::default_parameters();
    // The Monte Carlo runs its points at high accuracy, so the single run must be set to it too;
    // otherwise the exact comparison below could not hold.
    p.accuracy = bbn::Accuracy::high;
    const bbn::BbnResults r = bbn::run_bbn(session, p);
    double x[bbn::n_abund];
    bbn::abundances_of(r, x);
    EXPECT_EQ(s.draws, 4u);
    for (int k = 0; k < bbn::n_abund; ++k) {
        // All four draws are the same run, so the mean must be that run's very double and the
        // spread exactly 0, with no tolerance for rounding.
        EXPECT_EQ(s.mean[k], x[k]) << k;
        EXPECT_EQ(s.sd[k], 0.0) << k;
    }
}

// One reaction varied: the spread of D/H is |d ln D/H / d ln rate| sigma,
// within the sampling error of 64 draws (about 9 %).
TEST(MonteCarloParallel, SpreadFollowsTheSensitivityAndNotTheThreads) {
    const auto& sens = default_table(bbn::sensitivity_step);
    bbn::RateSigma sigma;
    // tau_n gets no sigma here, and a fresh RateSigma varies nothing, so dpg is the one source of
    // the spread.
    sigma.given[3] = true;  // dpg
    sigma.sigma[3] = 0.1;
    const auto draws = bbn::normal_draws(bbn::default_seed, 64);
    bbn::Spread one;
    bbn::Spread seven;
    {
        // The two runs have their own pool and cache, so the second cannot lean on tables made by
        // the first. The draws are made once, outside, and shared.
        bbn::ThreadPool pool(1);
        bbn::TableCache cache;
        ASSERT_EQ(bbn::monte_carlo(bbn::default_parameters(), sigma, draws, pool, cache, one).stop_line(), "");
    }
    {
        bbn::ThreadPool pool(7);
        bbn::TableCache cache;
        ASSERT_EQ(bbn::monte_carlo(bbn::default_parameters(), sigma, draws, pool, cache, seven).stop_line(), "");
    }
    for (int k = 0; k < bbn::n_abund; ++k) {
        // Floating-point sums depend on the order of adding. Equality to the bit would be lost if
        // results were added up as the threads happen to finish and not in the order of the draws.
        EXPECT_EQ(one.mean[k], seven.mean[k]) << k;
        EXPECT_EQ(one.sd[k], seven.sd[k]) << k;
    }
    // With a coefficient near -0.35 and a sigma of 0.1 the expected spread is about 0.035. The 30
    // % allowed is a little over three times the sampling error of 1/sqrt(126), about 0.09.
    const double want = std::fabs(row(sens, "dpg").d[1]) * 0.1;
    EXPECT_NEAR(one.sd[1] / one.mean[1], want, 0.3 * want);
    // Helium hardly moves with dpg.
    EXPECT_LT(one.sd[0] / one.mean[0], 0.1 * want);
}

TEST(MonteCarloParallel, ProgramGivesTheSameBytesOnOneAndSevenThreads) {
    // The text mixes a comment line, a CR line end, a trailing comment and an empty line, so the
    // program's own reading of the file is tried along with the threads.
    const std::string file = "# uncertainties\ndpg 0.05\r\nddn 0.03   # trailing comment\n\nddp 0.03\ntau_n 0.5\n";
    std::vector<bbn::testing::ProgramRun> runs;
    for (const char* t : {"1", "7"})
        runs.push_back(run_program(BBN_CLI, (std::string("mc_threads") + t).c_str(),
                                   {"--mc", "12", "--rate-sigma", "s.txt", "--format", "csv", "--threads", t},
                                   {{"s.txt", file}}));
    ASSERT_EQ(runs[0].status, 0) << runs[0].err;
    EXPECT_EQ(runs[1].status, 0);
    EXPECT_EQ(runs[0].out, runs[1].out);
    EXPECT_EQ(runs[0].out.substr(0, runs[0].out.find('\n')), "statistic,Yp,D_H,He3_H,Li7_H,accuracy,eta10_convention,history,rates");
    EXPECT_NE(runs[0].out.find("\nmean,"), std::string::npos);
    EXPECT_NE(runs[0].out.find("\nsd,"), std::string::npos);
    // Another seed, other draws.
    const auto other = run_program(BBN_CLI, "mc_seed", {"--mc", "12", "--rate-sigma", "s.txt", "--format", "csv", "--seed", "7"},
                                   {{"s.txt", file}});
    ASSERT_EQ(other.status, 0) << other.err;
    EXPECT_NE(other.out, runs[0].out);
    for (const auto& r : runs) std::filesystem::remove_all(r.dir);
    std::filesystem::remove_all(other.dir);
}

TEST(MonteCarlo, DrawsAreStandardNormalsInAFixedOrder) {
    // The first ten draws must be the same whether 10 or 2000 are asked for, so a longer Monte
    // Carlo extends a shorter one with the same seed and does not replace it.
    const auto a = bbn::normal_draws(42, 2000);
    const auto b = bbn::normal_draws(42, 10);
    for (std::size_t i = 0; i < b.size(); ++i) {
        for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) EXPECT_EQ(a[i].z_rate[r], b[i].z_rate[r]);
        EXPECT_EQ(a[i].z_tau_n, b[i].z_tau_n);
    }
    EXPECT_NE(bbn::normal_draws(43, 1)[0].z_rate[2], a[0].z_rate[2]);
    double sum = 0.0;
    double sum2 = 0.0;
    double n = 0.0;
    double beyond2 = 0.0;
    for (const auto& d : a)
        for (int r = 2; r <= 14; ++r) {
            const double z = r <= bbn::rate_slot_last ? d.z_rate[r] : d.z_tau_n;
            sum += z;
            sum2 += z * z;
            n += 1.0;
            beyond2 += std::fabs(z) > 2.0 ? 1.0 : 0.0;
        }
    // The limits are between four and five standard errors for 26000 numbers: about 0.006 for the
    // mean, 0.009 for the mean square and 0.0013 for the share beyond 2, which is 0.0455 for a
    // standard normal.
    EXPECT_NEAR(sum / n, 0.0, 0.03);
    EXPECT_NEAR(sum2 / n, 1.0, 0.04);
    EXPECT_NEAR(beyond2 / n, 0.0455, 0.006);
    // The factors of a draw.
    bbn::RateSigma sigma;
    // given[5] is left false: drawn_parameters goes by the sigma and does not ask whether a file
    // named the reaction.
    sigma.sigma[5] = 0.1;
    sigma.tau_n_sigma = 2.0;
    bbn::BbnParameters base = bbn::default_parameters();
    // A base factor other than 1 shows that the draw multiplies what is there and does not replace
    // it.
    base.rate_factor[5] = 1.5;
    const bbn::BbnParameters p = bbn::drawn_parameters(base, sigma, a[0]);
    // The factor is log-normal and so stays above 0 for any draw: z = 1 would give 1.5 e^0.1,
    // about 1.658.
    EXPECT_EQ(p.rate_factor[5], 1.5 * std::exp(0.1 * a[0].z_rate[5]));
    EXPECT_EQ(p.rate_factor[6], 1.0);
    // The lifetime moves by adding, in seconds, where the rates move by a factor: z = 1 would give
    // 881.5 from the default 879.5.
    EXPECT_EQ(p.tau_n, 879.5 + 2.0 * a[0].z_tau_n);
}

TEST(MonteCarlo, SpreadSumGivesMeanAndSampleDeviation) {
    bbn::SpreadSum sum;
    for (double v : {1.0, 2.0, 3.0, 4.0}) {
        // The four columns differ so that a mix-up shows: the value, its double, its negative and
        // a constant.
        const double x[bbn::n_abund] = {v, 2.0 * v, -v, 5.0};
        sum.add(x);
    }
    const bbn::Spread s = sum.spread();
    EXPECT_EQ(s.draws, 4u);
    EXPECT_EQ(s.mean[0], 2.5);
    EXPECT_EQ(s.mean[1], 5.0);
    EXPECT_EQ(s.mean[2], -2.5);
    EXPECT_EQ(s.mean[3], 5.0);
    // The deviations from 2.5 are -1.5, -0.5, 0.5 and 1.5, with squares adding up to 5. Dividing
    // by n - 1 = 3 and not by 4 makes it the sample deviation.
    EXPECT_NEAR(s.sd[0], std::sqrt(5.0 / 3.0), 1e-15);
    EXPECT_NEAR(s.sd[1], 2.0 * std::sqrt(5.0 / 3.0), 1e-15);
    EXPECT_EQ(s.sd[3], 0.0);
}

TEST(RateSigma, AGoodFileGivesEveryEntry) {
    // Leading blanks, a tab between the fields, a comment behind the value and a CR line end must
    // all be taken.
    std::istringstream in("# rates\n\n  dpg 0.05\nhag\t0.1 # comment\r\ntau_n 0.6\n# end\n");
    bbn::RateSigma s;
    ASSERT_EQ(bbn::read_rate_sigma(in, "s.txt", s), "");
    for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) {
        // Slot 3 is dpg and slot 10 is hag. The other slots must stay not given with a sigma of 0,
        // so the reader touches nothing the file does not name.
        EXPECT_EQ(s.given[r], r == 3 || r == 10) << r;
        EXPECT_EQ(s.sigma[r], r == 3 ? 0.05 : r == 10 ? 0.1 : 0.0) << r;
    }
    EXPECT_TRUE(s.tau_n_given);
    EXPECT_EQ(s.tau_n_sigma, 0.6);
}

TEST(RateSigma, AMalformedFileNamesTheLine) {
    struct Case {
        const char* text;
        const char* names;
    };
    const Case cases[] = {
        {"dpg 0.05\nxyz 0.1\n", "s.txt: line 2: unknown code 'xyz'"},
        {"dpg\n", "line 1: expects CODE SIGMA"},
        {"dpg 0.1 0.2\n", "line 1: expects CODE SIGMA"},
        {"dpg -0.1\n", "line 1: dpg expects a number from 0 to 1"},
        {"dpg 1.5\n", "dpg expects a number from 0 to 1"},
        {"dpg nan\n", "got 'nan'"},
        {"dpg inf\n", "got 'inf'"},
        {"dpg 0.1x\n", "got '0.1x'"},
        {"\n\ndpg 0.1\ndpg 0.2\n", "line 4: dpg given twice"},
        {"tau_n -1\n", "line 1: tau_n expects a number from 0 to 20 (seconds)"},
        {"tau_n 0.5\ntau_n 0.5\n", "line 2: tau_n given twice"},
        {"# only comments\n\n", "no entries"},
        {"", "no entries"},
        {"DPG 0.1\n", "unknown code 'DPG'"},
        // Only a plain decimal is a number: strtod alone would skip a
        // leading CR, VT or FF and read hexadecimal.
        {"dpg \v0.1\n", "line 1: dpg expects a number from 0 to 1 (1-sigma of ln rate), got '?0.1'"},
        {"tau_n \r0.5\n", "tau_n expects a number from 0 to 20 (seconds), got '?0.5'"},
        {"dpg 0x1p-4\n", "got '0x1p-4'"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        bbn::RateSigma s;
        const std::string e = bbn::read_rate_sigma(in, "s.txt", s);
        // The prefix with the file name is asked of all cases, including files with no entries,
        // where there is no line to name.
        EXPECT_EQ(e.rfind("bbn: s.txt: ", 0), 0u) << c.text << ": " << e;
        EXPECT_NE(e.find(c.names), std::string::npos) << c.text << ": " << e;
        EXPECT_EQ(e.find('\n'), std::string::npos) << e;
    }
    // A NUL byte inside a code does not end it early: "dpg\0x" is no code.
    {
        // The length is passed because a plain literal would end at the NUL. The ten bytes are
        // dpg, the NUL, x, a blank, 0.1 and the line feed.
        std::istringstream in(std::string("dpg\0x 0.1\n", 10));
        bbn::RateSigma s;
        // The whole message is compared: the NUL is shown as '?', so the line stays printable, and
        // the list of codes is in slot order.
        EXPECT_EQ(bbn::read_rate_sigma(in, "s.txt", s),
                  "bbn: s.txt: line 1: unknown code 'dpg?x' (expects one of npg dpg ddn ddp tdn tag hnp hdp hag lpa "
                  "bnp tpg or tau_n)");
        // Slot 3 is dpg; it stays not given, so the part before the NUL was not taken as a code.
        EXPECT_FALSE(s.given[3]);
    }
    // The program: status 2, the line named, nothing printed.
    const auto run = run_program(BBN_CLI, "mc_badfile", {"--mc", "4", "--rate-sigma", "s.txt"}, {{"s.txt", "dpg 0.1\nddn -1\n"}});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1).rfind("bbn: s.txt: line 2: ddn expects", 0), 0u) << run.err;
    // One line break in all means that nothing, such as a usage text, follows the message.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    std::filesystem::remove_all(run.dir);
}

}  // namespace
