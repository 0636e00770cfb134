// The accuracy setting and the rate factors: the reference stays the
// reference to the last bit, the high setting integrates more closely and
// runs where the reference stops, and a factor on a forward rate reaches its
// reverse through detailed balance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "network/nucl_rates.hpp"
#include "network/rate_codes.hpp"
#include "platform/errors.hpp"
#include "platform/io.hpp"
#include "params/params.hpp"
#include "run/api/bbn_api.hpp"
#include "run/app/run_sequence.hpp"
#include "run/pipeline/session.hpp"

namespace {

using namespace bbn;

// A point of eta_scan's kind: its conversion of eta10 and the reference
// accuracy, which the tests below compare with (the library's defaults are
// the run's own eta10 and accuracy high).
BbnParameters at_eta10(double eta10) {
    BbnParameters par{BaryonQuote::eta10, eta10, 3.0, 879.5, Accuracy::reference};
    par.eta10_convention = Eta10Convention::eta_scan;
    return par;
}

BbnResults run_fresh(const BbnParameters& par) {
    io::NullConsole quiet;
    Session s(quiet);
    return run_bbn(s, par);
}

bool same_bits(const BbnResults& a, const BbnResults& b) {
    return std::memcmp(&a.y, &b.y, sizeof a.y) == 0 && a.steps == b.steps;
}

TEST(Accuracy, NamesAndTolerances) {
    Accuracy a = Accuracy::high;
    ASSERT_TRUE(accuracy_of("reference", a));
    EXPECT_EQ(a, Accuracy::reference);
    ASSERT_TRUE(accuracy_of("high", a));
    EXPECT_EQ(a, Accuracy::high);
    EXPECT_FALSE(accuracy_of("High", a));
    EXPECT_FALSE(accuracy_of("", a));
    EXPECT_STREQ(accuracy_name(Accuracy::reference), "reference");
    EXPECT_STREQ(accuracy_name(Accuracy::high), "high");
    EXPECT_EQ(gear_eps_of(Accuracy::reference), 1e-7);
    EXPECT_LT(gear_eps_of(Accuracy::high), 1e-9);
    const IntegrationSettings ref = integration_of(Accuracy::reference);
    EXPECT_EQ(ref.step.eps, 1e-7);
    EXPECT_EQ(ref.baryon_tolerance, 1e-10);
    EXPECT_EQ(ref.step.weight_floor, 1e-8);
    EXPECT_EQ(gear_floor_of(Accuracy::reference), 1e-8);
    const IntegrationSettings high = integration_of(Accuracy::high);
    EXPECT_EQ(high.step.eps, gear_eps_of(Accuracy::high));
    EXPECT_EQ(high.step.weight_floor, gear_floor_of(Accuracy::high));
    EXPECT_GT(high.step.weight_floor, 1e-8);
    EXPECT_EQ(high.baryon_tolerance, 1e-8);
}

// The high setting has converged: dividing its tolerance by 10 (same
// error-weight floor) changes Yp by at most 1e-5 and each ratio by at most
// 1e-5 of itself. The points include three where tolerance 1e-12 with the
// reference floor changed 7Li/H by 1.3e-5 and 1.6e-5 and D/H by 4.5e-5,
// and the corners of the checked box at the top of eta10 (deuterium near
// the floor) and at its bottom.
TEST(Accuracy, HighChangesByLessThan1e5WhenTheToleranceIsDividedBy10) {
    const BbnParameters points[] = {
        {BaryonQuote::eta10, 6.0923, 3.0, 879.5},
        {BaryonQuote::eta10, 2.3842968027822762, 6.7052906597399637, 914.14598765409323},
        {BaryonQuote::eta10, 0.6, 10.0, 800.0},
        {BaryonQuote::eta10, 18.221463474823278, 8.4337660600535074, 983.07773890032922},
        {BaryonQuote::eta10, 20.0, 0.0, 1000.0},
    };
    for (BbnParameters par : points) {
        par.accuracy = Accuracy::high;
        const BbnResults high = run_fresh(par);
        EXPECT_EQ(high.give_ups, 0);
        double eta10 = 0.0;
        const RunParams p = run_params_of(par, eta10);
        IntegrationSettings tighter = IntegrationSettings::high();
        tighter.step.eps = tighter.step.eps / 10.0;
        io::NullConsole quiet;
        Session s(quiet);
        Abund y{};
        run_pipeline(s, p, y, {}, tighter);
        const Ratios tight = ratios_of(y);
        EXPECT_LT(std::fabs(high.yp - tight.yp), 1e-5) << par.baryon;
        EXPECT_LT(std::fabs(high.d_h / tight.d_h - 1.0), 1e-5) << par.baryon;
        EXPECT_LT(std::fabs(high.he3_h / tight.he3_h - 1.0), 1e-5) << par.baryon;
        EXPECT_LT(std::fabs(high.li7_h / tight.li7_h - 1.0), 1e-5) << par.baryon;
    }
}

// The corrector of the backward differentiation formulas, the corrector's
// own tolerance and the restart where the nuclear rates start are the high
// setting's alone: off in the defaults, and off exactly as the reference
// (the same bits). At high they take under 0.6 times the steps of the
// earlier setting (the reference formula at 1e-13 with the same floor),
// with results within the 1e-5 the setting holds.
TEST(Accuracy, TheIntegrationOfHighIsItsAlone) {
    double eta10 = 0.0;
    const RunParams defaults = run_params_of(at_eta10(6.0923), eta10);
    const IntegrationSettings reference = IntegrationSettings::reference();
    EXPECT_FALSE(reference.step.bdf_corrector);
    EXPECT_FALSE(reference.step.bdf_error);
    EXPECT_FALSE(reference.restart);
    EXPECT_EQ(reference.step.corrector_eps, 0.0);
    EXPECT_FALSE(GearSettings{}.bdf_corrector);
    EXPECT_FALSE(GearSettings{}.accept_if_converged);
    EXPECT_EQ(GearSettings{}.corrector_eps, 0.0);
    EXPECT_FALSE(GearSettings{}.bdf_error);
    const IntegrationSettings high = IntegrationSettings::high();
    EXPECT_TRUE(high.step.bdf_corrector);
    EXPECT_TRUE(high.restart);
    EXPECT_TRUE(high.step.bdf_error);
    EXPECT_EQ(high.step.eps, 1e-13);
    EXPECT_EQ(high.step.corrector_eps, 1e-13);
    EXPECT_FALSE(high.step.accept_if_converged);

    auto run = [&defaults](const IntegrationSettings& integration, int& steps) {
        io::NullConsole quiet;
        Session s(quiet);
        Abund y{};
        run_pipeline(s, defaults, y, {}, integration);
        steps = s.workspace().stats.steps;
        return y;
    };
    // The reference spelled out field by field gives the bits of the
    // default argument.
    IntegrationSettings off = high;
    off.step.eps = 1e-7;
    off.step.weight_floor = 1e-8;
    off.step.bdf_corrector = false;
    off.step.bdf_error = false;
    off.restart = false;
    off.step.corrector_eps = 0.0;
    off.baryon_tolerance = 1e-10;
    int n_default = 0, n_off = 0;
    Abund y_default{};
    {
        io::NullConsole quiet;
        Session s(quiet);
        run_pipeline(s, defaults, y_default);
        n_default = s.workspace().stats.steps;
    }
    const Abund y_off = run(off, n_off);
    EXPECT_EQ(std::memcmp(&y_default, &y_off, sizeof y_off), 0);
    EXPECT_EQ(n_default, n_off);

    IntegrationSettings earlier = high;
    earlier.step.eps = 1e-13;
    earlier.step.bdf_corrector = false;
    earlier.step.bdf_error = false;
    earlier.restart = false;
    earlier.step.corrector_eps = 0.0;
    int n_high = 0, n_earlier = 0;
    const Ratios a = ratios_of(run(high, n_high));
    const Ratios b = ratios_of(run(earlier, n_earlier));
    EXPECT_LT(n_high, 0.6 * n_earlier) << n_high << " " << n_earlier;
    EXPECT_LT(std::fabs(a.yp - b.yp), 1e-5);
    EXPECT_LT(std::fabs(a.d_h / b.d_h - 1.0), 1e-5);
    EXPECT_LT(std::fabs(a.he3_h / b.he3_h - 1.0), 1e-5);
    EXPECT_LT(std::fabs(a.li7_h / b.li7_h - 1.0), 1e-5);
}

// Where the nuclear rates start, a run with n(p,g)d a thousand times its
// rate used to shrink its step below the resolution of the time at high and
// stop; with the restart there it runs, at the point of the box where that
// happened and at the corners of eta10.
TEST(Accuracy, HighRunsWhereTheNuclearRatesStartEvenWithAFastDeuteriumBurn) {
    for (double e : {0.5, 10.67938, 20.0}) {
        BbnParameters par = at_eta10(e);
        par.n_nu = 0.0;
        par.accuracy = Accuracy::high;
        par.rate_factor[2] = 1000.0;
        const BbnResults r = run_fresh(par);
        EXPECT_EQ(r.give_ups, 0) << e;
        EXPECT_GT(r.yp, 0.0) << e;
    }
}

// The library's default accuracy is high; the reference, asked for, is the
// programs' network run to the last bit, and factors of exactly 1 change no
// bit.
TEST(Accuracy, HighIsTheDefaultAndExplicitReferenceAndUnitFactorsChangeNoBit) {
    EXPECT_EQ(BbnParameters{}.accuracy, Accuracy::high);
    EXPECT_EQ(default_parameters().accuracy, Accuracy::high);
    BbnParameters par = at_eta10(6.0);
    double eta10 = 0.0;
    RunParams programs = default_run_params();
    programs.g_cosmo.omega_b_h2 = 6.0 * (eta_2_obh2() * 1e-10);  // as eta_scan sets it
    io::NullConsole quiet;
    Session s(quiet);
    Abund y{};
    run_pipeline(s, programs, y);
    const BbnResults plain = run_fresh(par);
    EXPECT_EQ(std::memcmp(&plain.y, &y, sizeof y), 0);
    EXPECT_EQ(run_params_of(par, eta10).g_cosmo.omega_b_h2, programs.g_cosmo.omega_b_h2);
    for (int r = 2; r <= 13; ++r) par.rate_factor[r] = 1.0;
    EXPECT_TRUE(same_bits(run_fresh(par), plain));
}

TEST(Accuracy, HighIntegratesMoreCloselyAndRunsWhereTheReferenceStops) {
    const BbnResults ref = run_fresh(at_eta10(6.0));
    BbnParameters par = at_eta10(6.0);
    par.accuracy = Accuracy::high;
    const BbnResults high = run_fresh(par);
    EXPECT_GT(high.steps, 2 * ref.steps);
    EXPECT_EQ(high.give_ups, 0);
    // The reference's integration error is a few times 1e-4 in Yp.
    EXPECT_NE(high.yp, ref.yp);
    EXPECT_LT(std::fabs(high.yp - ref.yp), 1e-3);
    EXPECT_LT(std::fabs(high.d_h / ref.d_h - 1.0), 3e-3);

    // The point whose baryon number drifts just past the reference check.
    BbnParameters hard = at_eta10(1.1275688933138843);
    EXPECT_THROW(run_fresh(hard), StopError);
    hard.accuracy = Accuracy::high;
    const BbnResults r = run_fresh(hard);
    EXPECT_EQ(r.give_ups, 0);
    EXPECT_GT(r.yp, 0.22);
    EXPECT_LT(r.yp, 0.24);
}

// A step that has shrunk below the resolution of the time can no longer
// move it; the run stops with its own text and line instead of looping
// for ever. Such a step comes from an n(p,g)d rate a thousand times the
// tabulated one, at tolerance 1e-12 with the reference's error-weight
// floor (the high setting runs through this point).
TEST(Accuracy, ARunWhoseStepCannotMoveTheTimeStops) {
    BbnParameters par = at_eta10(3.9396984924623117);
    par.n_nu = 0.0;
    par.rate_factor[2] = 1000.0;
    double eta10 = 0.0;
    const RunParams p = run_params_of(par, eta10);
    IntegrationSettings integration = IntegrationSettings::reference();
    integration.step.eps = 1e-12;
    integration.baryon_tolerance = 1e-8;
    io::CaptureConsole lines;
    Session s(lines);
    Abund y{};
    try {
        run_pipeline(s, p, y, {}, integration);
        FAIL() << "the run ended";
    } catch (const StopError& e) {
        EXPECT_EQ(e.text(), "Time step");
    }
    ASSERT_FALSE(lines.lines.empty());
    EXPECT_EQ(lines.lines.back().rfind(" Time step ", 0), 0u) << lines.lines.back();
}

TEST(RateFactors, CodesNameTheSlots) {
    const char* const codes[] = {"npg", "dpg", "ddn", "ddp", "tdn", "tag", "hnp", "hdp", "hag", "lpa", "bnp", "tpg"};
    for (int r = 2; r <= 13; ++r) EXPECT_EQ(slot_of_code(codes[r - 2]), r) << codes[r - 2];
    EXPECT_EQ(slot_of_code(""), 0);
    EXPECT_EQ(slot_of_code("DPG"), 0);
    EXPECT_EQ(slot_of_code("dp"), 0);
}

// A factor multiplies the forward rate; the reverse rate is formed from the
// multiplied one, so their ratio (detailed balance) stays.
TEST(RateFactors, TheReverseRateFollowsTheForward) {
    RateLogs logs{};
    take_rate_logs(logs);
    io::NullConsole quiet;
    ErrorMonitor mon(quiet);
    double factor[14];
    for (double& f : factor) f = 1.0;
    factor[3] = 1.25;   // dpg: D + p -> 3He + gamma, with a photodisintegration
    factor[12] = 0.5;   // bnp: 7Be + n -> 7Li + p, with a two-body reverse
    for (double t9 : {0.05, 0.3, 1.0, 4.0}) {
        Gnurate base{};
        Gnurate varied{};
        ThermonuclearRates plain(logs, 2, mon);
        ThermonuclearRates scaled(logs, 2, mon, factor);
        plain.main_sv(t9, base);
        scaled.main_sv(t9, varied);
        for (int r = 2; r <= 13; ++r) {
            EXPECT_EQ(varied.rate_fwd(r), base.rate_fwd(r) * factor[r]) << r << " at " << t9;
            if (base.rate_rev(r) == 0.0) {
                EXPECT_EQ(varied.rate_rev(r), 0.0);
            } else {
                EXPECT_NEAR(varied.rate_rev(r) / varied.rate_fwd(r), base.rate_rev(r) / base.rate_fwd(r),
                            1e-15 * (base.rate_rev(r) / base.rate_fwd(r)))
                    << r << " at " << t9;
            }
        }
    }
}

TEST(RateFactors, AFasterDeuteriumBurnLowersDeuterium) {
    const BbnResults base = run_fresh(at_eta10(6.0));
    BbnParameters par = at_eta10(6.0);
    par.rate_factor[slot_of_code("dpg")] = 1.1;
    const BbnResults faster = run_fresh(par);
    EXPECT_LT(faster.d_h, base.d_h);
    // D/H goes roughly as the inverse of the burning rate, to a power near 0.3.
    const double slope = std::log(faster.d_h / base.d_h) / std::log(1.1);
    EXPECT_LT(slope, -0.1);
    EXPECT_GT(slope, -1.0);
    EXPECT_LT(std::fabs(faster.yp - base.yp), 1e-3);
}

}  // namespace
