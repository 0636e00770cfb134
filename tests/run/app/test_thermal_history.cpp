// The standard-model thermal history in the pipeline and the front ends: the
// instantaneous limit of the model against the reference history, what the
// QED terms and the decoupling change, the tables kept per setting, points
// that give the bits of a run alone, and the checks and outputs of bbn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"
#include "run/api/cmb_table.hpp"
#include "run/api/points.hpp"
#include "run/app/bbn_cli.hpp"
#include "run/pipeline/ratios.hpp"
#include "thermo/standard_history.hpp"

namespace {

using namespace bbn;

// The CMB-quoted point of the comparisons: Omega_b h^2 = 0.0224, tau_n = 878.4 s.
BbnParameters cmb_point(History h, Accuracy a = Accuracy::high) {
    BbnParameters p = default_parameters();
    p.baryon = 0.0224;
    p.tau_n = 878.4;
    p.accuracy = a;
    p.history = h;
    return p;
}

// One run of the pipeline with the model's parts switched as asked.
Ratios run_with(bool standard, bool qed, bool transfer) {
    io::NullConsole quiet;
    Session s(quiet);
    const BbnParameters par = cmb_point(History::reference);
    double eta10 = 0.0;
    RunParams p = run_params_of(par, eta10);
    if (standard) {
        p.g_options.history = history_standard_model;
        p.g_options.history_qed = qed;
        p.g_options.history_transfer = transfer;
    }
    Abund y{};
    run_pipeline(s, p, y, NetworkOutput{nullptr, nullptr, nullptr}, integration_of(par.accuracy));
    return ratios_of(y);
}

// Without the QED terms and the transfer the model is the instantaneous
// history of an ideal plasma, which the reference history integrates
// independently (the Friedmann equation in ln(1+z) on a plasma table): the
// abundances agree to what the model's start at 10 MeV (pairs not quite
// massless) and the rows at other moments allow. With them, the effects
// have the published signs and sizes: D/H up by about 0.5 %, Yp within 1e-4.
TEST(ThermalHistory, InstantaneousLimitMatchesTheReferenceAndTheFullModelShifts) {
    const Ratios ref = run_with(false, false, false);
    const Ratios inst = run_with(true, false, false);
    EXPECT_NEAR(inst.yp, ref.yp, 2e-5);
    EXPECT_NEAR(inst.d_h / ref.d_h, 1.0, 1e-3);
    EXPECT_NEAR(inst.he3_h / ref.he3_h, 1.0, 1e-3);
    EXPECT_NEAR(inst.li7_h / ref.li7_h, 1.0, 1e-3);
    const Ratios full = run_with(true, true, true);
    EXPECT_GT(full.d_h / ref.d_h, 1.003);
    EXPECT_LT(full.d_h / ref.d_h, 1.008);
    EXPECT_NEAR(full.yp, ref.yp, 1e-4);
    EXPECT_LT(full.li7_h, ref.li7_h);
}

// The results say N_eff, and the model's solution is made once per setting
// of the history: a grid over the baryon density and tau_n reuses it and the
// weak-rate integrals; another extra radiation makes both again.
TEST(ThermalHistory, TablesAreKeptPerSettingOfTheHistory) {
    io::NullConsole quiet;
    auto cache = std::make_shared<TableCache>(4);
    Session s(quiet, nullptr, cache);
    BbnParameters p = cmb_point(History::standard_model, Accuracy::reference);
    const BbnResults a = run_bbn(s, p);
    EXPECT_NEAR(a.n_eff, 3.044, 0.002);
    EXPECT_EQ(a.n_nu, 3.0);
    p.baryon = 0.03;
    p.tau_n = 880.0;
    run_bbn(s, p);
    EXPECT_EQ(cache->thermal_computed(), 1);
    EXPECT_EQ(cache->weak_computed(), 1);
    EXPECT_EQ(cache->plasma_computed(), 0);
    // Extra radiation: a solution of its own, the weak-rate integrals of the
    // history without it moved by the slopes, made once for every extra
    // radiation.
    p.delta_n_eff = 1.0;
    const BbnResults b = run_bbn(s, p);
    EXPECT_EQ(cache->thermal_computed(), 2);
    EXPECT_EQ(cache->weak_computed(), 1);
    EXPECT_EQ(cache->slopes_computed(), 1);
    EXPECT_GT(b.n_eff, a.n_eff + 1.0);
    EXPECT_GT(b.yp, a.yp + 0.01);  // more radiation, faster expansion, more helium
    p.delta_n_eff = -2.0;
    run_bbn(s, p);
    EXPECT_EQ(cache->thermal_computed(), 3);
    EXPECT_EQ(cache->weak_computed(), 1);
    EXPECT_EQ(cache->slopes_computed(), 1);
    // The reference history reports its N_nu as N_eff.
    const BbnResults r = run_bbn(s, cmb_point(History::reference, Accuracy::reference));
    EXPECT_EQ(r.n_eff, 3.0);
}

// The weak-rate integrals moved to the neutrino temperatures of extra
// radiation against those computed at them: the rates agree to a few 1e-5
// at every row (the slopes are secants on every eighth row), far below
// what the abundances resolve.
TEST(ThermalHistory, MovedWeakIntegralsMatchTheirOwn) {
    for (double dn : {-3.0, 7.0}) {
        io::NullConsole quiet;
        ErrorMonitor mon(quiet);
        TableCache cache(4);
        auto w = std::make_unique<Workspace>();
        BbnParameters par = cmb_point(History::standard_model);
        par.delta_n_eff = dn;
        double eta10 = 0.0;
        w->par = run_params_of(par, eta10);
        history_stage(cache, *w, mon);
        std::shared_ptr<const WeakIntegrals> keep;
        const WeakIntegrals& moved = weak_stage(cache, *w, nullptr, keep);
        auto own = std::make_unique<WeakIntegrals>();
        weak_integrals(w->gprotd, *own, nullptr);
        double worst = 0.0;
        for (int i = 1; i <= n_pen_rows; ++i) {
            worst = std::fmax(worst, std::fabs((moved.n0(i) + moved.n1(i)) / (own->n0(i) + own->n1(i)) - 1.0));
            worst = std::fmax(worst, std::fabs((moved.p0(i) + moved.p1(i)) / (own->p0(i) + own->p1(i)) - 1.0));
        }
        EXPECT_LT(worst, 5e-5) << dn;
        // The neutrino temperatures differ from those without extra
        // radiation by far more than that.
        EXPECT_GT(std::fabs(w->gprotd.hist_temp_nu(600) / w->base_gprotd.hist_temp_nu(600) - 1.0), 1e-4) << dn;
        EXPECT_EQ(moved.j0, own->j0);
    }
}

// A point of a list gives the bits of the same run alone in a new session,
// whatever else the list holds and on any number of threads.
TEST(ThermalHistory, PointsGiveTheBitsOfARunAlone) {
    std::vector<BbnParameters> points;
    for (double dn : {0.0, -1.5, 2.0, 0.0}) {
        BbnParameters p = cmb_point(History::standard_model, Accuracy::reference);
        p.delta_n_eff = dn;
        points.push_back(p);
    }
    for (unsigned threads : {1u, 3u}) {
        ThreadPool pool(threads);
        TableCache cache(2);
        std::vector<BbnResults> got(points.size());
        run_points(points, pool, cache, false, [&](std::size_t i, PointOutcome& o) { got[i] = o.results; });
        for (std::size_t i = 0; i < points.size(); ++i) {
            io::NullConsole quiet;
            Session alone(quiet);
            const BbnResults want = run_bbn(alone, points[i]);
            EXPECT_EQ(cli::csv_line(0, got[i], "ok"), cli::csv_line(0, want, "ok")) << i << " " << threads;
        }
    }
}

// What the parameters accept with the standard-model history.
TEST(ThermalHistory, ParameterChecks) {
    struct Case {
        History h;
        double n_nu, delta_n;
        const char* error_start;  // "" for good parameters
    };
    const Case cases[] = {
        {History::standard_model, 3.0, 0.0, ""},
        {History::standard_model, 3.0, -3.0, ""},
        {History::standard_model, 3.0, 7.0, ""},
        {History::standard_model, 3.0, 7.5, "delta_n_eff expects a number from -3 to 7"},
        {History::standard_model, 3.0, NAN, "delta_n_eff expects"},
        {History::standard_model, 3.2, 0.0, "n_nu cannot be set with the standard-model history"},
        {History::reference, 3.2, 0.0, ""},
        {History::reference, 3.0, 1.0, "delta_n_eff needs the standard-model history"},
        {static_cast<History>(7), 3.0, 0.0, "history expects reference or standard-model"},
    };
    for (const Case& c : cases) {
        BbnParameters p = default_parameters();
        p.history = c.h;
        p.n_nu = c.n_nu;
        p.delta_n_eff = c.delta_n;
        const std::string e = parameter_error(p);
        EXPECT_EQ(e.rfind(c.error_start, 0), 0u) << e;
        if (*c.error_start == '\0') EXPECT_EQ(e, "");
    }
}

// The CMB codes' DeltaN: the extra radiation found for N_eff = 3.044 + DeltaN
// gives that N_eff in the model, across the axis.
TEST(ThermalHistory, ExtraRadiationForTheCmbCodesDeltaN) {
    for (double dn : {-3.0, -0.5, 0.0, 1.0, 7.0}) {
        const double extra = delta_n_eff_for_n_eff(n_eff_standard + dn);
        ThermalModel m;
        m.delta_n = extra;
        ThermalSolution s{};
        solve_thermal_model(m, default_run_params().g_temp, s);
        EXPECT_NEAR(s.n_eff, 3.044 + dn, 1e-6) << dn;
        EXPECT_NEAR(extra, dn, 0.08) << dn;
    }
}

// bbn's options of the history: the combinations refused, the switch of the
// best physics, the columns of the results, and the comment lines of the
// CMB table.
TEST(ThermalHistory, CommandLine) {
    struct Refused {
        std::vector<const char*> args;
        const char* message_start;
    };
    const Refused refused[] = {
        {{"--history", "standard-model", "--n-nu", "3.2"}, "bbn: --n-nu cannot be combined with --history standard-model"},
        {{"--physics", "current", "--n-nu", "3"}, "bbn: --n-nu cannot be combined with --history standard-model"},
        {{"--delta-n-eff", "1"}, "bbn: --delta-n-eff needs --history standard-model"},
        {{"--history", "standard-model", "--delta-n-eff", "7.5"}, "bbn: --delta-n-eff expects a number from -3 to 7"},
        {{"--history", "standard-model", "--cmb-table", "t", "--delta-n-eff", "1"}, "bbn: --cmb-table takes DeltaN"},
        {{"--history", "sm"}, "bbn: --history expects reference or standard-model, got 'sm'"},
        {{"--physics", "best"}, "bbn: --physics expects reference or current, got 'best'"},
    };
    for (const Refused& r : refused) {
        std::vector<const char*> argv{"bbn"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        cli::Options opt;
        const std::string e = cli::parse(static_cast<int>(argv.size()), argv.data(), opt);
        EXPECT_EQ(e.rfind(r.message_start, 0), 0u) << e;
    }
    {
        const char* argv[] = {"bbn", "--physics", "current"};
        cli::Options opt;
        ASSERT_EQ(cli::parse(3, argv, opt), "");
        EXPECT_EQ(opt.par.history, History::standard_model);
        EXPECT_EQ(opt.par.accuracy, Accuracy::high);
        EXPECT_EQ(opt.par.tau_n, cli::current_tau_n);
        ASSERT_NE(opt.rates, nullptr);
        EXPECT_STREQ(opt.rates, "primat-2023");
    }
    {
        const char* argv[] = {"bbn", "--physics", "current", "--tau-n", "879.5", "--accuracy", "reference"};
        cli::Options opt;
        ASSERT_EQ(cli::parse(7, argv, opt), "");
        EXPECT_EQ(opt.par.tau_n, 879.5);
        EXPECT_EQ(opt.par.accuracy, Accuracy::reference);
    }
    {
        const char* argv[] = {"bbn", "--physics", "current", "--rates", "reference", "--history", "reference"};
        cli::Options opt;
        ASSERT_EQ(cli::parse(7, argv, opt), "");
        EXPECT_STREQ(opt.rates, "reference");
        EXPECT_EQ(opt.par.history, History::reference);
        EXPECT_EQ(opt.par.accuracy, Accuracy::high);
    }
    {
        const char* argv[] = {"bbn", "--physics", "reference"};
        cli::Options opt;
        ASSERT_EQ(cli::parse(3, argv, opt), "");
        EXPECT_EQ(opt.par.history, History::reference);
        EXPECT_EQ(opt.par.tau_n, 879.5);
    }
    BbnResults r{};
    r.n_nu = 3.0;
    r.n_eff = 3.0443310572991150;
    r.history = History::standard_model;
    // Every row names its history and gives N_eff (after the abundances).
    EXPECT_NE(cli::csv_header().find(",Li7_H,N_eff,"), std::string::npos) << cli::csv_header();
    EXPECT_NE(cli::csv_header().find(",history,"), std::string::npos) << cli::csv_header();
    EXPECT_NE(cli::csv_line(1, r, "ok").find(",3.044331057299115,"), std::string::npos);
    EXPECT_NE(cli::csv_line(1, r, "ok").find(",standard-model,ok,"), std::string::npos);
    EXPECT_NE(cli::json_line(1, r, "ok").find("\"N_eff\":3.044331057299115"), std::string::npos);
    EXPECT_NE(cli::json_line(1, r, "ok").find("\"history\":\"standard-model\""), std::string::npos);
    EXPECT_NE(cli::table_line(r, "ok", "", true).find("standard-model N_eff = 3.04433"), std::string::npos);
    // The reference history's table lines stay those of the programs.
    r.history = History::reference;
    EXPECT_EQ(cli::table_line(r, "ok", "", false), cli::table_line(r));
    EXPECT_NE(cli::csv_line(1, r, "ok").find(",reference,ok,"), std::string::npos);
}

// A point list takes the extra radiation per row with the standard-model
// history, and refuses N_nu with it.
TEST(ThermalHistory, PointListColumn) {
    BbnParameters base = default_parameters();
    base.history = History::standard_model;
    std::vector<BbnParameters> points;
    std::istringstream good("omega_b_h2,delta_N_eff\n0.0224,0.5\n0.0224,-2\n");
    ASSERT_EQ(read_points(good, "list", base, points), "");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].delta_n_eff, 0.5);
    EXPECT_EQ(points[1].delta_n_eff, -2.0);
    std::istringstream bad("N_nu\n3\n");
    EXPECT_NE(read_points(bad, "list", base, points).find("N_nu cannot be given with the standard-model history"),
              std::string::npos);
}

// The CMB table of the standard-model history says what its DeltaN means.
TEST(ThermalHistory, CmbTableSaysWhatItsDeltaNMeans) {
    CmbTableSpec spec;
    spec.ombh2 = {0.02, 0.024};
    spec.delta_n = {0.0, 1.0};
    spec.base = cmb_point(History::standard_model);
    ThreadPool pool(2);
    TableCache cache(4);
    std::vector<CmbRow> rows;
    ASSERT_FALSE(cmb_table(spec, pool, cache, rows).stopped);
    ASSERT_EQ(rows.size(), 4u);
    const std::string text = cmb_table_text(spec, rows, "test");
    EXPECT_NE(text.find("DeltaN = N_eff - 3.044"), std::string::npos) << text;
    EXPECT_NE(text.find("N_eff = 3.0443"), std::string::npos) << text;
    EXPECT_EQ(text.find("N_nu = 3 + DeltaN"), std::string::npos) << text;
    EXPECT_EQ(rows[2].delta_n, 1.0);
    // One unit of N_eff more: more helium, and more deuterium left.
    EXPECT_GT(rows[2].yp_bbn, rows[0].yp_bbn + 0.01);
    EXPECT_GT(rows[2].d_h, rows[0].d_h);
}

}  // namespace
