// The table for CMB codes: read back the way a CMB code reads it (the last
// comment line names the columns, the rest is numbers on a rectangular grid
// with ombh2 fastest), its values against single runs of bbn, the default
// grid, and a table that cannot be made leaving no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run/app/bbn_cli.hpp"
#include "run/api/cmb_table.hpp"
#include "tests/run/app/program_runner.hpp"

namespace {

using bbn::testing::ProgramRun;
using bbn::testing::read_file;
using bbn::testing::run_program;
using Args = std::vector<std::string>;

std::string bbn_exe() { return BBN_CLI; }

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

std::vector<std::string> words_of(const std::string& s, char sep = ' ') {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string w; std::getline(in, w, sep);)
        if (!w.empty()) v.push_back(w);
    return v;
}

std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    names.erase("stdout.txt");
    names.erase("stderr.txt");
    return names;
}

// A table as a CMB code reads it.
struct Table {
    std::vector<std::string> comments;  // without "# "
    std::vector<std::string> columns;   // from the last comment line
    std::vector<std::vector<std::string>> text;  // the fields of each data line
    std::vector<std::vector<double>> rows;       // the same as numbers
};

// Fails the test if a data field is not a number as a whole.
Table read_table(const std::string& content) {
    Table t;
    for (const std::string& l : lines_of(content)) {
        if (l.empty()) continue;
        if (l[0] == '#') {
            EXPECT_TRUE(t.rows.empty()) << "comment after the data: " << l;
            t.comments.push_back(l.size() > 2 ? l.substr(2) : "");
            continue;
        }
        const auto f = words_of(l);
        std::vector<double> row;
        for (const auto& w : f) {
            char* end = nullptr;
            const double v = std::strtod(w.c_str(), &end);
            EXPECT_EQ(*end, '\0') << "not a number: " << w;
            row.push_back(v);
        }
        t.text.push_back(f);
        t.rows.push_back(row);
    }
    if (!t.comments.empty()) t.columns = words_of(t.comments.back());
    return t;
}

enum Col { c_ombh2, c_eta10, c_dn, c_yp, c_ypbbn, c_sigyp, c_dh, c_sigdh };

const Args small_grid = {"--grid-ombh2", "0.02:0.026:4", "--grid-dn", "-1:2:4", "--threads", "4"};

struct SmallTable {
    ProgramRun run;
    Table table;
};

const SmallTable& small_table() {
    static const SmallTable s = [] {
        SmallTable r;
        Args a = {"--cmb-table", "t.dat"};
        a.insert(a.end(), small_grid.begin(), small_grid.end());
        r.run = run_program(bbn_exe().c_str(), "cmb_small", a);
        r.table = read_table(read_file(r.run.dir + "/t.dat"));
        return r;
    }();
    static const bbn::testing::RemovedAtExit cleanup{s.run.dir};
    return s;
}

TEST(CmbTable, ReadsAsACmbCodeReadsIt) {
    const auto& s = small_table();
    ASSERT_EQ(s.run.status, 0) << s.run.err;
    EXPECT_EQ(s.run.out, "");
    EXPECT_EQ(files_in(s.run.dir), std::set<std::string>({"t.dat"})) << "no temporary file is left";
    const Table& t = s.table;
    EXPECT_EQ(t.columns,
              std::vector<std::string>({"ombh2", "eta10", "DeltaN", "Yp", "Yp^BBN", "sig(Yp^BBN)", "D/H", "sig(D/H)"}));
    // What made the table.
    std::string all;
    for (const auto& c : t.comments) all += c + "\n";
    for (const std::string& want : {bbn::version_text(), std::string("tau_n = 879.5 s"), std::string("2.7255 K"),
                                    std::string("accuracy high"), std::string("N_nu = 3 + DeltaN"),
                                    std::string("decouple instantaneously")})
        EXPECT_NE(all.find(want), std::string::npos) << want << " not in\n" << all;
    // The full grid, ombh2 fastest, every field a finite number.
    const char* const ombh2[] = {"0.02", "0.022", "0.024", "0.026"};
    const char* const dn[] = {"-1", "0", "1", "2"};
    ASSERT_EQ(t.rows.size(), 16u);
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        ASSERT_EQ(t.rows[i].size(), 8u) << i;
        EXPECT_EQ(t.text[i][c_ombh2], ombh2[i % 4]) << i;
        EXPECT_EQ(t.text[i][c_dn], dn[i / 4]) << i;
        for (double v : t.rows[i]) EXPECT_TRUE(std::isfinite(v)) << i;
        EXPECT_EQ(t.text[i][c_sigyp], "0");
        EXPECT_EQ(t.text[i][c_sigdh], "0");
        // The mass fraction with the true masses is about 0.0013 below 4 y(4He).
        EXPECT_NEAR(t.rows[i][c_yp] - t.rows[i][c_ypbbn], -0.0013, 0.0003) << i;
        // More baryons: more helium, less deuterium; more species: more helium.
        if (i % 4 > 0) {
            EXPECT_GT(t.rows[i][c_ypbbn], t.rows[i - 1][c_ypbbn]) << i;
            EXPECT_LT(t.rows[i][c_dh], t.rows[i - 1][c_dh]) << i;
        }
        if (i >= 4) {
            EXPECT_GT(t.rows[i][c_ypbbn], t.rows[i - 4][c_ypbbn] + 0.01) << i;
        }
    }
}

// The row of a grid point is, double for double, the single run of bbn at
// the same Omega_b h^2 and N_nu = 3 + DeltaN at accuracy high.
TEST(CmbTable, RowsAreTheSingleRunsOfBbn) {
    const auto& s = small_table();
    ASSERT_EQ(s.table.rows.size(), 16u) << s.run.err;
    struct Case {
        std::size_t row;
        const char* n_nu;
    };
    for (const Case c : {Case{0, "2"}, Case{13, "5"}}) {
        const auto& tr = s.table.text[c.row];
        const auto one = run_program(bbn_exe().c_str(), "cmb_one",
                                     {"--omega-b-h2", tr[c_ombh2], "--n-nu", c.n_nu, "--accuracy", "high", "--format", "csv"});
        ASSERT_EQ(one.status, 0) << one.err;
        const auto f = words_of(lines_of(one.out).at(1), ',');
        ASSERT_EQ(f.size(), 17u);
        // Both print shortest round-trip decimals: equal text is equal doubles.
        EXPECT_EQ(tr[c_eta10], f[1]);
        EXPECT_EQ(tr[c_ombh2], f[2]);
        EXPECT_EQ(tr[c_ypbbn], f[6]);
        EXPECT_EQ(tr[c_yp], f[7]);
        EXPECT_EQ(tr[c_dh], f[8]);
        // Yp^BBN = 4 y(4He), and dividing by 4 is exact.
        const double y = std::strtod(f[6].c_str(), nullptr) / 4.0;
        EXPECT_EQ(s.table.rows[c.row][c_yp], bbn::helium_mass_fraction(y));
        const double m_he = 4.00260325413;
        const double m_h = 1.00782503223;
        EXPECT_NEAR(s.table.rows[c.row][c_yp], y * m_he / (y * m_he + (1.0 - 4.0 * y) * m_h), 1e-15);
        std::filesystem::remove_all(one.dir);
    }
}

// With --mc, the sig columns are the spread over the draws, and every other
// column stays that of the table without draws.
TEST(CmbTable, MonteCarloFillsOnlyTheSigColumns) {
    const auto& s = small_table();
    ASSERT_EQ(s.table.rows.size(), 16u) << s.run.err;
    Args a = {"--cmb-table", "t.dat", "--mc", "8", "--rate-sigma", "sigma.txt"};
    a.insert(a.end(), small_grid.begin(), small_grid.end());
    const auto run = run_program(bbn_exe().c_str(), "cmb_mc", a, {{"sigma.txt", "dpg 0.05\nddn 0.03\ntau_n 0.5\n"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const Table t = read_table(read_file(run.dir + "/t.dat"));
    ASSERT_EQ(t.rows.size(), 16u);
    EXPECT_EQ(t.columns, s.table.columns);
    for (std::size_t i = 0; i < 16; ++i) {
        for (int c : {c_ombh2, c_eta10, c_dn, c_yp, c_ypbbn, c_dh}) EXPECT_EQ(t.text[i][c], s.table.text[i][c]) << i;
        EXPECT_GT(t.rows[i][c_sigyp], 0.0) << i;
        // D/H moves by 2.3 to 3.0 % with these uncertainties (over 200
        // draws); the spread of eight draws lies within 0.3 to 1.9 times that
        // with 99.8 % probability (chi-square, 7 degrees of freedom; 0.034 to
        // 0.043 for these draws). Helium moves by far less.
        EXPECT_GT(t.rows[i][c_sigdh] / t.rows[i][c_dh], 0.007) << i;
        EXPECT_LT(t.rows[i][c_sigdh] / t.rows[i][c_dh], 0.057) << i;
        EXPECT_LT(t.rows[i][c_sigyp] / t.rows[i][c_ypbbn], 0.002) << i;
    }
    std::string all;
    for (const auto& c : t.comments) all += c + "\n";
    EXPECT_NE(all.find("8 Monte Carlo draws"), std::string::npos) << all;
    std::filesystem::remove_all(run.dir);
}

TEST(CmbTable, DefaultGridIsDenseWhereTheCmbPutsTheBaryons) {
    const auto ob = bbn::default_ombh2_grid();
    ASSERT_GE(ob.size(), 48u);
    EXPECT_EQ(ob.front(), 0.005);
    EXPECT_EQ(ob.back(), 0.040);
    double widest_inside = 0.0;
    double narrowest_outside = 1.0;
    for (std::size_t i = 1; i < ob.size(); ++i) {
        ASSERT_LT(ob[i - 1], ob[i]) << i;
        const double step = ob[i] - ob[i - 1];
        if (ob[i - 1] >= 0.020 && ob[i] <= 0.024) widest_inside = std::max(widest_inside, step);
        else narrowest_outside = std::min(narrowest_outside, step);
    }
    EXPECT_LT(widest_inside, 0.5 * narrowest_outside);
    // The decimals of the grid, as they are printed.
    for (double v : {0.005, 0.02, 0.0202, 0.022, 0.0224, 0.024, 0.03}) {
        bool found = false;
        for (double x : ob) found = found || x == v;
        EXPECT_TRUE(found) << v;
    }
    const auto dn = bbn::default_delta_n_grid();
    ASSERT_EQ(dn.size(), 21u);
    for (std::size_t i = 0; i < dn.size(); ++i) EXPECT_EQ(dn[i], -3.0 + 0.5 * static_cast<double>(i));
    // The values of an option are FROM + i STEP rounded to the decimals of
    // the step, the shortest decimals a user would write.
    struct AxisCase {
        bbn::GridAxis axis;
        std::vector<double> values;
    };
    for (const AxisCase& c : {AxisCase{{0.02, 0.024, 3}, {0.02, 0.022, 0.024}},
                              AxisCase{{0.1, 0.7, 7}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}},
                              AxisCase{{0.0201, 0.0207, 4}, {0.0201, 0.0203, 0.0205, 0.0207}},
                              AxisCase{{-3.0, 7.0, 21}, dn},
                              AxisCase{{0.0, 1.0, 4}, {0.0, 0.333333333333333, 0.666666666666667, 1.0}},
                              AxisCase{{1.0, 31.0, 4}, {1.0, 11.0, 21.0, 31.0}}}) {
        EXPECT_EQ(bbn::axis_values(c.axis), c.values) << c.axis.from << ":" << c.axis.to << ":" << c.axis.count;
    }
    // The axis of an option ends exactly at TO.
    const auto ax = bbn::axis_values(bbn::GridAxis{0.0019, 0.073, 7});
    EXPECT_EQ(ax.front(), 0.0019);
    EXPECT_EQ(ax.back(), 0.073);
    // and starts exactly at FROM, also when FROM has more decimals than the
    // step (rounded to the step's, it would move off the value given).
    const double from = -1.5444444444444444;
    const auto fine = bbn::axis_values(bbn::GridAxis{from, 6.0, 21});
    EXPECT_EQ(fine.front(), from);
    EXPECT_EQ(fine.back(), 6.0);
}

TEST(CmbTable, ATableThatCannotBeMadeLeavesNoFile) {
    // A folder that does not exist: status 2 before anything runs.
    const auto bad = run_program(bbn_exe().c_str(), "cmb_nofolder", {"--cmb-table", "no/such/t.dat"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("t.dat"), std::string::npos) << bad.err;
    EXPECT_TRUE(files_in(bad.dir).empty());
    std::filesystem::remove_all(bad.dir);
}

// A grid point whose run stops ends the table with one line naming it and
// no rows. No run in the ranges bbn accepts stops at high (the restart where
// the nuclear rates start took away the last such runs, with n(p,g)d a
// thousand times its rate), so the library is given a neutron lifetime far
// outside them, with which the run stops.
TEST(CmbTable, AGridPointThatStopsIsNamedAndNoRowIsGiven) {
    bbn::CmbTableSpec spec;
    spec.ombh2 = {0.02, 0.022};
    spec.delta_n = {-1.0, 0.0};
    spec.base = bbn::BbnParameters{bbn::BaryonQuote::omega_b_h2_cmb, 0.022, 3.0, 1e-30};
    bbn::ThreadPool pool(2);
    bbn::TableCache cache;
    std::vector<bbn::CmbRow> rows;
    const bbn::Outcome done = bbn::cmb_table(spec, pool, cache, rows, nullptr);
    EXPECT_TRUE(done.stopped);
    EXPECT_EQ(done.stopped_run, "cmb table: grid point ombh2 = 0.02, DeltaN = -1");
    EXPECT_FALSE(done.stop_text.empty());
    EXPECT_EQ(done.stop_line(), done.stopped_run + ": STOP " + done.stop_text);
    EXPECT_EQ(done.status(), "STOP " + done.stop_text);
    EXPECT_TRUE(rows.empty());
}

}  // namespace
