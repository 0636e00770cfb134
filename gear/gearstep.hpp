// Variable-order (1 to 5), variable-step Gear integrator in Nordsieck form
// for the stiff reaction network, with a modified Newton corrector on the
// analytic Jacobian.
#pragma once
#include <cstdint>

#include "network/nuclides.hpp"
#include "platform/array.hpp"

namespace bbn {

inline constexpr int gear_max_order = 5;
inline constexpr int gear_n_hist = 7;  // remembered step sizes
inline constexpr int gear_n_cols = 7;  // Nordsieck columns kept

// Step outcome as the caller sees it.
inline constexpr std::int32_t step_accepted = 0;
inline constexpr std::int32_t step_rejected = -1;

struct Gear {
    Vec<double, gear_n_hist> h_hist;  // sizes of the latest accepted steps, (1) the latest, s
    Vec<double, 8> el;                // corrector coefficients of the current order, el(1) = 1
    Vec<double, 8> corr_prev;         // correction of the last accepted step
    Vec<double, 8> corr;              // correction of the current attempt (corrected - predicted)
    Mat<n_nuc, gear_n_cols> zn;       // Nordsieck array: column j holds h^(j-1)/(j-1)! d^(j-1)y/dt^(j-1)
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
};

struct Gearint {
    std::int32_t order;           // current order q, 1..5
    std::int32_t steps_at_order;  // steps begun since the last change of order
    std::int32_t fail_count;      // failed attempts of the current step
};

extern Gear gear;
extern Gearfact gearfact;
extern Gearint gearint;

// Starts a run from y with first trial step h0 (s): order 1, derivative
// columns and older step sizes cleared. h_hist(1), steps_at_order,
// fail_count, corr, corr_prev and gearfact keep what an earlier run left.
void init_gear(const Abund& y, double h0);

// One step from time t (s) with trial step h (s); the rates of gnurate must
// be those at t + h. status on entry: 0 for a new step, -1 for a retry.
// Ends with status 0 (accepted: y at t + dt_taken, h the next proposal),
// status -1 (rejected: y at t, h = dt_taken the step to retry), or, at the
// tenth failed attempt, the give-up line and status 0 with y at t and
// h, dt_taken untouched.
void gearstep(Abund& y, double& h, double& dt_taken, double t, std::int32_t& status);

// Auxiliary routines of gearstep (exposed for the tests).

// Taylor extrapolation of the Nordsieck array to the end of the step.
void gearpredict();
// Undoes gearpredict.
void gearretract();
// Corrector coefficients el and error constants gearfact for step h at the
// current order; the order-change constants only when flag is nonzero.
void calcel(double h, std::int32_t flag);
// errs(1) error at the current order, errs(2) and errs(3) at orders q - 1
// and q + 1 (0 when flag is zero); yp predicted, yc corrected abundances.
void calcerrors(std::int32_t flag, Vec<double, 3>& errs, const Abund& yp, const Abund& yc);
// Bounds the next step ratio to [0.1, 10] and cuts it so that the next step
// ends at the last time of the history table; a cut cancels the change of
// order.
void steplimiter(double& ratio, double t, double h, std::int32_t& change);
// Adjusts columns 3..q of zn for dropping column q + 1 (step h, order q
// before the decrease); the caller lowers the order.
void reduceord(double h);

}  // namespace bbn
