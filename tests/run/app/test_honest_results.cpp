// Results that are what they say, and readers that say what went wrong: no
// negative abundance, no NaN reported as a result, rate factors in the range
// that was studied; lines of bounded length, a byte-order mark, numbers read
// the same in every locale, the order of --help, and -0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/api/bbn_api.hpp"
#include "run/api/points.hpp"
#include "run/api/rate_folder.hpp"
#include "run/api/rate_sigma.hpp"
#include "run/api/text_fields.hpp"
#include "run/api/uncertainty.hpp"
#include "run/app/bbn_cli.hpp"
#include "tests/run/app/program_runner.hpp"

namespace {

using namespace bbn;
using bbn::testing::ProgramRun;
using bbn::testing::run_program;
using Args = std::vector<std::string>;

#ifdef BBN_CLI
ProgramRun run_bbn(const char* tag, const Args& args, const std::vector<bbn::testing::ScratchFile>& files = {}) {
    return run_program(BBN_CLI, tag, args, files);
}
#endif

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> v;
    for (std::string w; in >> w;) v.push_back(w);
    return v;
}

std::string parse_error(const Args& args, cli::Options& opt) {
    std::vector<const char*> argv = {"bbn"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return cli::parse(static_cast<int>(argv.size()), argv.data(), opt);
}

#ifdef BBN_CLI
// Deuterium burnt by a thousandfold d(p,g) at a long neutron lifetime ends
// a hair below 0 in the integrator; no number of nuclei is negative, so the
// ratio is reported as 0, the row says so, and the columns stay apart.
TEST(HonestResults, ARatioBelowZeroIsReportedAsZeroWithAWarning) {
    const Args point = {"--eta10", "6", "--tau-n", "1000", "--rate-factor", "dpg=1000", "--accuracy", "reference",
                        "--eta10-convention", "eta_scan"};
    Args table = point;
    const ProgramRun t = run_bbn("honest_table", table);
    EXPECT_EQ(t.status, 0) << t.err;
    const std::string line = t.out.substr(t.out.find('\n') + 1);
    const std::vector<std::string> w = words_of(line);
    ASSERT_GE(w.size(), 8u) << line;
    EXPECT_EQ(w[3], "0.28488");
    EXPECT_EQ(w[4], "0.0000E+00");
    EXPECT_EQ(line.substr(line.find("  warning")), "  warning: D/H below 0 reported as 0\n");
    for (const char* format : {"csv", "json"}) {
        Args a = point;
        a.insert(a.end(), {"--format", format});
        const ProgramRun r = run_bbn("honest_fmt", a);
        EXPECT_EQ(r.status, 0);
        if (std::string(format) == "csv") {
            EXPECT_NE(r.out.find(",0.28487708523875,0.28342393913148944,0,"), std::string::npos) << r.out;  // Yp, yp_mass, D_H
            EXPECT_NE(r.out.find(",warning: D/H below 0 reported as 0,reference\n"), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.out.find("\"D_H\":0,"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("\"status\":\"warning: D/H below 0 reported as 0\",\"rates\":\"reference\"}"),
                      std::string::npos)
                << r.out;
        }
        std::filesystem::remove_all(r.dir);
    }
    std::filesystem::remove_all(t.dir);
}
#endif

// Nuclei made without neutron capture (npg times 1e-300, far outside what
// the options accept, through the library directly): the heavier ratios are
// 0 or denormal and have no finite logarithm, so the sensitivities are an
// error, not a column of NaN.
TEST(HonestResults, ASensitivityThatIsNotANumberIsAnError) {
    BbnParameters p = default_parameters();
    p.rate_factor[2] = 1e-300;
    ThreadPool pool(4);
    TableCache cache;
    Sensitivities s;
    const Outcome done = sensitivities(p, sensitivity_step, pool, cache, s);
    EXPECT_TRUE(done.stopped);
    EXPECT_EQ(done.stop_line(), "sensitivities: STOP d ln 7Li/H / d ln npg is nan (an abundance at or below 0 at the "
                                "point or a step from it)");
}

#ifdef BBN_CLI
// The same point through bbn is refused before it runs.
TEST(HonestResults, TheCommandLineRefusesThatPoint) {
    const ProgramRun sens = run_bbn("honest_sens", {"--sensitivities", "--rate-factor", "npg=1e-300"});
    EXPECT_EQ(sens.status, 2);
    EXPECT_EQ(sens.out, "");
    EXPECT_NE(sens.err.find("F a number from 0.001 to 1000), got 'npg=1e-300'"), std::string::npos) << sens.err;
    std::filesystem::remove_all(sens.dir);
}
#endif

// The factors the box study checked, 0.001 to 1000, on the command line, in
// a point list and through the library's check.
TEST(HonestResults, RateFactorsStayInTheStudiedRange) {
    struct Case {
        const char* value;
        bool good;
    };
    const Case cases[] = {{"0.001", true}, {"1000", true}, {"1", true},      {"0.000999", false},
                          {"1e-300", false}, {"1000.001", false}, {"0", false}};
    for (const Case& c : cases) {
        cli::Options opt;
        const std::string e = parse_error({"--rate-factor", std::string("npg=") + c.value}, opt);
        EXPECT_EQ(e.empty(), c.good) << c.value << ": " << e;
        if (!c.good) {
            EXPECT_NE(e.find("F a number from 0.001 to 1000"), std::string::npos) << e;
        }
        std::istringstream list(std::string("npg\n") + c.value + "\n");
        std::vector<BbnParameters> points;
        const std::string pe = read_points(list, "p.csv", default_parameters(), points);
        EXPECT_EQ(pe.empty(), c.good) << c.value << ": " << pe;
        BbnParameters p = default_parameters();
        p.rate_factor[2] = std::strtod(c.value, nullptr);
        EXPECT_EQ(parameter_error(p).empty(), c.good) << c.value;
    }
    BbnParameters p = default_parameters();
    p.rate_factor[2] = 1e-300;
    EXPECT_EQ(parameter_error(p), "rate factor npg expects a number from 0.001 to 1000, got 1e-300");
}

// A line without an end is refused after line_length_max bytes, not read
// into memory for ever; a line of exactly that length is still a line.
TEST(HonestResults, LinesHaveALengthLimit) {
    std::vector<BbnParameters> points;
    std::istringstream endless(std::string(100000, '\0'));
    EXPECT_EQ(read_points(endless, "/dev/zero", default_parameters(), points),
              "bbn: /dev/zero: row 1: longer than 4096 bytes (a row is a few numbers; is this a point list?)");
    std::istringstream long_row("eta10\n" + std::string(4095, '0') + "6\n");
    EXPECT_EQ(read_points(long_row, "p.csv", default_parameters(), points), "");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].baryon, 6.0);
    std::istringstream too_long("eta10\n" + std::string(4096, '0') + "6\n");
    EXPECT_EQ(read_points(too_long, "p.csv", default_parameters(), points),
              "bbn: p.csv: row 2: longer than 4096 bytes (a row is a few numbers; is this a point list?)");
    RateSigma sigma;
    std::istringstream zeros(std::string(10000, '\0'));
    EXPECT_EQ(read_rate_sigma(zeros, "s.txt", sigma), "bbn: s.txt: line 1: longer than 4096 bytes (lines are CODE SIGMA)");
    {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / ("bbn_long_rates_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "dpg.txt") << std::string(5000, '1');
        std::shared_ptr<const RateSet> set;
        EXPECT_EQ(read_rate_folder(dir.string(), nullptr, set),
                  "bbn: " + (dir / "dpg.txt").string() + ": line 1: longer than 4096 bytes (lines are T9 rate [f])");
        fs::remove_all(dir);
    }
#ifdef BBN_CLI
    for (const char* option : {"--points", "--rate-sigma"}) {
        Args a = {option, "/dev/zero"};
        if (std::string(option) == "--rate-sigma") a.insert(a.begin(), {"--mc", "2"});
        const ProgramRun r = run_bbn("honest_zero", a);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("bbn: /dev/zero: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("longer than 4096 bytes"), std::string::npos) << r.err;
        std::filesystem::remove_all(r.dir);
    }
#endif
}

// The byte-order mark a spreadsheet writes before the header is not part
// of the first column's name; anywhere else it is still a wrong byte.
TEST(HonestResults, AByteOrderMarkIsAccepted) {
    const std::string bom = "\xEF\xBB\xBF";
    std::vector<BbnParameters> with;
    std::vector<BbnParameters> without;
    std::istringstream a(bom + "eta10,N_nu\r\n6,3.2\r\n");
    std::istringstream b("eta10,N_nu\n6,3.2\n");
    ASSERT_EQ(read_points(a, "p.csv", default_parameters(), with), "");
    ASSERT_EQ(read_points(b, "p.csv", default_parameters(), without), "");
    ASSERT_EQ(with.size(), 1u);
    EXPECT_EQ(with[0].baryon, without[0].baryon);
    EXPECT_EQ(with[0].n_nu, without[0].n_nu);
    std::istringstream second("eta10\n" + bom + "6\n");
    EXPECT_NE(read_points(second, "p.csv", default_parameters(), with).find("row 2, column eta10"), std::string::npos);
    RateSigma sigma;
    std::istringstream s(bom + "dpg 0.05\n");
    EXPECT_EQ(read_rate_sigma(s, "s.txt", sigma), "");
    EXPECT_EQ(sigma.sigma[3], 0.05);
}

// The one form of a number: the doubles strtod gives in the C locale, bit
// for bit, also below the normal range and where it rounds to 0; -0 is 0.
TEST(HonestResults, NumbersReadAsTheCLocaleReadsThem) {
    const char* const same[] = {"1",          "0.5",       "+1.5",      "-2.25",       "6.0923",   "879.5",
                                "1e-3",       "1E3",       ".5",        "5.",          "0.02225",  "2.2250738585072014e-308",
                                "4.9e-324",   "1e-310",    "1e-400",    "-1e-400",     "1.7976931348623157e308",
                                "0.1000000000000000055511151231257827", "123456789012345678901234567890",
                                "0.00000000000000000000000000000000000000000000000000000000001e-300"};
    for (const char* s : same) {
        double v = -1.0;
        ASSERT_TRUE(read_decimal(s, v)) << s;
        const double c = std::strtod(s, nullptr);
        EXPECT_EQ(std::memcmp(&v, &c, sizeof v) == 0 || (c == 0.0 && v == 0.0), true) << s << ": " << v << " vs " << c;
    }
    double z = 1.0;
    ASSERT_TRUE(read_decimal("-0", z));
    EXPECT_FALSE(std::signbit(z));
    ASSERT_TRUE(read_decimal("-1e-400", z));
    EXPECT_FALSE(std::signbit(z));
    for (const char* s : {"", "+", "-", "+-1", "--1", "1e", ".", "e5", "1e400", "-1e400", "1.5.2", "1e5e5", "0x10", "inf"}) {
        double v = 0.0;
        EXPECT_FALSE(read_decimal(s, v)) << s;
    }
}

// Under a locale whose decimal separator is a comma (made here with
// localedef, in a child process), a rate-sigma file with decimal points
// reads as it does in the C locale.
TEST(HonestResults, TheLocaleDoesNotChangeTheNumbers) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("bbn_locale_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 || !fs::exists(dir / "de_DE.UTF-8")) {
        fs::remove_all(dir);
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("LOCPATH", dir.c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) ::_exit(3);
        if (std::strtod("0,5", nullptr) != 0.5) ::_exit(4);  // the comma locale is in force
        RateSigma sigma;
        std::istringstream s("dpg 0.05\ntau_n 0.9\n");
        if (!read_rate_sigma(s, "s.txt", sigma).empty()) ::_exit(5);
        double v = 0.0;
        if (!read_decimal("6.0923", v) || v != 6.0923 || read_decimal("0,5", v)) ::_exit(6);
        ::_exit(sigma.sigma[3] == 0.05 && sigma.tau_n_sigma == 0.9 ? 0 : 7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    fs::remove_all(dir);
}

// --help and --version end the reading: an error before them is still an
// error; what comes after them is not read.
TEST(HonestResults, AnErrorBeforeHelpIsStillAnError) {
    cli::Options opt;
    EXPECT_EQ(parse_error({"--eta10", "x", "--help"}, opt), "bbn: --eta10 expects a number from 0.5 to 20, got 'x'");
    EXPECT_EQ(parse_error({"--frobnicate", "--version"}, opt).rfind("bbn: unknown option '--frobnicate'", 0), 0u);
    EXPECT_EQ(parse_error({"--n-nu", "3", "--n-nu", "4", "-h"}, opt), "bbn: --n-nu given twice");
    EXPECT_EQ(parse_error({"--help", "--eta10", "x"}, opt), "");
    EXPECT_EQ(opt.action, cli::Action::help);
    EXPECT_EQ(parse_error({"--tau-n", "900", "--version", "--bad"}, opt), "");
    EXPECT_EQ(opt.action, cli::Action::version);
#ifdef BBN_CLI
    const ProgramRun r = run_bbn("honest_help", {"--eta10", "x", "--help"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    std::filesystem::remove_all(r.dir);
#endif
}

// -0 is 0: the same run and the same digits as 0.
TEST(HonestResults, MinusZeroIsZero) {
    std::string s;
    cli::put_number(s, -0.0);
    EXPECT_EQ(s, "0");
    cli::Options opt;
    ASSERT_EQ(parse_error({"--n-nu", "-0"}, opt), "");
    EXPECT_FALSE(std::signbit(opt.par.n_nu));
#ifdef BBN_CLI
    const ProgramRun m = run_bbn("honest_m0", {"--n-nu", "-0", "--format", "csv"});
    const ProgramRun p = run_bbn("honest_p0", {"--n-nu", "0", "--format", "csv"});
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(m.out, p.out);
    EXPECT_NE(m.out.find(",0,879.5,"), std::string::npos) << m.out;
    std::filesystem::remove_all(m.dir);
    std::filesystem::remove_all(p.dir);
#endif
}

}  // namespace
