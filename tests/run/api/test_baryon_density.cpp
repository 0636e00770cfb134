// What eta10 and Omega_b h^2 mean: a given eta10 is the baryon-to-photon
// ratio of the run, the Omega_b h^2 reported beside it is the CMB quote of
// the same run, and eta_scan's conversion stays on request.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "params/params.hpp"
#include "platform/io.hpp"
#include "run/api/bbn_api.hpp"
#include "run/pipeline/session.hpp"
#include "tests/run/app/program_runner.hpp"

namespace {

using namespace bbn;
using Args = std::vector<std::string>;

std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> v;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, ',');) v.push_back(f);
    return v;
}

// The csv rows of bbn as maps from the header's names to the fields.
struct Rows {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
    const std::string& at(std::size_t row, const std::string& name) const {
        for (std::size_t c = 0; c < names.size(); ++c)
            if (names[c] == name) return rows.at(row).at(c);
        ADD_FAILURE() << "no column " << name;
        return names.at(0);
    }
};

Rows rows_of(const std::string& out) {
    Rows r;
    const auto lines = lines_of(out);
    if (lines.empty()) return r;
    r.names = fields_of(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) r.rows.push_back(fields_of(lines[i]));
    return r;
}

bbn::testing::ProgramRun bbn_run(const char* tag, const Args& args, const std::vector<bbn::testing::ScratchFile>& f = {}) {
    return bbn::testing::run_program(BBN_CLI, tag, args, f);
}

// The baryon-to-photon ratio of a run as the network sees it: at the last
// row of the history (after the pairs have annihilated, T = T0 (1+z)) the
// baryon density over one atomic mass unit, n_b, against the photons of
// that temperature, n_gamma0 (1+z)^3.
double run_eta10(const Workspace& w) {
    const double zp1 = w.gprotd.hist_zplus1(n_rows);
    const double n_b = w.gprotd.hist_rho_b(n_rows) / phys::amu_g;
    const double n_gamma = phys::dphot0 * zp1 * zp1 * zp1;
    return 1e10 * n_b / n_gamma;
}

// A given eta10 is the ratio of the run, to rounding, from one end of the
// checked range to the other; eta_scan's conversion gives 1.00589 times it
// (its mean mass per baryon over one atomic mass unit).
TEST(BaryonDensity, AGivenEta10IsTheBaryonToPhotonRatioOfTheRun) {
    for (double x : {0.5, 1.0, 6.0, 6.131963, 13.7, 20.0}) {
        for (Eta10Convention c : {Eta10Convention::ratio, Eta10Convention::eta_scan}) {
            BbnParameters par{BaryonQuote::eta10, x, 3.0, 879.5, Accuracy::reference};
            par.eta10_convention = c;
            io::NullConsole quiet;
            Session s(quiet);
            const BbnResults r = run_bbn(s, par);
            EXPECT_EQ(r.eta10, x);
            const double ratio = run_eta10(s.workspace()) / x;
            if (c == Eta10Convention::ratio) EXPECT_NEAR(ratio, 1.0, 1e-12) << x;
            else EXPECT_NEAR(ratio, 1.00589, 1e-5) << x;
            // The CMB quote counts the true mean mass per baryon: 1.00606 u
            // for a helium mass fraction of 0.24591.
            EXPECT_NEAR(r.omega_b_h2_cmb / r.omega_b_h2_run, 1.00606, 1e-5) << x;
        }
    }
}

// The conversion against the published one: eta10 = 273.9 Omega_b h^2
// (Particle Data Group review of BBN, T0 = 2.7255 K and the mean mass of
// the primordial gas), within the 0.1 % the mean mass leaves.
TEST(BaryonDensity, TheCmbQuoteOfAnEta10IsThePublishedOne) {
    BbnParameters par{BaryonQuote::eta10, 6.0, 3.0, 879.5};
    const BaryonDensity b = baryon_density_of(par);
    EXPECT_NEAR(b.eta10 / b.omega_b_h2_cmb, 273.9, 0.3);
    // A CMB quote reports the ratio of its run, 1e10 n_b/n_gamma.
    par = BbnParameters{BaryonQuote::omega_b_h2_cmb, 0.0224, 3.0, 879.5};
    const BaryonDensity q = baryon_density_of(par);
    EXPECT_EQ(q.omega_b_h2_cmb, 0.0224);
    EXPECT_NEAR(q.eta10, 6.13234, 1e-5);
    EXPECT_NEAR(q.eta10 * eta_2_obh2_run() * 1e-10 / q.omega_b_h2_run, 1.0, 1e-15);
    // eta_scan's convention reports the eta10 that single_run prints.
    par.eta10_convention = Eta10Convention::eta_scan;
    EXPECT_NEAR(baryon_density_of(par).eta10, 6.1334, 1e-4);
    EXPECT_EQ(baryon_density_of(par).omega_b_h2_run, q.omega_b_h2_run);
}

// bbn --eta10 X and bbn --omega-b-h2 Y, Y the Omega_b h^2 the first reports,
// are the same run: over 50 points from 0.5 to 20 every abundance is the
// same double (the reported Y is the shortest decimal of the CMB quote the
// first run converted, so the second converts it to the same density).
TEST(BaryonDensity, AnEta10AndTheOmegaBH2ItReportsAreTheSameRun) {
    const auto scan = bbn_run("bd_scan", {"--scan-eta10", "0.5:20:50", "--format", "csv", "--quiet"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const Rows a = rows_of(scan.out);
    ASSERT_EQ(a.rows.size(), 50u);
    std::string list = "omega_b_h2\n";
    for (std::size_t i = 0; i < a.rows.size(); ++i) list += a.at(i, "omega_b_h2") + "\n";
    const auto back = bbn_run("bd_back", {"--points", "p.csv", "--format", "csv", "--quiet"}, {{"p.csv", list}});
    ASSERT_EQ(back.status, 0) << back.err;
    const Rows b = rows_of(back.out);
    ASSERT_EQ(b.rows.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) {
        for (const char* name : {"omega_b_h2", "omega_b_h2_run", "Yp", "yp_mass", "D_H", "He3_H", "Li7_H"})
            EXPECT_EQ(b.at(i, name), a.at(i, name)) << "point " << i + 1 << " " << name;
        // The eta10 the second run reports is the first's to rounding.
        const double e1 = std::strtod(a.at(i, "eta10").c_str(), nullptr);
        const double e2 = std::strtod(b.at(i, "eta10").c_str(), nullptr);
        EXPECT_NEAR(e2 / e1, 1.0, 1e-14) << i + 1;
        EXPECT_EQ(a.at(i, "accuracy"), "high");
    }
    std::filesystem::remove_all(scan.dir);
    std::filesystem::remove_all(back.dir);
}

// --quiet leaves out the lines that are not warnings (the sources of the
// rates), in every mode; a warning and a stop still reach standard error.
TEST(BaryonDensity, QuietLeavesOnlyWarningsOnStandardError) {
    const auto plain = bbn_run("bd_loud", {"--format", "csv", "--accuracy", "reference"});
    ASSERT_EQ(plain.status, 0);
    EXPECT_NE(plain.err.find("npg / dpg"), std::string::npos) << plain.err;
    const Args quiet_runs[] = {
        {"--quiet", "--format", "csv", "--accuracy", "reference"},
        {"--cmb-table", "t.dat", "--grid-ombh2", "0.02:0.024:4", "--grid-dn", "0:1.5:4", "--quiet"},
        {"--quiet", "--scan-eta10", "2:3:2", "--accuracy", "reference"},
    };
    for (const Args& args : quiet_runs) {
        const auto run = bbn_run("bd_quiet", args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "") << args[1];
        std::filesystem::remove_all(run.dir);
    }
    EXPECT_EQ(bbn_run("bd_quiet_same", {"--quiet", "--format", "csv", "--accuracy", "reference"}).out, plain.out);
    const auto stop = bbn_run("bd_quiet_stop", {"--quiet", "--eta10", "1.1342080112695854", "--accuracy", "reference"});
    EXPECT_EQ(stop.status, 1);
    const auto err = lines_of(stop.err);
    ASSERT_EQ(err.size(), 2u) << stop.err;
    EXPECT_EQ(err[0].rfind(" Baryon number ", 0), 0u) << stop.err;
    EXPECT_EQ(err[1], "STOP Baryon");
    for (const auto* r : {&plain, &stop}) std::filesystem::remove_all(r->dir);
}

TEST(BaryonDensity, BadConventionsAndQuietValuesAreRefused) {
    const struct {
        Args args;
        const char* names;
    } cases[] = {
        {{"--eta10-convention", "eta"}, "bbn: --eta10-convention expects ratio or eta_scan, got 'eta'"},
        {{"--eta10-convention"}, "bbn: --eta10-convention needs a value: ratio or eta_scan"},
        {{"--eta10-convention", "ratio", "--eta10-convention", "ratio"}, "bbn: --eta10-convention given twice"},
        {{"--quiet=1"}, "bbn: --quiet takes no value, got '1'"},
        {{"--quiet", "--quiet"}, "bbn: --quiet given twice"},
    };
    for (const auto& c : cases) {
        const auto run = bbn_run("bd_bad", c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string(c.names) + "\n");
        std::filesystem::remove_all(run.dir);
    }
    BbnParameters par = default_parameters();
    par.eta10_convention = static_cast<Eta10Convention>(7);
    EXPECT_EQ(parameter_error(par), "eta10_convention expects ratio or eta_scan");
}

}  // namespace
