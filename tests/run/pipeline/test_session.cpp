// Sessions and workspaces as a library caller uses them: runs that do not
// disturb each other, in one thread or several, stops that reach the caller
// as exceptions, the state a session carries, and parallel points whose
// results do not depend on the thread count.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.hpp"
#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"
#include "run/app/bbn_cli.hpp"
#include "tests/run/app/program_runner.hpp"

namespace {

using namespace bbn;

// A point as eta_scan runs it: its conversion of eta10 and the reference
// accuracy (bbn's --accuracy reference --eta10-convention eta_scan).
BbnParameters at_eta10(double eta10, double n_nu = 3.0, double tau_n = 879.5) {
    BbnParameters par{BaryonQuote::eta10, eta10, n_nu, tau_n, Accuracy::reference};
    par.eta10_convention = Eta10Convention::eta_scan;
    return par;
}

// The doubles of a result as the csv writes them (shortest round trip: equal
// text is equal bits), without the processor time.
std::string digits(const BbnResults& r) { return cli::csv_line(0, r); }

bool same_bits(const BbnResults& a, const BbnResults& b) {
    return std::memcmp(&a.y, &b.y, sizeof a.y) == 0 && digits(a) == digits(b) && a.steps == b.steps &&
           a.give_ups == b.give_ups;
}

// The csv row of the bbn program for one point, run in a process of its own.
std::string fresh_process_row(const char* tag, double eta10) {
    std::ostringstream v;
    v.precision(17);
    v << eta10;
    const auto run = bbn::testing::run_program(BBN_CLI, tag, {"--eta10", v.str(), "--format", "csv", "--accuracy", "reference",
                                                                      "--eta10-convention", "eta_scan"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    std::filesystem::remove_all(run.dir);
    return row;
}

// A row with the run number 0, as digits() writes it.
std::string as_run0(std::string row) { return "0" + row.substr(row.find(',')); }

TEST(Session, InterleavedRunsInOneThreadGiveTheResultsOfFreshProcesses) {
    const std::string want3 = as_run0(fresh_process_row("sess_fresh3", 3.0));
    const std::string want6 = as_run0(fresh_process_row("sess_fresh6", 6.0));
    io::CaptureConsole ca;
    io::CaptureConsole cb;
    Session a(ca);
    Session b(cb);
    // Each session's first run starts from a fresh integrator, as a process
    // does; the runs alternate between the two sessions.
    const BbnResults a1 = run_bbn(a, at_eta10(3.0));
    const BbnResults b1 = run_bbn(b, at_eta10(6.0));
    EXPECT_EQ(digits(a1), want3);
    EXPECT_EQ(digits(b1), want6);
    // A third session interleaved with the others sees nothing of them.
    io::CaptureConsole cc;
    Session c(cc);
    EXPECT_TRUE(same_bits(run_bbn(c, at_eta10(6.0)), b1));
    EXPECT_EQ(ca.lines, cb.lines) << "each session prints its own rate-source lines once";
}

TEST(SessionParallel, ConcurrentRunsOnTwoThreadsGiveTheResultsOfFreshProcesses) {
    const std::string want3 = as_run0(fresh_process_row("sess_par3", 3.0));
    const std::string want6 = as_run0(fresh_process_row("sess_par6", 6.0));
    BbnResults r3{};
    BbnResults r6{};
    auto work = [](double eta10, BbnResults& out) {
        io::NullConsole quiet;
        Session s(quiet);
        out = run_bbn(s, at_eta10(eta10));
    };
    // Several rounds, so that the two runs overlap in different phases.
    for (int round = 0; round < 3; ++round) {
        std::thread t1(work, 3.0, std::ref(r3));
        std::thread t2(work, 6.0, std::ref(r6));
        t1.join();
        t2.join();
        EXPECT_EQ(digits(r3), want3) << "round " << round;
        EXPECT_EQ(digits(r6), want6) << "round " << round;
    }
}

TEST(Session, AStopReachesTheCallerAsAnExceptionWithItsText) {
    io::CaptureConsole console;
    Session s(console);
    // This point drifts by about -1.2e-10 in baryon number near t = 3e4 s,
    // just past the check of the reference integration.
    try {
        run_bbn(s, at_eta10(1.1275688933138843));
        FAIL() << "the run did not stop";
    } catch (const StopError& e) {
        EXPECT_EQ(e.text(), "Baryon");
        EXPECT_STREQ(e.what(), "STOP Baryon");
    }
    ASSERT_FALSE(console.lines.empty());
    EXPECT_EQ(console.lines.back().rfind(" Baryon number ", 0), 0u) << console.lines.back();
    // The caller goes on: a new session runs normally.
    io::NullConsole quiet;
    Session next(quiet);
    const BbnResults r = run_bbn(next, at_eta10(6.0));
    EXPECT_GT(r.yp, 0.24);
    EXPECT_EQ(r.give_ups, 0);
}

TEST(Session, TheCarriedIntegratorStateIsTheSessions) {
    io::NullConsole quiet;
    Session plain(quiet);
    const BbnResults fresh = run_bbn(plain, at_eta10(6.0));
    // Leftovers of an earlier run change the step sequence, hence the last
    // digits: the carried state matters, and it is the session's alone.
    Session crafted(quiet);
    crafted.workspace().gear.gearint.steps_at_order = 5;
    crafted.workspace().gear.gear.h_hist(1) = 1e-6;
    const BbnResults other = run_bbn(crafted, at_eta10(6.0));
    EXPECT_NE(other.steps, fresh.steps);
    EXPECT_FALSE(same_bits(other, fresh));
    // The sequence of eta_scan: the same session carries its state on.
    Session scan(quiet);
    BbnResults last{};
    for (double eta10 : {5.0, 6.0}) last = run_bbn(scan, at_eta10(eta10));
    Session again(quiet);
    BbnResults last2{};
    for (double eta10 : {5.0, 6.0}) last2 = run_bbn(again, at_eta10(eta10));
    EXPECT_TRUE(same_bits(last, last2));
}

// Points with one that stops, and points at another N_nu and tau_n.
std::vector<BbnParameters> mixed_points() {
    return {at_eta10(4.0), at_eta10(1.1275688933138843), at_eta10(6.0, 3.0, 870.0), at_eta10(6.0, 2.5),
            at_eta10(9.0), at_eta10(6.0)};
}

struct Collected {
    std::vector<std::size_t> order;
    std::vector<std::string> rows;
    std::vector<std::vector<std::string>> console;
};

Collected run_all(unsigned threads, bool evolution = false) {
    ThreadPool pool(threads);
    TableCache cache;
    Collected c;
    run_points(mixed_points(), pool, cache, evolution, [&](std::size_t i, PointOutcome& o) {
        c.order.push_back(i);
        std::string row = cli::csv_line(static_cast<int>(i) + 1, o.results, bbn::status_of(o));
        for (const EvolutionPoint& p : o.evolution) {
            std::string line;
            cli::evolution_line(line, 0, p);
            row += "\n" + line;
        }
        c.rows.push_back(row);
        c.console.push_back(o.console_lines);
    });
    return c;
}

TEST(SessionParallel, PointsGiveTheSameBytesForEveryThreadCount) {
    const Collected one = run_all(1, true);
    ASSERT_EQ(one.rows.size(), 6u);
    for (std::size_t i = 0; i < one.order.size(); ++i) EXPECT_EQ(one.order[i], i) << "emitted in input order";
    EXPECT_NE(one.rows[1].find(",STOP Baryon"), std::string::npos) << one.rows[1];
    EXPECT_NE(one.rows[0].find(",ok"), std::string::npos) << one.rows[0];
    for (unsigned threads : {2u, 7u}) {
        const Collected many = run_all(threads, true);
        EXPECT_EQ(many.order, one.order) << threads;
        EXPECT_EQ(many.rows, one.rows) << threads;
        EXPECT_EQ(many.console, one.console) << threads;
    }
}

TEST(SessionParallel, APointEqualsTheSameRunAloneInAFreshSession) {
    const std::vector<BbnParameters> points = mixed_points();
    ThreadPool pool(3);
    TableCache cache;
    std::vector<BbnResults> got(points.size());
    std::vector<bool> stopped(points.size());
    run_points(points, pool, cache, false, [&](std::size_t i, PointOutcome& o) {
        got[i] = o.results;
        stopped[i] = o.stopped;
    });
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (stopped[i]) continue;
        io::NullConsole quiet;
        Session alone(quiet);
        EXPECT_TRUE(same_bits(run_bbn(alone, points[i]), got[i])) << i;
    }
    EXPECT_TRUE(stopped[1]);
    // The history rows sit at fixed ln(1+z), where the photon temperature
    // comes from the entropy of the plasma alone: neither N_nu, nor the
    // baryon density, nor tau_n moves them, so one set of weak integrals
    // served every point. The plasma table depends on N_nu.
    EXPECT_EQ(cache.weak_computed(), 1);
    EXPECT_EQ(cache.plasma_computed(), 2);
}

TEST(SessionParallel, AFailingEmitStopsTheScanAndReachesTheCaller) {
    ThreadPool pool(4);
    TableCache cache;
    std::vector<BbnParameters> points(12, at_eta10(6.0));
    std::size_t emitted = 0;
    EXPECT_THROW(run_points(points, pool, cache, false,
                            [&](std::size_t i, PointOutcome&) {
                                emitted = emitted + 1;
                                if (i == 2) throw IoError("standard output", 28);
                            }),
                 IoError);
    EXPECT_EQ(emitted, 3u);
}

// Whole runs with the tables kept from earlier runs are byte-identical to
// runs that compute every table afresh: for a sequence that changes tau_n,
// then N_nu, then goes back to the first point.
TEST(Session, RunsWithKeptTablesEqualRunsThatComputeThemAll) {
    const BbnParameters seq[] = {at_eta10(6.0), at_eta10(6.0, 3.0, 885.0), at_eta10(5.0, 3.0, 870.0),
                                 at_eta10(6.0, 4.0, 885.0), at_eta10(6.0, 2.0), at_eta10(6.0)};
    auto kept = std::make_shared<TableCache>(2);
    io::NullConsole quiet;
    for (const BbnParameters& par : seq) {
        Session reuse(quiet, nullptr, kept);
        Session fresh(quiet, nullptr, std::make_shared<TableCache>());
        const BbnResults a = run_bbn(reuse, par);
        const BbnResults b = run_bbn(fresh, par);
        EXPECT_TRUE(same_bits(a, b)) << par.tau_n << " " << par.n_nu;
        const Workspace& wa = reuse.workspace();
        const Workspace& wb = fresh.workspace();
        EXPECT_EQ(std::memcmp(&wa.cwredtab, &wb.cwredtab, sizeof wa.cwredtab), 0);
        EXPECT_EQ(std::memcmp(&wa.gprotd, &wb.gprotd, sizeof wa.gprotd), 0);
        EXPECT_EQ(std::memcmp(&wa.cpenrate, &wb.cpenrate, sizeof wa.cpenrate), 0);
        EXPECT_EQ(std::memcmp(&wa.cpenltab, &wb.cpenltab, sizeof wa.cpenltab), 0);
        EXPECT_EQ(std::memcmp(&wa.wk_pen, &wb.wk_pen, sizeof wa.wk_pen), 0);
    }
    // One set of weak integrals served all six runs; three plasma tables
    // (N_nu 3, 4, 2), of which the cache of two keys computed N_nu = 3 twice.
    EXPECT_EQ(kept->weak_computed(), 1);
    EXPECT_EQ(kept->plasma_computed(), 4);
}

// A run on which the integrator gave up is marked, as a stop is, in every
// layout; a sound run is not.
TEST(Session, GiveUpsAndStopsAreMarkedInEveryLayout) {
    PointOutcome o{};
    o.results.eta10 = 6.0;
    EXPECT_EQ(bbn::status_of(o), "ok");
    EXPECT_EQ(cli::table_line(o.results, "ok"), cli::table_line(o.results));
    o.give_ups = 2;
    EXPECT_EQ(bbn::status_of(o), "gave_up");
    const std::string t = cli::table_line(o.results, bbn::status_of(o));
    EXPECT_EQ(t, cli::table_line(o.results) + "  gave_up");
    auto ends_with = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    // The status, then the rate set.
    EXPECT_TRUE(ends_with(cli::csv_line(1, o.results, "gave_up"), ",gave_up,reference"));
    o.stopped = true;
    o.stop_text = "in chi_FM";
    EXPECT_EQ(bbn::status_of(o), "STOP in chi_FM");
    // A text with a comma or a quote stays one csv field and one JSON string.
    const std::string c = cli::csv_line(1, o.results, "STOP a,\"b\"");
    EXPECT_TRUE(ends_with(c, ",\"STOP a,\"\"b\"\"\",reference")) << c;
    const std::string j = cli::json_line(1, o.results, "STOP a\"b\\");
    EXPECT_TRUE(ends_with(j, ",\"status\":\"STOP a\\\"b\\\\\",\"rates\":\"reference\"}")) << j;
}

}  // namespace
