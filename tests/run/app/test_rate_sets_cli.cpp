// bbn with rate sets: --rates reference is the program without the option,
// byte for byte; a named set is named in what the program writes; a
// malformed folder is refused with one line and status 2 before anything is
// run or written; a point list picks sets by row; the Monte Carlo from the
// set's factors writes its draws and does not depend on the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "network/rate_codes.hpp"
#include "network/rate_set.hpp"
#include "run/api/uncertainty.hpp"
#include "tests/run/app/program_runner.hpp"

namespace {

using namespace bbn;
using bbn::testing::ProgramRun;
using bbn::testing::ScratchFile;
using bbn::testing::read_file;

std::string bbn_exe() {
#ifdef BBN_CLI
    return BBN_CLI;
#else
    return (std::filesystem::path(BBN_SINGLE_RUN).parent_path() / "bbn").string();
#endif
}

ProgramRun run_bbn(const char* tag, const std::vector<std::string>& args, const std::vector<ScratchFile>& files = {}) {
    const ProgramRun r = bbn::testing::run_program(bbn_exe().c_str(), tag, args, files);
    return r;
}

struct Removed {
    std::string dir;
    ~Removed() { std::filesystem::remove_all(dir); }
};

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The files a run left besides its captured streams.
std::vector<std::string> files_written(const ProgramRun& r) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(r.dir)) {
        const std::string n = e.path().filename().string();
        if (n != "stdout.txt" && n != "stderr.txt" && !e.is_directory()) names.push_back(n);
    }
    return names;
}

// A reaction file: the reference set's dpg times factor, with or without f.
std::string dpg_file(double factor, bool with_f) {
    const auto ref = reference_rate_set();
    const RateCurve& c = ref->curve(3);
    std::string t = "# dpg scaled\n";
    for (std::size_t i = 0; i < c.t9.size(); ++i)
        t += number_text(c.t9[i]) + " " + number_text(c.rate[i] * factor) + (with_f ? " 1.05\n" : "\n");
    return t;
}

TEST(RateSetsCli, ReferenceIsTheProgramWithoutTheOption) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--format", "csv", "--eta10", "5"}, {"--format", "json", "--scan-eta10", "3:7:3"}}) {
        std::vector<std::string> with = extra;
        with.insert(with.end(), {"--rates", "reference"});
        const ProgramRun a = run_bbn("rates_plain", extra);
        const ProgramRun b = run_bbn("rates_ref", with);
        Removed ra{a.dir}, rb{b.dir};
        ASSERT_EQ(a.status, 0) << a.err;
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.err, b.err);
        EXPECT_EQ(b.status, 0);
    }
}

TEST(RateSetsCli, ASetIsNamedInTheOutput) {
    const ProgramRun csv = run_bbn("rates_csv", {"--rates", "primat-2023", "--format", "csv"});
    const ProgramRun table = run_bbn("rates_table", {"--rates", "primat-2023"});
    const ProgramRun json = run_bbn("rates_json", {"--rates", "primat-2023", "--format", "json"});
    Removed r1{csv.dir}, r2{table.dir}, r3{json.dir};
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto rows = lines_of(csv.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "run,eta10,omega_b_h2,omega_b_h2_run,N_nu,tau_n_s,Yp,yp_mass,D_H,He3_H,Li7_H,N_eff,accuracy,"
                       "eta10_convention,history,status,rates");
    EXPECT_EQ(rows[1].substr(rows[1].size() - 15), ",ok,primat-2023");
    EXPECT_NE(lines_of(table.out).back().find("  rates=primat-2023"), std::string::npos);
    EXPECT_NE(json.out.find(",\"status\":\"ok\",\"rates\":\"primat-2023\"}"), std::string::npos);
    // The rate-source lines name the set's tables.
    EXPECT_NE(csv.err.find(" PR-23/PR-23/PR-23/PR-23/PR-23/PR-23/PR-23/PR-23/PR-23/PR-23/PR-23/PR-23"), std::string::npos)
        << csv.err;
}

TEST(RateSetsCli, MalformedFolderIsRefusedBeforeAnythingRuns) {
    struct Case {
        std::string file;
        std::string text;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"r/dpg.txt", "0.001 1\n0.1 -1\n10 1\n", "r/dpg.txt: line 2, column 2 (rate): expects a rate above 0, got -1"},
        {"r/dpg.txt", "0.001 1 1\n0.1 1 0.5\n10 1 1\n", "r/dpg.txt: line 2, column 3 (f): expects a factor of at least 1, got 0.5"},
        {"r/ddn.txt", "0.001 1\n0.1 1\n0.05 1\n10 1\n", "r/ddn.txt: line 3, column 1 (T9): T9 must rise from row to row"},
        {"r/ddn.txt", "0.01 1\n10 1\n", "r/ddn.txt: the T9 column runs from 0.01 to 10 and must cover 0.001 to 10"},
        {"r/ddn.txt", "0.001 1\n0.1 1,5\n10 1\n", "r/ddn.txt: line 2, column 2 (rate): expects a finite decimal number, got '1,5'"},
        {"r/ddx.txt", "0.001 1\n10 1\n", "r/ddx.txt: not a reaction of the network"},
        // A field of any length is echoed cut short.
        {"r/ddn.txt", "0.001 1\n0.1 -" + std::string(59, '0') + "1\n10 1\n",
         "r/ddn.txt: line 2, column 2 (rate): expects a rate above 0, got -" + std::string(39, '0') + "...\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run_bbn("rates_bad", {"--rates", "r", "--evolution", "e.csv", "--format", "csv"},
                                     {{c.file, c.text}});
        Removed rm{r.dir};
        EXPECT_EQ(r.status, 2) << c.file;
        EXPECT_EQ(r.out, "");
        const auto lines = lines_of(r.err);
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_NE((lines[0] + "\n").find(c.says), std::string::npos) << lines[0];
        EXPECT_TRUE(files_written(r).empty());
    }
}

// A folder with one reaction: --rates-base gives the others. With
// primat-2023 as base and the file equal to primat's own dpg scaled by 1,
// the run is the primat-2023 run.
TEST(RateSetsCli, AFolderTakesTheOtherReactionsFromItsBase) {
    const auto primat = primat_2023_rate_set();
    std::string same = "# primat dpg\n";
    const RateCurve& c = primat->curve(3);
    for (std::size_t i = 0; i < c.t9.size(); ++i)
        same += number_text(c.t9[i]) + " " + number_text(c.rate[i]) + " " + number_text(c.factor[i]) + "\n";
    const ProgramRun folder = run_bbn("rates_base", {"--rates", "r", "--rates-base", "primat-2023", "--format", "csv"},
                                      {{"r/dpg.txt", same}});
    const ProgramRun whole = run_bbn("rates_whole", {"--rates", "primat-2023", "--format", "csv"});
    const ProgramRun up = run_bbn("rates_up", {"--rates", "r", "--format", "csv"}, {{"r/dpg.txt", dpg_file(1.1, false)}});
    const ProgramRun factor = run_bbn("rates_factor", {"--rate-factor", "dpg=1.1", "--format", "csv"});
    Removed r1{folder.dir}, r2{whole.dir}, r3{up.dir}, r4{factor.dir};
    ASSERT_EQ(folder.status, 0) << folder.err;
    const auto a = lines_of(folder.out);
    const auto b = lines_of(whole.out);
    ASSERT_EQ(a.size(), 2u);
    // The same numbers; only the name of the set differs.
    EXPECT_EQ(a[1].substr(0, a[1].rfind(',')), b[1].substr(0, b[1].rfind(',')));
    EXPECT_EQ(a[1].substr(a[1].rfind(',') + 1), "r");
    // The changed reaction moves D/H as the same factor does (to the rounding
    // of the logarithms).
    auto d_h = [](const std::string& row) {
        std::vector<std::string> f;
        std::istringstream in(row);
        for (std::string x; std::getline(in, x, ',');) f.push_back(x);
        return std::stod(f.at(8));  // run,eta10,omega_b_h2,omega_b_h2_run,N_nu,tau_n_s,Yp,yp_mass,D_H
    };
    ASSERT_EQ(up.status, 0) << up.err;
    EXPECT_NEAR(d_h(lines_of(up.out)[1]) / d_h(lines_of(factor.out)[1]), 1.0, 1e-5);
}

TEST(RateSetsCli, PointListsPickBuiltInSetsByRow) {
    const std::string list = "eta10,rates\n6,primat-2023\n6,reference\n";
    const ProgramRun r = run_bbn("rates_points", {"--points", "p.csv", "--format", "csv"}, {{"p.csv", list}});
    const ProgramRun plain = run_bbn("rates_points_plain", {"--eta10", "6", "--format", "csv"});
    const ProgramRun primat = run_bbn("rates_points_primat", {"--eta10", "6", "--rates", "primat-2023", "--format", "csv"});
    const ProgramRun bad = run_bbn("rates_points_bad", {"--points", "p.csv"}, {{"p.csv", "eta10,rates\n6,./r\n"}});
    Removed r1{r.dir}, r2{plain.dir}, r3{primat.dir}, r4{bad.dir};
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines_of(r.out);
    ASSERT_EQ(rows.size(), 3u);
    const auto p = lines_of(primat.out);
    const auto q = lines_of(plain.out);
    // Run numbers aside, the rows are those of the single runs.
    EXPECT_EQ(rows[1].substr(1), p[1].substr(1));
    EXPECT_EQ(rows[2].substr(1), q[1].substr(1));
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("row 2, column rates: expects the name of a built-in rate set (reference|primat-2023), got './r'"),
              std::string::npos)
        << bad.err;
}

TEST(RateSetsCli, MonteCarloFromTheSetWritesItsDraws) {
    const std::vector<std::string> args = {"--rates", "primat-2023", "--mc", "6", "--seed", "11",
                                           "--format", "csv", "--mc-draws", "d.csv"};
    std::vector<std::string> one = args;
    one.insert(one.end(), {"--threads", "1"});
    std::vector<std::string> four = args;
    four.insert(four.end(), {"--threads", "4"});
    const ProgramRun a = run_bbn("rates_mc1", one);
    const ProgramRun b = run_bbn("rates_mc4", four);
    const ProgramRun refused = run_bbn("rates_mc_ref", {"--mc", "6", "--mc-draws", "d.csv"});
    Removed r1{a.dir}, r2{b.dir}, r3{refused.dir};
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    const std::string draws = read_file(a.dir + "/d.csv");
    EXPECT_EQ(draws, read_file(b.dir + "/d.csv"));
    const auto rows = lines_of(draws);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], "draw,tau_n_s,z_npg,z_dpg,z_ddn,z_ddp,z_tdn,z_tag,z_hnp,z_hdp,z_hag,z_lpa,z_bnp,z_tpg,Yp,D_H,He3_H,Li7_H,"
                       "accuracy,eta10_convention,history,rates");
    // The draws are those of the project's generator: tau_n = 879.5 + 0.5 z_tau.
    const std::vector<NormalDraw> z = normal_draws(11, 6);
    for (std::size_t i = 0; i < 6; ++i) {
        std::vector<std::string> f;
        std::istringstream in(rows[i + 1]);
        for (std::string x; std::getline(in, x, ',');) f.push_back(x);
        ASSERT_EQ(f.size(), 22u);
        EXPECT_EQ(std::stod(f[1]), 879.5 + 0.5 * z[i].z_tau_n);
        // Every row says what made it.
        EXPECT_EQ(f[18] + "," + f[19] + "," + f[20] + "," + f[21], "high,ratio,reference,primat-2023");
        for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) EXPECT_EQ(std::stod(f[r]), z[i].z_rate[r]) << r;
    }
    const auto stats = lines_of(a.out);
    ASSERT_EQ(stats.size(), 11u);
    EXPECT_EQ(stats[0], "statistic,Yp,D_H,He3_H,Li7_H,accuracy,eta10_convention,history,rates");
    for (std::size_t i = 1; i < stats.size(); ++i)
        EXPECT_TRUE(ends_with(stats[i], ",high,ratio,reference,primat-2023")) << stats[i];
    EXPECT_EQ(stats[3].rfind("cov_Yp,", 0), 0u);
    EXPECT_EQ(stats[7].rfind("corr_Yp,1,", 0), 0u);
    // The reference set has no factors: refused, nothing written.
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("the set 'reference' has none for npg dpg"), std::string::npos) << refused.err;
    EXPECT_TRUE(files_written(refused).empty());
}

// The sensitivities at a point with a set: the rows of every reaction, the
// factors applied on top of the set (so the response differs from the
// reference set's where the rates differ).
TEST(RateSetsCli, SensitivitiesWorkWithAnySet) {
    const ProgramRun primat = run_bbn("rates_sens", {"--sensitivities", "--rates", "primat-2023", "--format", "csv"});
    const ProgramRun ref = run_bbn("rates_sens_ref", {"--sensitivities", "--format", "csv"});
    Removed r1{primat.dir}, r2{ref.dir};
    ASSERT_EQ(primat.status, 0) << primat.err;
    const auto a = lines_of(primat.out);
    const auto b = lines_of(ref.out);
    ASSERT_EQ(a.size(), 17u);
    ASSERT_EQ(b.size(), 17u);
    for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) EXPECT_EQ(a[r - 1].rfind(std::string(rate_codes[r]) + ",", 0), 0u) << a[r - 1];
    EXPECT_NE(a[2], b[2]);  // dpg
    EXPECT_NE(primat.err.find("PR-23"), std::string::npos);
    // Each row names the set, the accuracy and the history, as a results row.
    EXPECT_EQ(a[0], "parameter,Yp,D_H,He3_H,Li7_H,accuracy,eta10_convention,history,rates");
    for (std::size_t i = 1; i < a.size(); ++i) {
        EXPECT_TRUE(ends_with(a[i], ",high,ratio,reference,primat-2023")) << a[i];
        EXPECT_TRUE(ends_with(b[i], ",high,ratio,reference,reference")) << b[i];
    }
}

// The JSON objects of a sensitivity table and a spread carry the same keys.
TEST(RateSetsCli, SensitivityAndSpreadObjectsNameTheirSet) {
    const ProgramRun sens = run_bbn("rates_sens_json", {"--sensitivities", "--rates", "primat-2023", "--format", "json"});
    const ProgramRun mc = run_bbn("rates_mc_json", {"--mc", "3", "--rates", "primat-2023", "--format", "json"});
    Removed r1{sens.dir}, r2{mc.dir};
    ASSERT_EQ(sens.status, 0) << sens.err;
    ASSERT_EQ(mc.status, 0) << mc.err;
    const std::string tail =
        ",\"accuracy\":\"high\",\"eta10_convention\":\"ratio\",\"history\":\"reference\",\"rates\":\"primat-2023\"}";
    for (const ProgramRun* r : {&sens, &mc}) {
        const auto lines = lines_of(r->out);
        ASSERT_FALSE(lines.empty());
        for (const std::string& l : lines) EXPECT_TRUE(ends_with(l, tail)) << l;
    }
}

}  // namespace

// A folder named like a built-in set does not hide the set: the bare name is
// the set (the same rows as without the folder), with one warning naming the
// folder's way in; ./NAME reads the folder.
TEST(RateSetsCli, ABuiltInNameWinsOverAFolderOfThatName) {
    const std::vector<ScratchFile> folder = {{"primat-2023/dpg.txt", dpg_file(1.1, false)}};
    const ProgramRun bare = run_bbn("rates_shadow", {"--rates", "primat-2023", "--format", "csv"}, folder);
    const ProgramRun alone = run_bbn("rates_noshadow", {"--rates", "primat-2023", "--format", "csv"});
    const ProgramRun dotted = run_bbn("rates_dotted", {"--rates", "./primat-2023", "--format", "csv"}, folder);
    const ProgramRun ref = run_bbn("rates_shadow_ref", {"--rates", "reference", "--format", "csv"},
                                   {{"reference/dpg.txt", dpg_file(1.1, false)}});
    Removed r1{bare.dir}, r2{alone.dir}, r3{dotted.dir}, r4{ref.dir};
    ASSERT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.out, alone.out);
    EXPECT_NE(bare.err.find("bbn: warning: --rates primat-2023 is the built-in set; the folder primat-2023 here was not "
                            "read (name it ./primat-2023)\n"),
              std::string::npos)
        << bare.err;
    EXPECT_EQ(alone.err.find("warning"), std::string::npos) << alone.err;
    ASSERT_EQ(ref.status, 0) << ref.err;
    EXPECT_NE(ref.err.find("the folder reference here was not read (name it ./reference)"), std::string::npos) << ref.err;
    ASSERT_EQ(dotted.status, 0) << dotted.err;
    EXPECT_EQ(dotted.err.find("warning"), std::string::npos) << dotted.err;
    const auto d = lines_of(dotted.out);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].substr(d[1].rfind(',') + 1), "./primat-2023");
    EXPECT_NE(d[1], lines_of(alone.out)[1]);
}
