// Rate sets from folders: the built-in tables written out and read back are
// the reference to the bit, the shipped files are the built-in primat-2023
// set, a folder with one reaction changes that one only, and every kind of
// malformed file is refused with one line naming file, line and column.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "network/rate_codes.hpp"
#include "network/rate_set.hpp"
#include "platform/io.hpp"
#include "run/api/bbn_api.hpp"
#include "run/api/rate_folder.hpp"
#include "run/app/bbn_cli.hpp"

namespace {

using namespace bbn;
namespace fs = std::filesystem;

// A folder of its own for one test, removed at the end.
struct TempFolder {
    // The process id keeps test programs that run at the same time apart. The folder is removed
    // before it is made, so files left by an earlier run with the same id cannot slip into this
    // one.
    explicit TempFolder(const std::string& tag)
        : path(fs::temp_directory_path() / ("bbn_rates_" + tag + "_" + std::to_string(::getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    void write(const std::string& file, const std::string& text) const {
        // Binary mode leaves line ends as written, which the CR test needs. The stream is a
        // temporary and closes at the end of the statement, so the file is complete before it is
        // read.
        std::ofstream(path / file, std::ios::binary) << text;
    }
    fs::path path;
};

// memcmp compares bits: 0.0 and -0.0 differ, and equal NaNs match, unlike with ==. The sizes must
// agree first because memcmp reads x.size() doubles from both sides, and empty vectors skip it
// since data() may then be null.
bool same_curve(const RateCurve& a, const RateCurve& b) {
    auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
    };
    return same(a.t9, b.t9) && same(a.rate, b.rate) && same(a.factor, b.factor) && same(a.ln_rate, b.ln_rate) &&
           same(a.ln_factor, b.ln_factor) && a.builtin_grid == b.builtin_grid;
}

// The run gets a session of its own, so a comparison of two runs does not rest on a session they
// share. The console is declared first because the session is built on it and must be destroyed
// before it.
BbnResults run_one(const BbnParameters& par) {
    io::CaptureConsole console;
    Session s(console);
    return run_bbn(s, par);
}

// The abundances are compared as bits, then the printed line and the number of steps. A memcmp of
// the whole struct would take in cpu_time, which changes from run to run.
bool same_results(const BbnResults& a, const BbnResults& b) {
    return std::memcmp(&a.y, &b.y, sizeof a.y) == 0 && cli::csv_line(0, a) == cli::csv_line(0, b) && a.steps == b.steps;
}

TEST(RateFolder, BuiltInTablesWrittenAndReadBackAreTheReference) {
    const TempFolder dir("roundtrip");
    const auto ref = reference_rate_set();
    write_rate_folder(*ref, dir.path.string());
    std::shared_ptr<const RateSet> back;
    // The base differs from the set written out: primat-2023 has factors and the reference has
    // not. A reaction missing from the folder would take the base's curve and fail the comparison
    // below.
    ASSERT_EQ(read_rate_folder(dir.path.string(), primat_2023_rate_set(), back), "");
    for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) EXPECT_TRUE(same_curve(back->curve(r), ref->curve(r))) << rate_codes[r];
    EXPECT_EQ(back->name(), dir.path.string());

    // A run with it gives the bits of the built-in tables.
    BbnParameters par = default_parameters();
    const BbnResults plain = run_one(par);
    par.rates = back;
    EXPECT_TRUE(same_results(run_one(par), plain));
    par.rates = ref;
    EXPECT_TRUE(same_results(run_one(par), plain));
}

TEST(RateFolder, ShippedFilesAreTheBuiltInPrimatSet) {
    std::shared_ptr<const RateSet> files;
    ASSERT_EQ(read_rate_folder(std::string(BBN_SOURCE_DIR) + "/data/rates/primat-2023", nullptr, files), "");
    const auto built = primat_2023_rate_set();
    for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r) EXPECT_TRUE(same_curve(files->curve(r), built->curve(r))) << rate_codes[r];
}

// One changed reaction: every other reaction's table is the base set's, and
// the run moves as a factor on that reaction would move it.
TEST(RateFolder, OneChangedReactionTakesTheRestFromTheBase) {
    const TempFolder dir("one");
    const auto base = primat_2023_rate_set();
    // The rows get two fields, T9 and rate, with no factor column. The checks of has_factors() and
    // codes_without_factors() below depend on that.
    std::string text = "# dpg ten per cent up, no factors\n";
    const RateCurve& dpg = base->curve(3);
    for (std::size_t i = 0; i < dpg.t9.size(); ++i)
        text += number_text(dpg.t9[i]) + "\t" + number_text(dpg.rate[i] * 1.1) + "\n";
    dir.write("dpg.txt", text);
    std::shared_ptr<const RateSet> set;
    ASSERT_EQ(read_rate_folder(dir.path.string(), base, set), "");
    for (int r = bbn::rate_slot_first; r <= bbn::rate_slot_last; ++r)
        if (r != 3) {
            EXPECT_TRUE(same_curve(set->curve(r), base->curve(r))) << rate_codes[r];
        }
    // One curve without factors is enough to make has_factors() false, although the other curves
    // come with theirs from the base.
    EXPECT_FALSE(set->has_factors());
    EXPECT_EQ(set->codes_without_factors(), "dpg");

    BbnParameters par = default_parameters();
    par.accuracy = Accuracy::high;
    par.rates = set;
    const BbnResults changed = run_one(par);
    // The same change by another way: the base's table with a factor of 1.1 on slot 3. The factor
    // must go back to 1 before the plain run, because all three runs share `par`.
    par.rates = base;
    par.rate_factor[3] = 1.1;
    const BbnResults factor = run_one(par);
    par.rate_factor[3] = 1.0;
    const BbnResults plain = run_one(par);
    // D/H goes roughly as the dpg rate to the power -0.35, and 1.1^-0.35 is about 0.967, just
    // under the limit.
    EXPECT_LT(changed.d_h, 0.97 * plain.d_h);  // more D burnt
    // The two runs agree to 1e-6 and not to the bit: in one the 1.1 is already in the table's
    // numbers, in the other it is a separate factor, so the rounding differs.
    EXPECT_NEAR(changed.d_h / factor.d_h, 1.0, 1e-6);
    EXPECT_NEAR(changed.yp / factor.yp, 1.0, 1e-6);
    EXPECT_NEAR(changed.li7_h / factor.li7_h, 1.0, 1e-6);
}

TEST(RateFolder, MalformedFilesAreRefusedWithOneLine) {
    // The grid of a good file: 0.001 .. 10.
    const std::string good = "0.001 1.0 1.1\n0.1 2.0 1.1\n10 3.0 1.1\n";
    struct Case {
        const char* file;
        std::string text;
        // A part of the message that must occur in it; some cases leave out the file name and give
        // the line and column alone.
        const char* says;
    };
    const Case cases[] = {
        {"dpg.txt", "# c\n0.001 1.0\n0.1 x\n10 3\n", "dpg.txt: line 3, column 2 (rate): expects a finite decimal number, got 'x'"},
        {"dpg.txt", "0.001 1.0\n0.1 2.0 1.2 4\n10 3\n", "dpg.txt: line 2: expects T9 rate [f], got 4 fields"},
        {"dpg.txt", "0.001 1.0 1.1\n0.1 2.0\n10 3 1.1\n", "dpg.txt: line 2: expects 3 fields like line 1, got 2"},
        {"dpg.txt", "0.001 1.0\n0.1 2.0\n0.1 3\n10 3\n", "dpg.txt: line 3, column 1 (T9): T9 must rise from row to row, got 0.1 after 0.1"},
        {"dpg.txt", "0.001 1.0\n0.2 2.0\n0.1 3\n10 3\n", "line 3, column 1 (T9): T9 must rise"},
        {"dpg.txt", "0.001 1.0\n0.1 0\n10 3\n", "line 2, column 2 (rate): expects a rate above 0, got 0"},
        {"dpg.txt", "0.001 1.0\n0.1 -2\n10 3\n", "line 2, column 2 (rate): expects a rate above 0, got -2"},
        {"dpg.txt", "0.001 1.0\n0.1 1e999\n10 3\n", "line 2, column 2 (rate): expects a finite decimal number, got '1e999'"},
        {"dpg.txt", "0.001 1.0\n0.1 nan\n10 3\n", "line 2, column 2 (rate): expects a finite decimal number, got 'nan'"},
        {"dpg.txt", "0.001 1.0 1.1\n0.1 2.0 0.9\n10 3 1.1\n", "line 2, column 3 (f): expects a factor of at least 1, got 0.9"},
        {"dpg.txt", "0.001 1.0 1.1\n0.1 2.0 inf\n10 3 1.1\n", "line 2, column 3 (f): expects a finite decimal number, got 'inf'"},
        {"dpg.txt", "0.002 1.0\n0.1 2.0\n10 3\n", "dpg.txt: the T9 column runs from 0.002 to 10 and must cover 0.001 to 10"},
        {"dpg.txt", "0.001 1.0\n0.1 2.0\n9.5 3\n", "dpg.txt: the T9 column runs from 0.001 to 9.5 and must cover 0.001 to 10"},
        {"dpg.txt", "# only comments\n\n", "dpg.txt: no rows (T9 rate [f])"},
        {"dgp.txt", good, "dgp.txt: not a reaction of the network"},
        {"tpg.txt", "0.001 1.0\n0.1 2.0\n10 3\n\n0.001 1 1 1 1\n", "tpg.txt: line 5: expects T9 rate [f], got 5 fields"},
    };
    for (const Case& c : cases) {
        const TempFolder dir("bad");
        dir.write(c.file, c.text);
        // The pointer starts with a full set, so finding it null afterwards shows that a refused
        // folder clears the output and does not merely leave it alone.
        std::shared_ptr<const RateSet> set = reference_rate_set();
        const std::string e = read_rate_folder(dir.path.string(), nullptr, set);
        EXPECT_NE(e.find(c.says), std::string::npos) << e << "\n  expected: " << c.says;
        EXPECT_EQ(e.find('\n'), std::string::npos) << e;
        EXPECT_EQ(e.rfind("bbn: ", 0), 0u) << e;
        EXPECT_EQ(set, nullptr);
    }
    // A folder with no reaction file, and no folder at all.
    const TempFolder empty("empty");
    std::shared_ptr<const RateSet> set;
    EXPECT_NE(read_rate_folder(empty.path.string(), nullptr, set).find("holds no reaction file"), std::string::npos);
    // The path lies inside a folder just made and still empty, so it is sure not to exist.
    EXPECT_NE(rate_set_of((empty.path / "nothing").string(), nullptr, set).find("no rate set of that name and no folder"),
              std::string::npos);
    // A good file with a grid of its own and a CR line end is taken.
    const TempFolder fine("fine");
    // The grid runs from 0.0005 to 12, past both ends of 0.001 to 10: a file must cover that range
    // but need not stop at it. The CR before each line feed must not count as part of the last
    // field.
    fine.write("tpg.txt", "# own grid\r\n0.0005 1.0\r\n0.001 1.0\r\n0.1 2.0\r\n10 3\r\n12 3\r\n");
    // The folder holds tpg alone and no base is given, yet the read succeeds, so a folder need not
    // have a file for each reaction.
    ASSERT_EQ(read_rate_folder(fine.path.string(), nullptr, set), "");
    EXPECT_FALSE(set->curve(13).builtin_grid);
    // Slot 13 is tpg. Its five rows are kept as they stand, and the comment line is not counted.
    EXPECT_EQ(set->curve(13).t9.size(), 5u);
}

}  // namespace
