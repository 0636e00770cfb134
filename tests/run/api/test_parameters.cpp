// The parameter table is the one source of the options, their ranges and
// defaults: bbn's help, parser, point lists, the library's checks and the
// README's option table must say what it says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "run/api/bbn_api.hpp"
#include "run/api/cmb_table.hpp"
#include "run/api/parameters.hpp"
#include "run/api/points.hpp"
#include "run/app/bbn_cli.hpp"
#include "tests/run/app/program_runner.hpp"

namespace {

using namespace bbn;

std::string g(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The help text of one option: from its line to the next option's line,
// with the line breaks and indentation shrunk to single blanks.
std::string help_block(const std::string& help, const Parameter& p) {
    // The lead is looked up with a blank or a line end after it, so that an option whose name is
    // the start of a longer one does not match at the longer one.
    const std::string lead = std::string("\n  ") + p.option + (*p.metavar != '\0' ? " " : "") + p.metavar;
    const std::size_t at = help.find(lead + " ") != std::string::npos ? help.find(lead + " ") : help.find(lead + "\n");
    if (at == std::string::npos) return "";
    // The search starts behind the block's own line break. After the last option `end` is npos;
    // the length is then far beyond the text, and substr cuts it at the end.
    const std::size_t end = help.find("\n  --", at + 1);
    std::string block;
    for (char c : help.substr(at + 1, end - at - 1)) {
        const char d = c == '\n' ? ' ' : c;
        // Runs of blanks shrink to one because a phrase such as "0 to 10" may be broken over two
        // indented lines of the help, and the searches expect it in one piece.
        if (d == ' ' && !block.empty() && block.back() == ' ') continue;
        block += d;
    }
    return block;
}

TEST(Parameters, HelpShowsEveryOptionWithTheRangeAndDefaultOfTheTable) {
    const std::string help = cli::help_text();
    for (const Parameter& p : parameter_table) {
        if (p.option == nullptr) continue;
        const std::string block = help_block(help, p);
        ASSERT_FALSE(block.empty()) << p.option << " is not in the help text";
        if (p.kind == ParamKind::number || p.kind == ParamKind::count || p.kind == ParamKind::span) {
            EXPECT_NE(block.find(g(p.lo) + " to " + g(p.hi)), std::string::npos) << block;
        }
        // (--grid-dn says no more of COUNT than FROM:TO:COUNT.)
        // The axes of a CMB table need at least 4 values (the splines of CMB codes).
        if (p.kind == ParamKind::span && block.find("COUNT (") != std::string::npos) {
            const bool cmb_axis = p.id == Param::grid_ombh2 || p.id == Param::grid_dn;
            const int count_min = cmb_axis ? cmb_grid_count_min : 2;
            EXPECT_NE(block.find(std::to_string(count_min) + " to " + std::to_string(p.count_max)), std::string::npos)
                << block;
        }
        const std::string def = default_text(p);
        // Entries of other kinds, and those with an empty default text, need not show a default.
        // For the rest both "default X" and "default: X" count.
        const bool shows_default = p.kind == ParamKind::number || p.kind == ParamKind::choice ||
                                   p.kind == ParamKind::seed || p.kind == ParamKind::count;
        if (shows_default && !def.empty()) {
            EXPECT_TRUE(block.find("default " + def) != std::string::npos ||
                        block.find("default: " + def) != std::string::npos)
                << block;
        }
    }
}

TEST(Parameters, TheProgramPrintsTheHelpOfTheTable) {
#ifdef BBN_CLI
    const auto run = bbn::testing::run_program(BBN_CLI, "parameters_help", std::vector<std::string>{"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, cli::help_text());
    // The checks above are EXPECT and not ASSERT, so a failed comparison still gets here and the
    // run's folder is removed.
    std::filesystem::remove_all(run.dir);
#else
    GTEST_SKIP() << "bbn is not built";
#endif
}

// The lines between the two markers of the README.
std::string readme_block() {
    const std::string text = bbn::testing::read_file(std::string(BBN_SOURCE_DIR) + "/README.md");
    const std::string begin = "<!-- options:begin -->\n";
    const std::size_t a = text.find(begin);
    const std::size_t b = text.find("<!-- options:end -->");
    // Without this check a missing or swapped marker would make the offsets below wrap round. The
    // sentence returned instead shows up in the failed comparison and tells the reason.
    if (a == std::string::npos || b == std::string::npos || b < a) return "(no option table between the markers)";
    return text.substr(a + begin.size(), b - a - begin.size());
}

TEST(Parameters, ReadmeOptionTableIsTheTable) {
    EXPECT_EQ(readme_block(), cli::options_markdown())
        << "the README's option table differs from the parameter table; build/option_table prints the new one";
}

TEST(Parameters, ParserKnowsEveryOptionAndRefusesValuesJustOutsideTheRange) {
    for (const Parameter& p : parameter_table) {
        if (p.option == nullptr) continue;
        cli::Options opt;
        // Without its value the option is known: the message is not the unknown-option one.
        const char* argv[] = {"bbn", p.option, nullptr};
        const std::string e = cli::parse(2, argv, opt);
        EXPECT_EQ(e.find("unknown option"), std::string::npos) << e;
        if (p.kind != ParamKind::number && p.kind != ParamKind::count) continue;
        for (double v : {p.lo, p.hi}) {
            const std::string value = g(v);
            const char* args[] = {"bbn", p.option, value.c_str(), nullptr};
            const std::string inside = cli::parse(3, args, opt);
            // This rules out the range message alone. The parser may still object to the option
            // for another reason, such as another option it needs.
            EXPECT_EQ(inside.find(std::string(p.option) + " expects"), std::string::npos) << p.option << " " << v;
        }
        // A count moves by a whole 1, so 1 to 1024 is tried with 0 and 1025. A number moves by a
        // thousandth of its range, so 0.5 to 20 is tried with 0.4805 and 20.0195.
        const double step = p.kind == ParamKind::count ? 1.0 : 1e-3 * (p.hi - p.lo);
        for (double v : {p.lo - step, p.hi + step}) {
            std::ostringstream s;
            // Seventeen significant digits give a double back exactly when read, and the message
            // below must quote this very text.
            s.precision(17);
            s << v;
            const std::string value = s.str();
            const char* args[] = {"bbn", p.option, value.c_str(), nullptr};
            const std::string outside = cli::parse(3, args, opt);
            EXPECT_EQ(outside, "bbn: " + std::string(p.option) + " expects " + accepted_text(p) + ", got '" + value + "'");
        }
    }
}

TEST(Parameters, LibraryChecksUseTheRangesOfTheTable) {
    struct Case {
        Param id;
        // The pointer to member ties a table entry to the field it governs, so one loop can set
        // and check all three.
        double BbnParameters::*field;
    };
    for (const Case& c : {Case{Param::eta10, &BbnParameters::baryon}, Case{Param::n_nu, &BbnParameters::n_nu},
                          Case{Param::tau_n, &BbnParameters::tau_n}}) {
        const Parameter& p = parameter(c.id);
        BbnParameters par = default_parameters();
        // Under the default quote `baryon` would be held against the range of omega_b_h2, and the
        // upper edge of eta10 would be refused.
        if (c.id == Param::eta10) par.baryon_quote = BaryonQuote::eta10;
        par.*(c.field) = p.hi;
        EXPECT_EQ(parameter_error(par), "") << p.name;
        // The very next double above the edge must already be refused. The second argument just
        // gives the direction: 2 hi + 1 lies above hi for any hi from 0 up.
        par.*(c.field) = std::nextafter(p.hi, 2 * p.hi + 1);
        // rfind from position 0 tests for a prefix, so the "got" part with its long number is left
        // out of the comparison.
        EXPECT_EQ(parameter_error(par).rfind(std::string(p.name) + " expects " + accepted_text(p), 0), 0u)
            << parameter_error(par);
    }
    const BbnParameters d = default_parameters();
    // The default quote is omega_b_h2, so the default baryon value is compared with that entry and
    // not with eta10's.
    EXPECT_EQ(d.baryon, parameter(Param::omega_b_h2).def);
    EXPECT_EQ(d.n_nu, parameter(Param::n_nu).def);
    EXPECT_EQ(d.tau_n, parameter(Param::tau_n).def);
}

TEST(Parameters, PointListTakesTheColumnsOfTheTable) {
    for (const Parameter& p : parameter_table) {
        // The rate_factor entry serves a column for each reaction code, such as npg or hag, and
        // has no single column to try. Two of its codes are read on their own below.
        if (p.column == nullptr || p.id == Param::rate_factor) continue;
        // The value must suit the column: a set's name for the rates, a word for a choice, and
        // otherwise the upper edge, which is still within the range.
        const std::string value = p.id == Param::rates ? "primat-2023" : p.kind == ParamKind::choice ? "high" : g(p.hi);
        std::istringstream in(std::string(p.column) + "\n" + value + "\n");
        std::vector<BbnParameters> points;
        // The extra radiation belongs to the standard-model history.
        BbnParameters base = default_parameters();
        if (p.id == Param::delta_n_eff) base.history = History::standard_model;
        EXPECT_EQ(read_points(in, "list", base, points), "") << p.column;
        EXPECT_EQ(points.size(), 1u);
    }
    std::istringstream in("npg,tpg\n1000,2\n");
    std::vector<BbnParameters> points;
    ASSERT_EQ(read_points(in, "list", default_parameters(), points), "");
    // The npg column fills slot 2, and 1000 is the upper edge of a rate factor.
    EXPECT_EQ(points[0].rate_factor[2], parameter(Param::rate_factor).hi);
}

TEST(Parameters, PlaceholdersAreFilledFromTheEntry) {
    const Parameter& seed = parameter(Param::seed);
    EXPECT_EQ(default_text(seed), "20190327");
    EXPECT_EQ(default_seed, 20190327u);
    EXPECT_EQ(accepted_text(parameter(Param::threads)), "an integer from 1 to 1024");
    // Known names are replaced from the entry: -3, 7 and 1000. An unknown name and a brace that is
    // not closed pass through unchanged.
    EXPECT_EQ(parameter_text(parameter(Param::grid_dn), "{lo}:{hi}:{count} {unknown} {"), "-3:7:1000 {unknown} {");
    // The addresses are compared, so the lookup must return the entry of the table itself and not
    // a copy. The name has to match in full: "--tau" is not taken as short for "--tau-n".
    EXPECT_EQ(parameter_of_option("--tau-n"), &parameter(Param::tau_n));
    EXPECT_EQ(parameter_of_option("--tau"), nullptr);
    EXPECT_EQ(parameter_of_column("hag"), &parameter(Param::rate_factor));
    EXPECT_EQ(parameter_of_column("CODE"), nullptr);
}

}  // namespace
