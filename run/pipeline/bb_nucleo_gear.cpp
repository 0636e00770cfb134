// The network run: from the first to the last time of the history table,
// rates at the end of every attempted step, a Gear step, and after each
// accepted step the clock, the optional evolution log and the baryon check.
#include "run/pipeline/bb_nucleo_gear.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/errors.hpp"
#include "platform/fortran_format.hpp"

namespace bbn {

namespace {

// Mass fraction A_k y(k).
double mass_fraction(const Abund& y, int k) { return static_cast<double>(g_ia_isot[k]) * y(k); }

void write_mfrac(NetworkSystem& sys, const NetworkOutput& out, double time, const Abund& y) {
    double temp = 0.0;
    double rho_b = 0.0;
    double tnu = 0.0;
    double zred = 0.0;
    sys.background.rhotnuz(temp, rho_b, tnu, zred, time);

    std::string line;
    fmt::put_d(line, time, 11, 4);
    fmt::put_d(line, temp, 11, 4);
    fmt::put_d(line, tnu, 11, 4);
    fmt::put_d(line, zred, 11, 4);
    for (int k = 1; k <= 3; ++k) fmt::put_d(line, mass_fraction(y, k), 11, 4);
    out.mfrac00->write_line(line);

    line.clear();
    for (int k = 4; k <= n_nuc; ++k) fmt::put_d(line, mass_fraction(y, k), 12, 4);
    out.mfrac01->write_line(line);
}

// The time (s) at which T9 of the history, interpolated linearly in time as
// the lookups do, first falls to 10, where the nuclear rates start; +inf
// when the history never crosses it.
double switch_on_time(const Gprotd& g) {
    const double t_on = 1e10;  // K
    for (int i = 1; i < n_rows; ++i) {
        if (g.hist_temp(i) > t_on && g.hist_temp(i + 1) <= t_on) {
            const double f = (t_on - g.hist_temp(i)) / (g.hist_temp(i + 1) - g.hist_temp(i));
            return g.hist_time(i) + f * (g.hist_time(i + 1) - g.hist_time(i));
        }
    }
    return INFINITY;
}

}  // namespace

IntegrationSettings IntegrationSettings::reference() {
    return IntegrationSettings{GearSettings{}, false, 1e-10};
}

// The high setting, from the convergence study of the accuracy setting: the
// integrator's corrector, tolerances and error-weight floor, the restart
// where the nuclear rates start, and the baryon-number check that goes with
// them.
// The corrector: the backward differentiation formulas. The reference's
// order-2 formula is the trapezoidal rule in Nordsieck form, which leaves a
// very stiff mode undamped; between T9 of about 1.6 and 1.0 (the deuterium
// photodissociation equilibrium) every change of step or order excites
// such a mode, whose corrections then flip sign from step to step, and the
// run cycled between orders 1 and 2 (36000 of the 57000 steps at eta10 =
// 6.0923 at the earlier setting, the reference formula at 1e-13). The
// backward differentiation formulas damp it.
// The error estimate: the error constants of the variable-step backward
// differentiation formulas (the reference's form, kept for that corrector
// before, is right only at equal steps; with it the results converged
// slowly with the tolerance and the error test needed 1e-15, some 26000
// steps over the checked box, where these constants meet the same
// acceptance at 1e-13 in some 12000), and the interpolating order
// reduction that goes with them.
// The tolerance: 1e-13 for the error test and for the corrector's own
// convergence test (a test much below it asks the Newton updates for less
// than their own rounding and often never passes).
// The floor: deuterium, with tritium and helium-3, sits in that equilibrium,
// which damps an error in it long before the quoted abundances are made; at
// the reference floor of 1e-8 the error test weights it relatively from
// Y(D) = 1e-8 on and holds the steps there. A floor of 1e-7 controls those
// values absolutely. The final abundances the results quote lie above it,
// save 7Li and 7Be, whose own weight changes next to nothing (they are made
// from the others).
// The restart: at T9 = 10 the nuclear rates start, and the equilibrium
// abundance of deuterium jumps from 0 within any step that crosses it, an
// error no smaller step reduces; at tight tolerances the step then shrinks
// until it can no longer move the time, and the run stops.
// With all of it the results change by less than 5.4e-6 over the box when
// the tolerance is divided by 10, and lie within 9.4e-6 of those of the
// reference's error constants at 1e-16 (docs/performance.md).
// The baryon check: the drift of baryon number is the rounding of the
// Nordsieck columns carried through some 12000 steps, far below what the
// abundances resolve, and the check still catches a run that goes wrong.
IntegrationSettings IntegrationSettings::high() {
    GearSettings step;
    step.eps = 1e-13;
    step.weight_floor = 1e-7;
    step.bdf_corrector = true;
    step.bdf_error = true;
    step.corrector_eps = 1e-13;
    return IntegrationSettings{step, true, 1e-8};
}

// Reads the history through sys; writes gnurate (through sys), gs, nw and,
// if asked, the evolution files.
NetworkRunStats bb_nucleo_gear(Abund& y, NetworkSystem& sys, GearState<n_nuc>& gs, NewtonWork<n_nuc>& nw,
                               const GControl& g_control, const NetworkOutput& out,
                               const IntegrationSettings& integration) {
    const GearSettings& settings = integration.step;
    const double baryon_tolerance = integration.baryon_tolerance;
    const Gprotd& gprotd = sys.background.history();
    const bool log_mfrac = g_control.write_mfrac != 0 && out.mfrac00 != nullptr && out.mfrac01 != nullptr;
    double d_time = 1e-6;                 // step just taken, s
    double a_time = d_time;               // step to attempt next, s
    const std::int32_t moprint = 10;      // log every moprint accepted steps
    double time = gprotd.hist_time(1);    // time reached, s
    const double time_f = gprotd.hist_time(n_rows);
    std::int32_t stepcount = 1;           // 1 + accepted steps
    std::int32_t stepstatus = step_accepted;
    double deltab = 0.0;
    NetworkRunStats stats{0, 0};
    // Accepted steps in a row that left the time where it was: a step below
    // half an ulp of the time cannot move it, and a run whose steps have
    // shrunk that far never reaches the end. No run that ends has more than
    // a handful of them, so the limit changes no result.
    std::int32_t stalled = 0;
    const std::int32_t stalled_max = 1000;

    init_gear(gs, y, a_time);
    // The restart where the nuclear rates start (integration.restart): there the
    // equilibrium abundance of deuterium jumps from 0 within any step that
    // crosses T9 = 10, an error that no smaller step reduces, and a tight
    // error test shrinks the step until it can no longer move the time. The
    // run steps up to just before that time instead (as the end of the run
    // cuts the last step), starts again at order 1 with a step of 1e-6 of
    // the time, accepts that step once its corrector converges (backward
    // Euler takes the fast deuterium to its equilibrium; the slow nucleons
    // change by some 1e-12 in it), and goes on with the error test.
    const double t_switch = integration.restart ? switch_on_time(gprotd) : INFINITY;
    const double t_land = t_switch * (1.0 - 1e-9);
    bool before_switch = t_switch < time_f;
    GearSettings restart_settings = settings;
    restart_settings.accept_if_converged = true;
    bool after_restart = false;

    for (;;) {
        // The rates belong to the end of the step about to be attempted and
        // are evaluated again for every retry.
        sys.prepare(time + a_time);
        const StepOutcome outcome =
            gearstep(GearContext{gs, nw, sys, sys.console(), after_restart ? restart_settings : settings}, y, a_time,
                     d_time, time, before_switch ? t_land : time_f, stepstatus);
        if (outcome == StepOutcome::rejected) continue;
        // A give-up is reported as an accepted step: the time advances by
        // the previous step while the abundances stay. The count tells the
        // caller that the run went on past it.
        if (outcome == StepOutcome::gave_up) stats.give_ups = stats.give_ups + 1;
        stats.steps = stats.steps + 1;

        stepcount = stepcount + 1;
        const double time_before = time;
        time = time + d_time;
        stalled = time == time_before ? stalled + 1 : 0;
        if (stalled >= stalled_max) {
            std::string line = " Time step ";
            fmt::put_e(line, d_time, 10, 2);
            fmt::put_e(line, time, 10, 2);
            fmt::put_e(line, sys.t9(), 10, 2);
            sys.console().line(line);
            throw StopError("Time step");
        }
        if (log_mfrac && (stepcount - 1) % moprint == 0) write_mfrac(sys, out, time, y);

        bconserv(y, deltab);
        if (std::fabs(deltab) > baryon_tolerance) {
            std::string line = " Baryon number ";
            fmt::put_e(line, deltab, 10, 2);
            fmt::put_e(line, time, 10, 2);
            fmt::put_e(line, sys.t9(), 10, 2);
            sys.console().line(line);
            throw StopError("Baryon");
        }
        if (out.observer != nullptr && out.observer->on_step != nullptr)
            out.observer->on_step(out.observer->ctx, time, y);
        if (!(time < time_f)) return stats;
        after_restart = false;
        if (before_switch && !(time < t_land * (1.0 - 1e-14))) {
            before_switch = false;
            after_restart = true;
            a_time = 1e-6 * time;
            init_gear(gs, y, a_time);
            gs.gearint.steps_at_order = 0;
            stepstatus = step_accepted;
        }
    }
}

}  // namespace bbn
