// Variable-order (1 to 5), variable-step Gear integrator in Nordsieck form
// for a stiff system of N equations, with a modified Newton corrector on the
// system's own iteration matrix.
//
// The integrator knows nothing of what it integrates. A System supplies:
//   void rhs(const Vec<double, N>& y, Vec<double, N>& f, double h);
//       f = h dy/dt at y, with whatever the system has prepared for the
//       attempt (the network: its rates at the end of the step);
//   void iteration_matrix(double gamma, const Vec<double, N>& y, Mat<N, N>& m);
//       m = I - gamma J(y).
// Both are called through the template, so they inline as if written here.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "crmath/crmath.hpp"
#include "gear/leqs.hpp"
#include "numlib/ipow.hpp"
#include "platform/array.hpp"
#include "platform/fortran_format.hpp"
#include "platform/io.hpp"

namespace bbn {

inline constexpr int gear_max_order = 5;
inline constexpr int gear_n_hist = 7;  // remembered step sizes
inline constexpr int gear_n_cols = 7;  // Nordsieck columns kept

// Step status as the caller passes it in and gets it back.
inline constexpr std::int32_t step_accepted = 0;
inline constexpr std::int32_t step_rejected = -1;

// The integrator's tolerance: the corrector's convergence test and the
// error test, and the reference of every step ratio. 1e-7 is the reference
// integration; a smaller value integrates more closely.
struct GearSettings {
    double eps = 1e-7;           // corrector and error tolerance
    double weight_floor = 1e-8;  // smallest error weight: values below it are controlled absolutely
    // The corrector's coefficients el are those of the polynomial
    // (1 + x) prod_{i<q} (1 + x / xi_i). false (the reference): xi_i = T_i / h,
    // T_i the time back to the i-th earlier point counted from the start of
    // the step. At equal steps that is (1 + x)^2 at order 2, the trapezoidal
    // rule in Nordsieck form: its amplification of a mode with h lambda -> -inf
    // tends to -1, so a stiff mode excited by a change of step or order is
    // not damped but flips sign from step to step. true: xi_i = (h + T_i) / h,
    // the distance of that point from the end of the step, which gives the
    // backward differentiation formulas (at equal steps (1 + x)(1 + x/2) at
    // order 2, l = 1, 3/2, 1/2), whose amplification of such a mode tends to
    // 0. The error constants keep their form, in which el(2) enters; at
    // equal steps they are then those of the backward differentiation
    // formulas. The high setting takes it (IntegrationSettings::high,
    // run/pipeline/bb_nucleo_gear.cpp).
    bool bdf_corrector = false;
    // With bdf_corrector: the error constants of the variable-step backward
    // differentiation formulas (false: the reference's form). The Nordsieck
    // array of that corrector is the polynomial through the last q + 1
    // points, and the prediction the one through the q + 1 before; with
    // psi_i = t_n - t_(n-i) and alpha0 = sum_(i<=q) h / psi_i = el(2), the
    // local error of the step is the correction over
    // 1 + alpha0 psi_(q+1) / h (at equal steps 1 + (q + 1) el(2)), and
    // the estimates at orders q - 1 and q + 1 come from the top column and
    // from the change of the scaled correction from the last step. The
    // error tests then compare the square of the weighted norm of that
    // error with eps.
    bool bdf_error = false;
    // The attempt is accepted once its corrector converges, whatever its
    // error estimate: for the first step after a restart at a discontinuity
    // of the system (false: the reference's error test).
    bool accept_if_converged = false;
    // Tolerance of the corrector's convergence test; 0 takes eps (the
    // reference). A tolerance of the error test far below 1e-13 would
    // otherwise ask the Newton updates for less than their own rounding.
    double corrector_eps = 0.0;
};

// How a call of gearstep ended.
enum class StepOutcome {
    accepted,  // y at t + dt_taken, h the next proposal
    rejected,  // y at t, h = dt_taken the step to retry
    gave_up,   // tenth failed attempt: reported as accepted (status 0) with y at t and h, dt_taken untouched
};

template <int N>
struct Gear {
    Vec<double, gear_n_hist> h_hist;  // sizes of the latest accepted steps, (1) the latest, s
    Vec<double, 8> el;                // corrector coefficients of the current order, el(1) = 1
    Vec<double, N> corr_prev;         // correction of the last accepted step
    Vec<double, N> corr;              // correction of the current attempt (corrected - predicted)
    Mat<N, gear_n_cols> zn;           // Nordsieck array: column j holds h^(j-1)/(j-1)! d^(j-1)y/dt^(j-1)
    double h_cur;                     // current step size, s
    double y_floor;                   // smallest error weight
};

struct Gearfact {
    double coef_xi;        // 1 + prod of (h + T_i) / T_i
    double coef_d;         // coef_xi / ((q+1)! prod of h / T_i); read back by the next calcel
    double coef_corr;      // scale of the previous correction in the order-up estimate
    double coef_err_q;     // error constant at the current order (negative)
    double coef_err_down;  // error constant at order q - 1 (negative)
    double coef_err_up;    // error constant at order q + 1 (negative)
    double coef_k_prev;    // with GearSettings::bdf_error: coef_d of the last accepted step
};

struct Gearint {
    std::int32_t order;           // current order q, 1..5
    std::int32_t steps_at_order;  // steps begun since the last change of order
    std::int32_t fail_count;      // failed attempts of the current step
};

// The integrator's records. A value-initialised state is that of a fresh
// process; init_gear keeps part of it from run to run (see there).
template <int N>
struct GearState {
    Gear<N> gear;
    Gearfact gearfact;
    Gearint gearint;
};

// The Newton system of the corrector and the solver's kept factorisation.
template <int N>
struct NewtonWork {
    Gequa<N> gequa;
    LeqsCache<N> solver;
};

// What a Gear step works on besides the abundances, the step and the times:
// a record of references made by the caller for a run (or one call), so that
// a step names its integrator, system, console and settings in one argument.
template <int N, class System>
struct GearContext {
    GearState<N>& st;                        // the integrator's history: Nordsieck array, order, counters
    NewtonWork<N>& nw;                       // scratch of the corrector's Newton iteration
    System& sys;                             // the equations, prepared by the caller for the end of the step
    io::Console& console;                    // where the give-up line goes
    GearSettings settings = GearSettings{};  // tolerance, error-weight floor, corrector and error formula
};

// GearContext{st, nw, sys, console[, settings]} names its N and System by
// these guides also for compilers without deduction from an aggregate's
// initializer (clang before 17, which builds the fuzz targets).
template <int N, class System>
GearContext(GearState<N>&, NewtonWork<N>&, System&, io::Console&) -> GearContext<N, System>;
template <int N, class System>
GearContext(GearState<N>&, NewtonWork<N>&, System&, io::Console&, GearSettings) -> GearContext<N, System>;

namespace gear_detail {

inline constexpr double negative_limit = -1e-20;  // a corrected abundance below this is unphysical
inline constexpr int max_iterations = 4;          // corrector iterations per attempt

inline constexpr double accept_safety = 0.25;  // safety factor of the ratios after acceptance
inline constexpr double order_bias = 0.001;    // a candidate must win by more than this
inline constexpr double accept_ratio_max = 10.0;
inline constexpr double accept_ratio_min = 0.1;

inline constexpr double reject_safety = 0.5;
inline constexpr double reject_ratio_max = 0.5;
inline constexpr double reject_ratio_min = 1e-4;

inline constexpr std::int32_t fail_retry_at_once = 1;  // a non-converged first failure is tried again at once
inline constexpr std::int32_t fail_fall_back = 3;      // back to order 1
inline constexpr std::int32_t fail_give_up = 10;

enum class Corrector { converged, not_converged };
enum class Rejection { retry_at_once, rejected, gave_up };

// max(v, floor) where a NaN v gives the floor.
inline double floored(double v, double floor) { return v > floor ? v : floor; }

// Multiplies columns 2..q+1 of zn by ratio^(j-1): the Nordsieck columns
// rescaled to a step ratio times as long.
template <int N>
void rescale(GearState<N>& st, double ratio) {
    const int q = st.gearint.order;
    for (int j = 2; j <= q + 1; ++j) {
        const double s = ipow(ratio, j - 1);
        for (int k = 1; k <= N; ++k) st.gear.zn(k, j) = st.gear.zn(k, j) * s;
    }
}

// Start of a call: counts a new step, decides whether a change of
// order may be considered (flag), and takes the start-of-step values
// into y and the convergence weights into wconv.
template <int N>
void begin_step(GearState<N>& st, Vec<double, N>& y, Vec<double, N>& wconv, double h, std::int32_t& status,
                std::int32_t& flag, double weight_floor) {
    Gear<N>& gear = st.gear;
    Gearint& gearint = st.gearint;
    gear.h_cur = h;
    gear.y_floor = weight_floor;
    if (status == step_accepted) {
        gearint.steps_at_order = gearint.steps_at_order + 1;
        gearint.fail_count = 0;
    }
    status = step_accepted;
    flag = gearint.steps_at_order > gearint.order + 1 ? 1 : 0;
    for (int k = 1; k <= N; ++k) {
        y(k) = gear.zn(k, 1);
        wconv(k) = floored(y(k), gear.y_floor);
    }
}

// Modified Newton iteration for yc = yp + (h f(yc) - z1p) / el(2) with the
// iteration matrix of the attempt. Ends converged (from the second
// iteration on, no value below -1e-20 and the weighted norm of the update
// below eps) or not converged after the fourth iteration.
template <int N, class System>
Corrector run_corrector(NewtonWork<N>& nw, System& sys, double h, double r, const Vec<double, N>& yp,
                        const Vec<double, N>& z1p, const Vec<double, N>& wconv, Vec<double, N>& yc, double eps) {
    Vec<double, N> f;
    Vec<double, N> dy;
    for (int it = 1; it <= max_iterations; ++it) {
        sys.rhs(yc, f, h);
        for (int k = 1; k <= N; ++k) nw.gequa.newton_rhs(k) = (f(k) - z1p(k)) * r - (yc(k) - yp(k));
        // The matrix is the attempt's: factored at the first iteration.
        if (it == 1) factor_equation(nw.gequa, nw.solver);
        apply_equation(nw.gequa, nw.solver, dy);
        bool negative = false;
        for (int k = 1; k <= N; ++k) {
            yc(k) = yc(k) + dy(k);
            if (yc(k) < negative_limit) negative = true;
        }
        // The test can pass from the second iteration on, and only with no
        // value below the limit: the norm is formed only then.
        if (it == 1 || negative) continue;
        double sum = 0.0;
        for (int k = 1; k <= N; ++k) {
            const double e = dy(k) / wconv(k);
            sum = sum + e * e;
        }
        const double norm = std::sqrt(sum);
        if (norm < eps) return Corrector::converged;
    }
    return Corrector::not_converged;
}

}  // namespace gear_detail

namespace gear_detail {

// gearpredict at order Q: the same sums for every entry in the same order,
// done two rows at a time with the Q + 1 columns of the rows held in
// locals (the rows are independent), so that no sum waits for the one
// before it to pass through memory.
template <int N, int Q>
void predict_fixed(Mat<N, gear_n_cols>& zn) {
    double* z = zn.data();
    int k = 0;
    for (; k + 1 < N; k += 2) {
        leqs_detail::Pair c[Q + 1];
#pragma GCC unroll 8
        for (int j = 0; j <= Q; ++j) c[j] = leqs_detail::loadu(z + j * N + k);
#pragma GCC unroll 8
        for (int i = 1; i <= Q; ++i)
#pragma GCC unroll 8
            for (int j = Q; j >= i; --j) c[j - 1] = c[j - 1] + c[j];
#pragma GCC unroll 8
        for (int j = 0; j < Q; ++j) leqs_detail::storeu(z + j * N + k, c[j]);
    }
    if (k < N) {
        double c[Q + 1];
        for (int j = 0; j <= Q; ++j) c[j] = z[j * N + k];
        for (int i = 1; i <= Q; ++i)
            for (int j = Q; j >= i; --j) c[j - 1] = c[j - 1] + c[j];
        for (int j = 0; j < Q; ++j) z[j * N + k] = c[j];
    }
}

}  // namespace gear_detail

// Taylor extrapolation of the Nordsieck array to the end of the step: for
// i = 1..q, columns j = q down to i each take the column after them.
template <int N>
void gearpredict(GearState<N>& st) {
    Mat<N, gear_n_cols>& zn = st.gear.zn;
    switch (st.gearint.order) {
        case 1: gear_detail::predict_fixed<N, 1>(zn); return;
        case 2: gear_detail::predict_fixed<N, 2>(zn); return;
        case 3: gear_detail::predict_fixed<N, 3>(zn); return;
        case 4: gear_detail::predict_fixed<N, 4>(zn); return;
        case 5: gear_detail::predict_fixed<N, 5>(zn); return;
        default: break;
    }
    const int q = st.gearint.order;
    for (int i = 1; i <= q; ++i)
        for (int j = q; j >= i; --j)
            for (int k = 1; k <= N; ++k) zn(k, j) = zn(k, j) + zn(k, j + 1);
}

// Undoes gearpredict.
template <int N>
void gearretract(GearState<N>& st) {
    const int q = st.gearint.order;
    Mat<N, gear_n_cols>& zn = st.gear.zn;
    for (int i = 1; i <= q; ++i)
        for (int j = q; j >= i; --j)
            for (int k = 1; k <= N; ++k) zn(k, j) = zn(k, j) - zn(k, j + 1);
}

// Corrector coefficients el and error constants gearfact for step h at the
// current order; the order-change constants only when flag is nonzero. Bdf
// as GearSettings::bdf_corrector.
template <int N, bool Bdf>
void calcel_of(GearState<N>& st, double h, std::int32_t flag) {
    // ff(m) = (m-1)!
    static constexpr Vec<double, 8> ff{{1.0, 1.0, 2.0, 6.0, 24.0, 120.0, 720.0, 5040.0}};
    Gearfact& gearfact = st.gearfact;
    const int q = st.gearint.order;
    Vec<double, 8>& el = st.gear.el;
    const Vec<double, gear_n_hist>& hh = st.gear.h_hist;

    el(1) = 1.0;
    el(2) = 1.0;
    for (int m = 3; m <= q + 1; ++m) el(m) = 0.0;

    // T_i = H(1) + ... + H(i) excludes the current step: alpha = h / T_i;
    // the backward differentiation formulas take h / (h + T_i) = h / s.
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
        const double a_el = Bdf ? h / s : alpha;
        for (int m = i + 2; m >= 2; --m) el(m) = el(m) + a_el * el(m - 1);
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

// calcel_of<N, true> with the error constants of the variable-step backward
// differentiation formulas (GearSettings::bdf_error). In units of h, with
// p_i = psi_i / h (p_1 = 1) and G = g h^(q+1) the Nordsieck coefficient of
// the next derivative (g = y^(q+1) / (q+1)!), the correction is
// G prod_(i<=q) p_i (1 / alpha0 + p_(q+1)) and the local error
// G prod_(i<=q) p_i / alpha0. coef_d holds K = G / correction, which the
// next step reads back (coef_k_prev) for the estimate at order q + 1: there
// G' = g' h^(q+2) = (G - G_prev (h / h_prev)^(q+1)) / (q + 2). At order
// q - 1 the top column of the corrected array plays the part of G.
// Every constant is the square of the factor on the weighted norm.
// Kept out of line, so that the reference's step stays as compact as it was.
template <int N>
[[gnu::noinline]] void calcel_bdf_error(GearState<N>& st, double h, std::int32_t flag) {
    Gearfact& gearfact = st.gearfact;
    const int q = st.gearint.order;
    Vec<double, 8>& el = st.gear.el;
    const Vec<double, gear_n_hist>& hh = st.gear.h_hist;

    el(1) = 1.0;
    el(2) = 1.0;
    for (int m = 3; m <= q + 1; ++m) el(m) = 0.0;
    // p(i) = psi_i / h, i = 1..q+2.
    double p[gear_max_order + 3];
    p[1] = 1.0;
    double s = h;
    for (int i = 1; i <= q + 1; ++i) {
        s = s + hh(i);
        p[i + 1] = s / h;
    }
    for (int i = 1; i <= q - 1; ++i) {
        const double a_el = 1.0 / p[i + 1];
        for (int m = i + 2; m >= 2; --m) el(m) = el(m) + a_el * el(m - 1);
    }
    const double alpha0 = el(2);
    double prod_q = 1.0;  // prod_(i<=q) p_i
    for (int i = 2; i <= q; ++i) prod_q = prod_q * p[i];
    const double k = 1.0 / (prod_q * (1.0 / alpha0 + p[q + 1]));
    const double c_q = 1.0 / (1.0 + alpha0 * p[q + 1]);
    gearfact.coef_xi = 0.0;
    gearfact.coef_err_q = -(c_q * c_q);
    gearfact.coef_err_down = 0.0;
    gearfact.coef_err_up = 0.0;
    gearfact.coef_d = k;
    if (flag != 0) {
        if (q > 1) {
            const double c_down = (prod_q / p[q]) / (alpha0 - 1.0 / p[q]);
            gearfact.coef_err_down = -(c_down * c_down);
        }
        const double c_up = k * (prod_q * p[q + 1]) / ((alpha0 + 1.0 / p[q + 1]) * (q + 2));
        gearfact.coef_err_up = -(c_up * c_up);
        gearfact.coef_corr = gearfact.coef_k_prev / k * ipow(h / hh(1), q + 1);
    }
}

// calcel_of for the formula asked for (the choice made once per attempt, so
// that the reference's loop is the one it always was).
template <int N>
void calcel(GearState<N>& st, double h, std::int32_t flag, bool bdf = false, bool bdf_error = false) {
    if (bdf && bdf_error) {
        calcel_bdf_error<N>(st, h, flag);
    } else if (bdf) {
        calcel_of<N, true>(st, h, flag);
    } else {
        calcel_of<N, false>(st, h, flag);
    }
}

// errs(1) error at the current order, errs(2) and errs(3) at orders q - 1
// and q + 1 (0 when flag is zero); yp predicted, yc corrected values.
template <int N>
void calcerrors(GearState<N>& st, std::int32_t flag, Vec<double, 3>& errs, const Vec<double, N>& yp,
                const Vec<double, N>& yc) {
    const Gear<N>& gear = st.gear;
    const Gearfact& gearfact = st.gearfact;
    const int q = st.gearint.order;
    Vec<double, N> w;
    for (int k = 1; k <= N; ++k) w(k) = gear_detail::floored(yp(k), gear.y_floor);

    double sum = 0.0;
    for (int k = 1; k <= N; ++k) {
        const double e = (yc(k) - yp(k)) / w(k);
        sum = sum + e * e;
    }
    errs(1) = -gearfact.coef_err_q * sum;
    errs(2) = 0.0;
    errs(3) = 0.0;
    if (flag != 0) {
        // The top column is still the predicted one here.
        double sum_down = 0.0;
        for (int k = 1; k <= N; ++k) {
            const double e = (gear.zn(k, q + 1) + gear.el(q + 1) * gear.corr(k)) / w(k);
            sum_down = sum_down + e * e;
        }
        errs(2) = -gearfact.coef_err_down * sum_down;
        double sum_up = 0.0;
        for (int k = 1; k <= N; ++k) {
            const double e = (gear.corr(k) - gearfact.coef_corr * gear.corr_prev(k)) / w(k);
            sum_up = sum_up + e * e;
        }
        errs(3) = -gearfact.coef_err_up * sum_up;
    }
}

// Bounds the next step ratio to [0.1, 10] and cuts it so that the next step
// ends at t_end, the end of the integration; a cut cancels the change of
// order.
inline void steplimiter(double& ratio, double t, double h, double t_end, std::int32_t& change) {
    ratio = ratio < gear_detail::accept_ratio_max ? ratio : gear_detail::accept_ratio_max;  // NaN gives the maximum
    ratio = ratio > gear_detail::accept_ratio_min ? ratio : gear_detail::accept_ratio_min;
    // The run ends exactly at t_end: the cut ratio is deliberately left
    // unbounded.
    if (t + h + ratio * h > t_end) {
        change = 0;
        ratio = (t_end - (t + h)) / h;
    }
}

// Adjusts columns 3..q of zn for dropping column q + 1 (step h, order q
// before the decrease); the caller lowers the order.
template <int N>
void reduceord(GearState<N>& st, double h) {
    const int q = st.gearint.order;
    if (q == 2) return;
    // c(j): coefficient of x^(j-3) in the product over i = 1..q-2 of (x + T_i / h).
    Vec<double, 7> c;
    for (int m = 1; m <= 7; ++m) c(m) = 0.0;
    c(3) = 1.0;
    double s = 0.0;
    for (int i = 1; i <= q - 2; ++i) {
        s = s + st.gear.h_hist(i);
        const double a = s / h;
        for (int m = i + 3; m >= 3; --m) c(m) = c(m) * a + c(m - 1);
    }
    for (int j = 3; j <= q; ++j)
        for (int k = 1; k <= N; ++k) st.gear.zn(k, j) = st.gear.zn(k, j) - c(j) * st.gear.zn(k, q + 1);
}

// reduceord for the backward differentiation formulas with their own error
// constants (GearSettings::bdf_error): the array, at time t0, is the
// polynomial through the last q + 1 points; the one of order q - 1 goes
// through the q points nearest t0, the first of them t0 itself, at
// distances d(1) = 0, d(j) = past(j - 1) (s) before t0 (x = (t - t0) / h):
// zn(q + 1) times prod_j (x + d(j) / h) is taken off (the column of x^m
// loses its coefficient of x^m).
template <int N>
void reduceord_interp(GearState<N>& st, double h, const double* past) {
    const int q = st.gearint.order;
    // c(m): coefficient of x^m, m = 0..q, of prod_(j=1..q) (x + d(j) / h).
    double c[gear_max_order + 2];
    for (int m = 0; m <= q; ++m) c[m] = 0.0;
    c[0] = 1.0;
    for (int j = 1; j <= q; ++j) {
        const double a = j == 1 ? 0.0 : past[j - 1] / h;
        for (int m = j; m >= 1; --m) c[m] = c[m] * a + c[m - 1];
        c[0] = c[0] * a;
    }
    for (int m = 1; m <= q - 1; ++m)
        for (int k = 1; k <= N; ++k) st.gear.zn(k, m + 1) = st.gear.zn(k, m + 1) - c[m] * st.gear.zn(k, q + 1);
}

// reduceord_interp on acceptance: the array is at the end of the step h,
// the earlier points lie h, h + H(1), ... before it. Out of line, as
// calcel_bdf_error.
template <int N>
[[gnu::noinline]] void reduceord_after_step(GearState<N>& st, double h) {
    double past[gear_max_order + 1];
    double d = h;
    for (int j = 1; j <= st.gearint.order - 1; ++j) {
        past[j] = d;
        d = d + st.gear.h_hist(j);
    }
    reduceord_interp(st, h, past);
}

// reduceord_interp on a rejection: the array is back at the start of the
// step, the earlier points lie H(1), H(1) + H(2), ... before it.
template <int N>
[[gnu::noinline]] void reduceord_before_step(GearState<N>& st, double h) {
    double past[gear_max_order + 1];
    double d = 0.0;
    for (int j = 1; j <= st.gearint.order - 1; ++j) {
        d = d + st.gear.h_hist(j);
        past[j] = d;
    }
    reduceord_interp(st, h, past);
}

// Starts a run from y with first trial step h0 (s): order 1, derivative
// columns and older step sizes cleared. h_hist(1), steps_at_order,
// fail_count, corr, corr_prev and gearfact keep what st held before (an
// earlier run, or zeros for a fresh state).
template <int N>
void init_gear(GearState<N>& st, const Vec<double, N>& y, double h0) {
    for (int k = 1; k <= N; ++k) {
        st.gear.zn(k, 1) = y(k);
        for (int j = 2; j <= gear_n_cols; ++j) st.gear.zn(k, j) = 0.0;
    }
    for (int j = 2; j <= gear_n_hist; ++j) st.gear.h_hist(j) = 0.0;
    st.gearint.order = 1;
    st.gear.h_cur = h0;
}

namespace gear_detail {

// One attempt: predict, coefficients, iteration matrix, corrector,
// correction and error estimates. Ends with the corrector's outcome; zn
// holds the prediction either way. Inlined into gearstep, and that into
// its caller, as the compiler chose before the formulas' own error
// constants were added: the step of every setting is one body.
template <int N, class System>
[[gnu::always_inline]] inline Corrector attempt(GearState<N>& st, NewtonWork<N>& nw, System& sys, double h, std::int32_t flag,
                  const Vec<double, N>& wconv, Vec<double, N>& yp, Vec<double, N>& yc, Vec<double, 3>& errs,
                  double eps, bool bdf = false, bool bdf_error = false) {
    Vec<double, N> z1p;
    gearpredict(st);
    for (int k = 1; k <= N; ++k) {
        yp(k) = st.gear.zn(k, 1);
        z1p(k) = st.gear.zn(k, 2);
        yc(k) = yp(k);
    }
    calcel(st, h, flag, bdf, bdf_error);
    const double r = 1.0 / st.gear.el(2);
    sys.iteration_matrix(h * r, yp, nw.gequa.iter_matrix);
    const Corrector outcome = run_corrector(nw, sys, h, r, yp, z1p, wconv, yc, eps);
    for (int k = 1; k <= N; ++k) st.gear.corr(k) = yc(k) - yp(k);
    calcerrors(st, flag, errs, yp, yc);
    return outcome;
}

// Whether the ratio accept_safety * x^(1/n) of a candidate is provably at
// most t, without forming the power: x^(1/n) < 4 t follows from
// x < (4 t (1 - 1e-9))^n, whose computed value errs by far less than the
// factor (1 - 1e-9)^n below 1 leaves (n <= 12 products, each rounded once;
// an overflow to infinity still bounds every finite x). The correctly
// rounded power is then at most the double 4 t, and a quarter of it at most
// t. A NaN, a negative x, t outside (0, 1e300] or a power that is not a
// normal double gives false.
inline bool ratio_at_most(double x, int n, double t) {
    if (!(t > 0.0 && t <= 1e300 && x >= 0.0)) return false;
    const double p = ipow((4.0 * t) * (1.0 - 1e-9), n);
    return p >= 0x1p-1022 && x < p;
}

// reference::choose_order_plain (tests/support), bit for bit, with fewer powers. r_same is formed
// first (the powers are pure functions: the same operands give the same
// bits in any order). Where the ratio of a candidate is provably below
// r_same by more than the bias (by the margin of ratio_at_most's bound t),
// its exact value is not needed:
//  - no other candidate can win: r_same wins;
//  - only down provably loses: up wins if r_same does not beat it, as
//    down stays more than 0.00008 below any such up and cannot replace it,
//    and where down would replace up, r_same beats down in turn.
// Otherwise the plain comparisons, with r_same as formed.
inline void choose_order(int q, std::int32_t flag, const Vec<double, 3>& errs, double eps, double& ratio,
                         std::int32_t& change) {
    const double r_same = accept_safety * cr::pow(eps / errs(1), 0.5 / (q + 1));
    const bool up_exists = flag == 1 && q <= gear_max_order - 1;
    const bool down_exists = flag == 1 && q > 1;
    // Any candidate c <= t has r_same - c >= 0.00109 exactly (t rounds by
    // far less than r_same * 1e-12), whose rounded difference exceeds the bias.
    const double t = (r_same - 0.0011) - r_same * 1e-12;
    const bool up_loses = !up_exists || ratio_at_most(eps / errs(3), 2 * (q + 2), t);
    const bool down_loses = !down_exists || ratio_at_most(eps / errs(2), 2 * q, t);
    ratio = 0.0;
    change = 0;
    if (up_loses && down_loses) {
        // With no other candidate the plain comparison with 0 decides
        // (false for a NaN); a candidate that lost implies r_same > 0.0011.
        if (r_same - ratio > order_bias) ratio = r_same;
        return;
    }
    if (up_exists) {
        change = +1;
        ratio = accept_safety * cr::pow(eps / errs(3), 0.5 / (q + 2));
    }
    if (down_exists && !(up_exists && down_loses)) {
        const double r_down = accept_safety * cr::pow(eps / errs(2), 0.5 / q);
        if (r_down - ratio > order_bias) {
            ratio = r_down;
            change = -1;
        }
    }
    if (r_same - ratio > order_bias) {
        ratio = r_same;
        change = 0;
    }
}

// Acceptance: corrects the Nordsieck array, picks the order (one
// up, one down or the same) with the largest safe step ratio, limits the
// ratio, changes the order and rescales zn to the next step. Always ends
// with y at t + dt_taken and h the next proposal.
template <int N>
void accept_step(GearState<N>& st, Vec<double, N>& y, const Vec<double, N>& yc, double& h, double& dt_taken,
                 double t, double t_end, std::int32_t flag, const Vec<double, 3>& errs, double eps,
                 bool bdf_error = false) {
    Gear<N>& gear = st.gear;
    Gearint& gearint = st.gearint;
    const int q = gearint.order;
    for (int k = 1; k <= N; ++k) y(k) = yc(k);
    // zn(k, j) + el(j) corr(k), two rows a pair (each lane its own sum), so
    // that the pair loads of rescale and of the next prediction find the
    // values in single stores.
    for (int j = 1; j <= q + 1; ++j) {
        const leqs_detail::Pair e = {gear.el(j), gear.el(j)};
        int k = 1;
        for (; k + 1 <= N; k += 2)
            leqs_detail::storeu(&gear.zn(k, j),
                                leqs_detail::loadu(&gear.zn(k, j)) + e * leqs_detail::loadu(&gear.corr(k)));
        if (k == N) gear.zn(k, j) = gear.zn(k, j) + gear.el(j) * gear.corr(k);
    }
    for (int k = 1; k <= N; ++k) gear.corr_prev(k) = gear.corr(k);

    double ratio = 0.0;
    std::int32_t change = 0;
    choose_order(q, flag, errs, eps, ratio, change);

    dt_taken = h;
    steplimiter(ratio, t, h, t_end, change);

    if (change == -1) {
        if (bdf_error) {
            reduceord_after_step(st, h);
        } else {
            reduceord(st, h);
        }
        gearint.order = gearint.order - 1;
        gearint.steps_at_order = 0;
    } else if (change == +1) {
        gearint.order = gearint.order + 1;
        gearint.steps_at_order = 0;
        // The new highest derivative starts from nothing.
        for (int k = 1; k <= N; ++k) gear.zn(k, gearint.order + 1) = 0.0;
    }

    for (int j = gear_n_hist; j >= 2; --j) gear.h_hist(j) = gear.h_hist(j - 1);
    gear.h_hist(1) = h;

    rescale(st, ratio);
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
template <int N>
Rejection reject_step(GearState<N>& st, const Vec<double, N>& y, double& h, double& dt_taken, Corrector outcome,
                      const Vec<double, 3>& errs, io::Console& console, double eps, bool bdf_error = false) {
    Gear<N>& gear = st.gear;
    Gearint& gearint = st.gearint;
    gearint.fail_count = gearint.fail_count + 1;
    if (gearint.fail_count >= fail_give_up) {
        std::string line = "NO CONVERGENCE";
        fmt::put_i(line, gearint.fail_count, 7);
        line += " ITERATIONS";
        console.line(line);
        return Rejection::gave_up;
    }

    gearretract(st);

    if (gearint.fail_count == fail_fall_back) {
        // Back to order 1 with the same step; zn(k, 1) stays as retracted.
        while (gearint.order > 1) {
            if (bdf_error) {
                reduceord_before_step(st, h);
            } else {
                reduceord(st, h);
            }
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
        double ratio = reject_safety * cr::pow(eps / errs(1), 1.0 / (q + 1));
        ratio = ratio < reject_ratio_max ? ratio : reject_ratio_max;  // NaN gives the maximum
        ratio = ratio > reject_ratio_min ? ratio : reject_ratio_min;
        h = ratio * h;
        rescale(st, ratio);
        for (int k = 1; k <= N; ++k) gear.zn(k, 1) = y(k);
    }

    dt_taken = h;
    gear.h_cur = h;
    return Rejection::rejected;
}

}  // namespace gear_detail

// One step from time t (s) with trial step h (s) towards the end t_end (s)
// of the integration; the system must be prepared for t + h. status on
// entry: 0 for a new step, -1 for a retry. Ends accepted (status 0, y at
// t + dt_taken, h the next proposal), rejected (status -1, y at t,
// h = dt_taken the step to retry), or gave up at the tenth failed attempt
// (the give-up line on console, then status 0 with y at t and h, dt_taken
// untouched: a caller that goes on treats it as accepted). The context
// holds what the step works on besides these: the integrator, the system,
// the console and the settings.
template <int N, class System>
[[gnu::always_inline]] inline StepOutcome gearstep(const GearContext<N, System>& ctx, Vec<double, N>& y, double& h,
                                                   double& dt_taken, double t, double t_end, std::int32_t& status) {
    using namespace gear_detail;
    GearState<N>& st = ctx.st;
    NewtonWork<N>& nw = ctx.nw;
    System& sys = ctx.sys;
    io::Console& console = ctx.console;
    const GearSettings& settings = ctx.settings;
    Vec<double, N> wconv;
    Vec<double, N> yp;
    Vec<double, N> yc;
    Vec<double, 3> errs;
    std::int32_t flag = 0;
    const double eps = settings.eps;
    begin_step(st, y, wconv, h, status, flag, settings.weight_floor);
    for (;;) {
        const Corrector outcome = attempt(st, nw, sys, h, flag, wconv, yp, yc, errs,
                                          settings.corrector_eps > 0.0 ? settings.corrector_eps : eps,
                                          settings.bdf_corrector, settings.bdf_error);
        if (outcome == Corrector::converged && (settings.accept_if_converged || errs(1) <= eps)) {
            accept_step(st, y, yc, h, dt_taken, t, t_end, flag, errs, eps, settings.bdf_error);
            if (settings.bdf_error) st.gearfact.coef_k_prev = st.gearfact.coef_d;
            status = step_accepted;
            return StepOutcome::accepted;
        }
        switch (reject_step(st, y, h, dt_taken, outcome, errs, console, eps, settings.bdf_error)) {
            case Rejection::retry_at_once:
                continue;
            case Rejection::rejected:
                status = step_rejected;
                return StepOutcome::rejected;
            case Rejection::gave_up:
                status = step_accepted;
                return StepOutcome::gave_up;
        }
    }
}

}  // namespace bbn
