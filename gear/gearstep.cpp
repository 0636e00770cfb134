// Gear step: predict, set the coefficients, iterate the corrector, test the
// error, then accept (choose the next order and step) or reject (retract,
// shrink or fall back to order 1).
#include "gear/gearstep.hpp"

#include <cmath>
#include <string>

#include "gear/leqs.hpp"
#include "network/equations.hpp"
#include "numlib/ipow.hpp"
#include "platform/fortran_format.hpp"
#include "platform/io.hpp"
#include "thermo/cosmic_history.hpp"

namespace bbn {

Gear gear;
Gearfact gearfact;
Gearint gearint;

namespace {

constexpr double eps = 1e-7;               // corrector and error tolerance, reference of every ratio
constexpr double weight_floor = 1e-8;      // smallest error weight
constexpr double negative_limit = -1e-20;  // a corrected abundance below this is unphysical
constexpr int max_iterations = 4;          // corrector iterations per attempt

constexpr double accept_safety = 0.25;  // safety factor of the ratios after acceptance
constexpr double order_bias = 0.001;    // a candidate must win by more than this
constexpr double accept_ratio_max = 10.0;
constexpr double accept_ratio_min = 0.1;

constexpr double reject_safety = 0.5;
constexpr double reject_ratio_max = 0.5;
constexpr double reject_ratio_min = 1e-4;

constexpr std::int32_t fail_retry_at_once = 1;  // a non-converged first failure is tried again at once
constexpr std::int32_t fail_fall_back = 3;      // back to order 1
constexpr std::int32_t fail_give_up = 10;

enum class Corrector { converged, not_converged };
enum class Rejection { retry_at_once, rejected, gave_up };

// max(v, floor) where a NaN v gives the floor.
inline double floored(double v, double floor) { return v > floor ? v : floor; }

// Multiplies columns 2..q+1 of zn by ratio^(j-1): the Nordsieck columns
// rescaled to a step ratio times as long.
void rescale(double ratio) {
    const int q = gearint.order;
    for (int j = 2; j <= q + 1; ++j) {
        const double s = ipow(ratio, j - 1);
        for (int k = 1; k <= n_nuc; ++k) gear.zn(k, j) = gear.zn(k, j) * s;
    }
}

// Start of a call: counts a new step, decides whether a change of
// order may be considered (flag), and takes the start-of-step abundances
// into y and the convergence weights into wconv.
void begin_step(Abund& y, Abund& wconv, double h, std::int32_t& status, std::int32_t& flag) {
    gear.h_cur = h;
    gear.y_floor = weight_floor;
    if (status == step_accepted) {
        gearint.steps_at_order = gearint.steps_at_order + 1;
        gearint.fail_count = 0;
    }
    status = step_accepted;
    flag = gearint.steps_at_order > gearint.order + 1 ? 1 : 0;
    for (int k = 1; k <= n_nuc; ++k) {
        y(k) = gear.zn(k, 1);
        wconv(k) = floored(y(k), gear.y_floor);
    }
}

// Modified Newton iteration for yc = yp + (h f(yc) - z1p) / el(2) with the
// iteration matrix of the attempt. Ends converged (from the second
// iteration on, no abundance below -1e-20 and the weighted norm of the
// update below eps) or not converged after the fourth iteration.
Corrector run_corrector(double h, double r, const Abund& yp, const Abund& z1p, const Abund& wconv, Abund& yc) {
    Abund f;
    Abund dy;
    for (int it = 1; it <= max_iterations; ++it) {
        rhs(yc, f, h);
        for (int k = 1; k <= n_nuc; ++k) gequa.newton_rhs(k) = (f(k) - z1p(k)) * r - (yc(k) - yp(k));
        solve_equation(dy);
        bool negative = false;
        double sum = 0.0;
        for (int k = 1; k <= n_nuc; ++k) {
            yc(k) = yc(k) + dy(k);
            if (yc(k) < negative_limit) negative = true;
        }
        for (int k = 1; k <= n_nuc; ++k) {
            const double e = dy(k) / wconv(k);
            sum = sum + e * e;
        }
        const double norm = std::sqrt(sum);
        if (!negative && norm < eps && it > 1) return Corrector::converged;
    }
    return Corrector::not_converged;
}

// One attempt: predict, coefficients, iteration matrix, corrector,
// correction and error estimates. Ends with the corrector's outcome; zn
// holds the prediction either way.
Corrector attempt(double h, std::int32_t flag, const Abund& wconv, Abund& yp, Abund& yc, Vec<double, 3>& errs) {
    Abund z1p;
    gearpredict();
    for (int k = 1; k <= n_nuc; ++k) {
        yp(k) = gear.zn(k, 1);
        z1p(k) = gear.zn(k, 2);
        yc(k) = yp(k);
    }
    calcel(h, flag);
    const double r = 1.0 / gear.el(2);
    makejac(h * r, yp);
    const Corrector outcome = run_corrector(h, r, yp, z1p, wconv, yc);
    for (int k = 1; k <= n_nuc; ++k) gear.corr(k) = yc(k) - yp(k);
    calcerrors(flag, errs, yp, yc);
    return outcome;
}

// Acceptance: corrects the Nordsieck array, picks the order (one
// up, one down or the same) with the largest safe step ratio, limits the
// ratio, changes the order and rescales zn to the next step. Always ends
// with y at t + dt_taken and h the next proposal.
void accept_step(Abund& y, const Abund& yc, double& h, double& dt_taken, double t, std::int32_t flag,
                 const Vec<double, 3>& errs) {
    const int q = gearint.order;
    for (int k = 1; k <= n_nuc; ++k) {
        y(k) = yc(k);
        for (int j = 1; j <= q + 1; ++j) gear.zn(k, j) = gear.zn(k, j) + gear.el(j) * gear.corr(k);
        gear.corr_prev(k) = gear.corr(k);
    }

    // Candidates are taken in the order up, down, same; a later one replaces
    // an earlier one only if larger by more than the bias, so near-ties favour
    // a higher order over a lower one and any change over keeping the order.
    double ratio = 0.0;
    std::int32_t change = 0;
    if (flag == 1) {
        if (q <= gear_max_order - 1) {
            change = +1;
            ratio = accept_safety * std::pow(eps / errs(3), 0.5 / (q + 2));
        }
        if (q > 1) {
            const double r_down = accept_safety * std::pow(eps / errs(2), 0.5 / q);
            if (r_down - ratio > order_bias) {
                ratio = r_down;
                change = -1;
            }
        }
    }
    const double r_same = accept_safety * std::pow(eps / errs(1), 0.5 / (q + 1));
    if (r_same - ratio > order_bias) {
        ratio = r_same;
        change = 0;
    }

    dt_taken = h;
    steplimiter(ratio, t, h, change);

    if (change == -1) {
        reduceord(h);
        gearint.order = gearint.order - 1;
        gearint.steps_at_order = 0;
    } else if (change == +1) {
        gearint.order = gearint.order + 1;
        gearint.steps_at_order = 0;
        // The new highest derivative starts from nothing.
        for (int k = 1; k <= n_nuc; ++k) gear.zn(k, gearint.order + 1) = 0.0;
    }

    for (int j = gear_n_hist; j >= 2; --j) gear.h_hist(j) = gear.h_hist(j - 1);
    gear.h_hist(1) = h;

    rescale(ratio);
    h = ratio * h;
    gear.h_cur = h;
}

// Rejection. Ends in one of three ways:
//  - gave_up: tenth failure of the step; the give-up line is printed and
//    nothing else changes (zn keeps the prediction, h and dt_taken unwritten);
//  - retry_at_once: first failure and the corrector did not converge; zn is
//    restored and the same attempt is made again;
//  - rejected: zn restored, then at the third failure the order dropped to 1
//    with h unchanged, otherwise h shrunk by a ratio in [1e-4, 0.5];
//    dt_taken = h is the step to retry.
Rejection reject_step(const Abund& y, double& h, double& dt_taken, Corrector outcome, const Vec<double, 3>& errs) {
    gearint.fail_count = gearint.fail_count + 1;
    if (gearint.fail_count >= fail_give_up) {
        std::string line = "NO CONVERGENCE";
        fmt::put_i(line, gearint.fail_count, 7);
        line += " ITERATIONS";
        io::console_line(line);
        return Rejection::gave_up;
    }

    gearretract();

    if (gearint.fail_count == fail_fall_back) {
        // Back to order 1 with the same step; zn(k, 1) stays as retracted.
        while (gearint.order > 1) {
            reduceord(h);
            gearint.order = gearint.order - 1;
        }
        gearint.order = 1;
        gearint.steps_at_order = 1;
    } else if (gearint.fail_count == fail_retry_at_once && outcome == Corrector::not_converged) {
        return Rejection::retry_at_once;
    } else {
        // Exponent 1/(q+1), twice that of the acceptance ratios; err_q is
        // this attempt's, converged or not.
        const int q = gearint.order;
        double ratio = reject_safety * std::pow(eps / errs(1), 1.0 / (q + 1));
        ratio = ratio < reject_ratio_max ? ratio : reject_ratio_max;  // NaN gives the maximum
        ratio = ratio > reject_ratio_min ? ratio : reject_ratio_min;
        h = ratio * h;
        rescale(ratio);
        for (int k = 1; k <= n_nuc; ++k) gear.zn(k, 1) = y(k);
    }

    dt_taken = h;
    gear.h_cur = h;
    return Rejection::rejected;
}

}  // namespace

void init_gear(const Abund& y, double h0) {
    for (int k = 1; k <= n_nuc; ++k) {
        gear.zn(k, 1) = y(k);
        for (int j = 2; j <= gear_n_cols; ++j) gear.zn(k, j) = 0.0;
    }
    for (int j = 2; j <= gear_n_hist; ++j) gear.h_hist(j) = 0.0;
    gearint.order = 1;
    gear.h_cur = h0;
}

void gearstep(Abund& y, double& h, double& dt_taken, double t, std::int32_t& status) {
    Abund wconv;
    Abund yp;
    Abund yc;
    Vec<double, 3> errs;
    std::int32_t flag = 0;
    begin_step(y, wconv, h, status, flag);
    for (;;) {
        const Corrector outcome = attempt(h, flag, wconv, yp, yc, errs);
        if (outcome == Corrector::converged && errs(1) <= eps) {
            accept_step(y, yc, h, dt_taken, t, flag, errs);
            status = step_accepted;
            return;
        }
        switch (reject_step(y, h, dt_taken, outcome, errs)) {
            case Rejection::retry_at_once:
                continue;
            case Rejection::rejected:
                status = step_rejected;
                return;
            case Rejection::gave_up:
                status = step_accepted;
                return;
        }
    }
}

void gearpredict() {
    const int q = gearint.order;
    for (int i = 1; i <= q; ++i)
        for (int j = q; j >= i; --j)
            for (int k = 1; k <= n_nuc; ++k) gear.zn(k, j) = gear.zn(k, j) + gear.zn(k, j + 1);
}

void gearretract() {
    const int q = gearint.order;
    for (int i = 1; i <= q; ++i)
        for (int j = q; j >= i; --j)
            for (int k = 1; k <= n_nuc; ++k) gear.zn(k, j) = gear.zn(k, j) - gear.zn(k, j + 1);
}

void calcel(double h, std::int32_t flag) {
    // ff(m) = (m-1)!
    static constexpr Vec<double, 8> ff{{1.0, 1.0, 2.0, 6.0, 24.0, 120.0, 720.0, 5040.0}};
    const int q = gearint.order;
    Vec<double, 8>& el = gear.el;
    const Vec<double, gear_n_hist>& hh = gear.h_hist;

    el(1) = 1.0;
    el(2) = 1.0;
    for (int m = 3; m <= q + 1; ++m) el(m) = 0.0;

    // T_i = H(1) + ... + H(i) excludes the current step: alpha = h / T_i.
    double xi = 1.0;
    double prod = 1.0;
    double alpha = 1.0;
    double s = h;
    double tsum = 0.0;
    for (int i = 1; i <= q - 1; ++i) {
        s = s + hh(i);
        tsum = tsum + hh(i);
        alpha = h / tsum;
        xi = xi * s / tsum;
        prod = prod * alpha;
        for (int m = i + 2; m >= 2; --m) el(m) = el(m) + alpha * el(m - 1);
    }

    gearfact.coef_xi = xi + 1.0;
    gearfact.coef_err_q = -1.0 / (gearfact.coef_xi * el(2));
    gearfact.coef_err_down = 0.0;
    gearfact.coef_err_up = 0.0;
    const double d_old = gearfact.coef_d;
    gearfact.coef_d = gearfact.coef_xi / (ff(q + 2) * prod);

    if (flag != 0) {
        if (q > 1) gearfact.coef_err_down = -(alpha / prod) / ((q - 1) * el(2));
        const double t_q = tsum + hh(q);
        gearfact.coef_err_up = -((h + t_q) / h) / ((q + 2) * (q + 1) * el(2) * gearfact.coef_xi);
        gearfact.coef_corr = ipow(h / hh(1), q + 1) * gearfact.coef_d / d_old;
    }
}

void calcerrors(std::int32_t flag, Vec<double, 3>& errs, const Abund& yp, const Abund& yc) {
    const int q = gearint.order;
    Abund w;
    for (int k = 1; k <= n_nuc; ++k) w(k) = floored(yp(k), gear.y_floor);

    double sum = 0.0;
    for (int k = 1; k <= n_nuc; ++k) {
        const double e = (yc(k) - yp(k)) / w(k);
        sum = sum + e * e;
    }
    errs(1) = -gearfact.coef_err_q * sum;
    errs(2) = 0.0;
    errs(3) = 0.0;
    if (flag != 0) {
        // The top column is still the predicted one here.
        double sum_down = 0.0;
        for (int k = 1; k <= n_nuc; ++k) {
            const double e = (gear.zn(k, q + 1) + gear.el(q + 1) * gear.corr(k)) / w(k);
            sum_down = sum_down + e * e;
        }
        errs(2) = -gearfact.coef_err_down * sum_down;
        double sum_up = 0.0;
        for (int k = 1; k <= n_nuc; ++k) {
            const double e = (gear.corr(k) - gearfact.coef_corr * gear.corr_prev(k)) / w(k);
            sum_up = sum_up + e * e;
        }
        errs(3) = -gearfact.coef_err_up * sum_up;
    }
}

void steplimiter(double& ratio, double t, double h, std::int32_t& change) {
    ratio = ratio < accept_ratio_max ? ratio : accept_ratio_max;  // NaN gives the maximum
    ratio = ratio > accept_ratio_min ? ratio : accept_ratio_min;
    // The run ends exactly at the last time of the history: the cut ratio is
    // deliberately left unbounded.
    const double t_end = gprotd.hist_time(n_rows);
    if (t + h + ratio * h > t_end) {
        change = 0;
        ratio = (t_end - (t + h)) / h;
    }
}

void reduceord(double h) {
    const int q = gearint.order;
    if (q == 2) return;
    // c(j): coefficient of x^(j-3) in the product over i = 1..q-2 of (x + T_i / h).
    Vec<double, 7> c;
    for (int m = 1; m <= 7; ++m) c(m) = 0.0;
    c(3) = 1.0;
    double s = 0.0;
    for (int i = 1; i <= q - 2; ++i) {
        s = s + gear.h_hist(i);
        const double a = s / h;
        for (int m = i + 3; m >= 3; --m) c(m) = c(m) * a + c(m - 1);
    }
    for (int j = 3; j <= q; ++j)
        for (int k = 1; k <= n_nuc; ++k) gear.zn(k, j) = gear.zn(k, j) - c(j) * gear.zn(k, q + 1);
}

}  // namespace bbn
