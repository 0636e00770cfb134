// The network run on the records of the whole pipeline at the default
// parameters. Every test builds its own records, integrator state and
// console; the evolution files go to a scratch folder of its own.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gear/gearstep.hpp"
#include "network/background.hpp"
#include "run/pipeline/bb_nucleo_gear.hpp"
#include "network/network_system.hpp"
#include "network/nucl_rates.hpp"
#include "network/nuclides.hpp"
#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/errors.hpp"
#include "platform/fortran_format.hpp"
#include "platform/io.hpp"
#include "run/pipeline/session.hpp"
#include "thermo/cosmic_history.hpp"
#include "thermo/set_thermo.hpp"
#include "weak/pen_rad.hpp"
#include "tests/support/reference_weak.hpp"

namespace {

using namespace bbn;
using Lines = std::vector<std::string>;

const Lines source_lines = {
    "  npg / dpg / ddp / ddn / tpg / tdn / tag / hnp / hdp / hag / lpa / bnp =",
    " Rk-01/Rk-02/Rk-03/Rk-03/Rk-04/Rk-05/Rk-05/Rk-05/Rk-05/Rk-02/Rk-05/Rk-05",
    "",
};

// A folder of the test's own under the system's temporary folder, removed
// with everything in it at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string dir = (std::filesystem::temp_directory_path() / "bbn_network_XXXXXX").string();
        if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
        path_ = dir;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

Lines read_lines(const std::string& name) {
    std::ifstream in(name);
    Lines lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The records the stages before the network run leave, at the default
// parameters; setup_lines is what they wrote on the console.
struct Records {
    RunParams p;
    Cwredtab cwredtab;
    Cbbnwk cbbnwk;
    Gprotd gprotd;
    Cpenrate cpenrate;
    Cpenltab cpenltab;
    WkPen wk_pen;
    Wknpra wknpra;
    RateLogs logs;
    Abund y0;  // the equilibrium start
    Lines setup_lines;
};

std::unique_ptr<Records> prepare_run() {
    auto r = std::make_unique<Records>();
    r->p = default_run_params();
    io::CaptureConsole console;
    ErrorMonitor mon(console);
    set_thermo(r->p.g_neutrinos, r->cwredtab, r->cbbnwk);
    cosmic_history(r->p, r->cwredtab, r->gprotd, mon);
    reference::pen_rad(r->gprotd, r->p.g_param, r->cpenrate, r->cpenltab, r->wk_pen, r->wknpra);
    take_rate_logs(r->logs);
    set_bbn_y(r->y0, r->gprotd);
    r->setup_lines = console.lines;
    return r;
}

// What one network run owns: console, monitor, rate record, integrator
// records (as in a fresh process) and the system on the records.
struct NetworkRun {
    NetworkRun(const Records& r, bool sources_already_printed)
        : mon(console), sources_printed(sources_already_printed),
          sys(r.gprotd, r.cpenltab, r.logs, r.p.g_control, gnurate, console, mon, sources_printed) {}
    io::CaptureConsole console;
    ErrorMonitor mon;
    Gnurate gnurate{};
    bool sources_printed;
    GearState<n_nuc> gear{};
    NewtonWork<n_nuc> newton{};
    NetworkSystem sys;
};

// The accepted steps of a run: time reached, abundances and T9 of the
// attempt that was accepted.
struct Trace {
    std::vector<double> times;
    std::vector<Abund> ys;
    std::vector<double> t9s;
};

// The calling sequence the driver promises, step by step: rates at the end
// of every attempt, the Gear step, and on acceptance (a give-up counts as
// one) the time advanced. Stops after max_steps accepted steps or at the
// last time of the history.
Trace reference_run(const Records& r, Abund y, int max_steps = 1 << 30) {
    auto run = std::make_unique<NetworkRun>(r, true);
    Trace trace;
    const double t_end = r.gprotd.hist_time(n_rows);
    double time = r.gprotd.hist_time(1), a_time = 1e-6, d_time = 1e-6;
    std::int32_t status = step_accepted;
    init_gear(run->gear, y, a_time);
    do {
        run->sys.prepare(time + a_time);
        gearstep(GearContext{run->gear, run->newton, run->sys, run->console}, y, a_time, d_time, time, t_end, status);
        if (status == step_rejected) continue;
        time = time + d_time;
        trace.times.push_back(time);
        trace.ys.push_back(y);
        trace.t9s.push_back(run->sys.t9());
    } while ((status == step_rejected || time < t_end) && static_cast<int>(trace.times.size()) < max_steps);
    return trace;
}

// Collects what the observer is shown.
struct Observed {
    std::vector<double> times;
    std::vector<Abund> ys;
    static void on_step(void* ctx, double time, const Abund& y) {
        Observed& o = *static_cast<Observed*>(ctx);
        o.times.push_back(time);
        o.ys.push_back(y);
    }
};

bool same(const Abund& a, const Abund& b) {
    for (int k = 1; k <= n_nuc; ++k)
        if (!(a(k) == b(k))) return false;
    return true;
}

// With logging off, or without both files, the run writes no evolution
// line; its console carries the source lines only when they have not been
// printed yet. The abundances are those of the step-by-step sequence, bit
// for bit, and conserve baryon number.
// " Baryon number " with the residual, then time and T9 in 1p,e10.2 fields
// (" -1.21E-10": a blank, a sign or blank, d.ddE, sign, two digits).
bool matches_baryon_line(const std::string& line, const std::string& residual) {
    const std::string head = " Baryon number " + residual;
    if (line.size() != head.size() + 20 || line.compare(0, head.size(), head) != 0) return false;
    for (std::size_t f = head.size(); f < line.size(); f += 10) {
        const std::string x = line.substr(f, 10);
        auto digit = [&x](std::size_t i) { return x[i] >= '0' && x[i] <= '9'; };
        if (x[0] != ' ' || (x[1] != ' ' && x[1] != '-') || !digit(2) || x[3] != '.' || !digit(4) || !digit(5) ||
            x[6] != 'E' || (x[7] != '-' && x[7] != '+') || !digit(8) || !digit(9))
            return false;
    }
    return true;
}

TEST(NetworkDriver, WithoutLoggingNothingIsWritten) {
    const auto records = prepare_run();
    ASSERT_EQ(records->setup_lines, Lines{});
    const Trace ref = reference_run(*records, records->y0);
    ASSERT_GE(ref.times.size(), 10u);

    struct Case {
        std::int32_t write_mfrac;
        bool file00, file01;
        bool sources_already_printed;
    };
    const Case cases[] = {
        {0, true, true, true},
        {1, true, false, true},
        {1, false, true, true},
        {1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "write_mfrac " << c.write_mfrac << " files " << c.file00 << c.file01
                                          << " sources printed " << c.sources_already_printed);
        ScratchDir dir;
        io::TextFile f00, f01;
        f00.connect(dir.file("mfrac00.dat"));
        f01.connect(dir.file("mfrac01.dat"));
        GControl control = records->p.g_control;
        control.write_mfrac = c.write_mfrac;
        auto run = std::make_unique<NetworkRun>(*records, c.sources_already_printed);
        Observed seen;
        const NetworkObserver observer{&Observed::on_step, &seen};
        const NetworkOutput out{c.file00 ? &f00 : nullptr, c.file01 ? &f01 : nullptr, &observer};
        Abund y = records->y0;
        const NetworkRunStats stats = bb_nucleo_gear(y, run->sys, run->gear, run->newton, control, out);
        f00.close();
        f01.close();

        EXPECT_EQ(std::filesystem::file_size(dir.file("mfrac00.dat")), 0u);
        EXPECT_EQ(std::filesystem::file_size(dir.file("mfrac01.dat")), 0u);
        EXPECT_EQ(run->console.lines, c.sources_already_printed ? Lines{} : source_lines);
        EXPECT_TRUE(run->sources_printed);
        EXPECT_EQ(stats.steps, static_cast<std::int32_t>(ref.times.size()));
        EXPECT_EQ(stats.give_ups, 0);
        EXPECT_TRUE(same(y, ref.ys.back()));
        EXPECT_EQ(seen.times, ref.times);
        EXPECT_EQ(seen.times.back(), records->gprotd.hist_time(n_rows));
        double residual = 1.0;
        bconserv(y, residual);
        EXPECT_LE(std::fabs(residual), 1e-10);
    }
}

// The evolution line of accepted step m: time and plasma conditions from
// the history, then the mass fractions of n, p, D (D11.4) and of T, 3He,
// 4He, 7Li, 7Be (D12.4).
void expected_log_lines(const Records& r, double time, const Abund& y, std::string& l00, std::string& l01) {
    io::CaptureConsole quiet;
    Background bg(r.gprotd, quiet);
    double temp = 0.0, rho_b = 0.0, tnu = 0.0, zred = 0.0;
    bg.rhotnuz(temp, rho_b, tnu, zred, time);
    l00.clear();
    l01.clear();
    fmt::put_d(l00, time, 11, 4);
    fmt::put_d(l00, temp, 11, 4);
    fmt::put_d(l00, tnu, 11, 4);
    fmt::put_d(l00, zred, 11, 4);
    for (int k = 1; k <= 3; ++k) fmt::put_d(l00, g_ia_isot[k] * y(k), 11, 4);
    for (int k = 4; k <= n_nuc; ++k) fmt::put_d(l01, g_ia_isot[k] * y(k), 12, 4);
}

TEST(NetworkDriver, LogsEveryTenthAcceptedStep) {
    const auto records = prepare_run();
    ASSERT_EQ(records->setup_lines, Lines{});
    const Trace ref = reference_run(*records, records->y0);
    const int accepted = static_cast<int>(ref.times.size());
    ASSERT_GE(accepted, 10);

    ScratchDir dir;
    io::TextFile f00, f01;
    f00.connect(dir.file("mfrac00.dat"));
    f01.connect(dir.file("mfrac01.dat"));
    GControl control = records->p.g_control;
    control.write_mfrac = 1;
    auto run = std::make_unique<NetworkRun>(*records, true);
    Observed seen;
    const NetworkObserver observer{&Observed::on_step, &seen};
    Abund y = records->y0;
    const NetworkRunStats stats =
        bb_nucleo_gear(y, run->sys, run->gear, run->newton, control, NetworkOutput{&f00, &f01, &observer});
    f00.close();
    f01.close();

    EXPECT_EQ(stats.steps, accepted);
    EXPECT_EQ(stats.give_ups, 0);
    EXPECT_EQ(run->console.lines, Lines{});
    EXPECT_TRUE(same(y, ref.ys.back()));  // logging does not change the run
    ASSERT_EQ(seen.times.size(), ref.times.size());
    for (std::size_t i = 0; i < ref.times.size(); ++i) {
        EXPECT_EQ(seen.times[i], ref.times[i]) << i;
        EXPECT_TRUE(same(seen.ys[i], ref.ys[i])) << i;
    }

    const Lines got00 = read_lines(dir.file("mfrac00.dat"));
    const Lines got01 = read_lines(dir.file("mfrac01.dat"));
    ASSERT_EQ(static_cast<int>(got00.size()), accepted / 10);
    ASSERT_EQ(static_cast<int>(got01.size()), accepted / 10);
    for (int m = 1; m <= accepted / 10; ++m) {
        std::string l00, l01;
        expected_log_lines(*records, ref.times[10 * m - 1], ref.ys[10 * m - 1], l00, l01);
        EXPECT_EQ(got00[m - 1].size(), 7u * 11u) << m;
        EXPECT_EQ(got01[m - 1].size(), 5u * 12u) << m;
        EXPECT_EQ(got00[m - 1], l00) << "line " << m;
        EXPECT_EQ(got01[m - 1], l01) << "line " << m;
    }
}

// One part in 1e9 of baryon number too many or too few is caught after the
// first accepted step: the line with the residual, the time and T9 on the
// console, then the stop "Baryon"; the observer never sees the step.
TEST(NetworkDriver, BaryonDriftStops) {
    const auto records = prepare_run();
    ASSERT_EQ(records->setup_lines, Lines{});
    struct Case {
        int nuclide;
        double change;
        const char* residual;  // as printed
    };
    const Case cases[] = {
        {2, 1e-9, " -1.00E-09"},   // a proton too many
        {1, -1e-9, "  1.00E-09"},  // a neutron too few
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "nuclide " << c.nuclide << " change " << c.change);
        Abund y0 = records->y0;
        y0(c.nuclide) = y0(c.nuclide) + c.change;
        const Trace first = reference_run(*records, y0, 1);
        ASSERT_EQ(first.times.size(), 1u);
        double deltab = 0.0;
        bconserv(first.ys[0], deltab);
        std::string expected = " Baryon number ";
        fmt::put_e(expected, deltab, 10, 2);
        fmt::put_e(expected, first.times[0], 10, 2);
        fmt::put_e(expected, first.t9s[0], 10, 2);

        auto run = std::make_unique<NetworkRun>(*records, true);
        Observed seen;
        const NetworkObserver observer{&Observed::on_step, &seen};
        Abund y = y0;
        bool stopped = false;
        try {
            bb_nucleo_gear(y, run->sys, run->gear, run->newton, records->p.g_control,
                           NetworkOutput{nullptr, nullptr, &observer});
        } catch (const StopError& e) {
            stopped = true;
            EXPECT_EQ(e.text(), "Baryon");
            EXPECT_EQ(std::string(e.what()), "STOP Baryon");
            EXPECT_EQ(e.lines(), Lines{});
        }
        EXPECT_TRUE(stopped);
        ASSERT_EQ(run->console.lines.size(), 1u);
        EXPECT_TRUE(matches_baryon_line(run->console.lines[0], c.residual)) << run->console.lines[0];
        EXPECT_EQ(run->console.lines[0], expected);
        EXPECT_TRUE(same(y, first.ys[0]));
        EXPECT_EQ(seen.times, std::vector<double>{});
    }
}

// A drift below the tolerance of 1e-10 is carried to the end of the run.
TEST(NetworkDriver, DriftBelowTheToleranceRunsToTheEnd) {
    const auto records = prepare_run();
    Abund y = records->y0;
    y(2) = y(2) + 5e-11;
    auto run = std::make_unique<NetworkRun>(*records, true);
    const NetworkRunStats stats =
        bb_nucleo_gear(y, run->sys, run->gear, run->newton, records->p.g_control, NetworkOutput{nullptr, nullptr, nullptr});
    EXPECT_GT(stats.steps, 10);
    EXPECT_EQ(run->console.lines, Lines{});
    double residual = 0.0;
    bconserv(y, residual);
    EXPECT_LT(residual, -4e-11);
    EXPECT_GT(residual, -6e-11);
}

// The records built here are those of the pipeline, and the driver on them
// gives the pipeline's abundances and step counts bit for bit.
TEST(NetworkDriver, SameRunAsThePipeline) {
    const auto records = prepare_run();
    auto run = std::make_unique<NetworkRun>(*records, false);
    Abund y = records->y0;
    const NetworkRunStats stats =
        bb_nucleo_gear(y, run->sys, run->gear, run->newton, records->p.g_control, NetworkOutput{nullptr, nullptr, nullptr});

    io::CaptureConsole console;
    Session s(console);
    Abund y_pipe;
    run_pipeline(s, default_run_params(), y_pipe);
    EXPECT_TRUE(same(y, y_pipe));
    EXPECT_EQ(s.workspace().stats.steps, stats.steps);
    EXPECT_EQ(s.workspace().stats.give_ups, stats.give_ups);
    EXPECT_EQ(console.lines, run->console.lines);
    for (int i = 1; i <= n_rows; ++i) {
        ASSERT_EQ(s.workspace().gprotd.hist_time(i), records->gprotd.hist_time(i)) << i;
        ASSERT_EQ(s.workspace().gprotd.hist_rho_b(i), records->gprotd.hist_rho_b(i)) << i;
    }
    for (int j = 1; j <= n_pen_rows; ++j) {
        ASSERT_EQ(s.workspace().cpenltab.pen_ln_np(j), records->cpenltab.pen_ln_np(j)) << j;
        ASSERT_EQ(s.workspace().cpenltab.pen_ln_pn(j), records->cpenltab.pen_ln_pn(j)) << j;
    }
}

}  // namespace
