/*
 * Gives the tests plain entry points to the weak-rate code: one runs the whole tabulation into the
 * caller's records, the others evaluate single kernels and return the value.
 */
#include "tests/support/reference_weak.hpp"

#include <memory>
#include <string>

#include "platform/errors.hpp"
#include "platform/fortran_format.hpp"
#include "weak/weak_kernels.hpp"

namespace bbn::reference {

namespace wk = weak_kernels;

void pen_rad(const Gprotd& gprotd, const GParam& g_param, Cpenrate& cpenrate, Cpenltab& cpenltab, WkPen& wk_pen,
             Wknpra& wknpra, ThreadPool* pool) {
    // Scratch for this call alone, freed on return; weak_integrals has to fill it before
    // weak_tables reads it.
    auto integrals = std::make_unique<WeakIntegrals>();
    weak_integrals(gprotd, *integrals, pool);
    weak_tables(*integrals, gprotd, g_param, cpenrate, cpenltab);
    // The two calls above are not given wk_pen and wknpra, so they are set here.
    set_weak_row(gprotd, n_pen_rows, wk_pen, wknpra);
}

double spence_g(double b) { return wk::spence(b); }

// Reads only its arguments; beta and R are those of the electron energy e.
double sirlin_g(double e, double y) { return wk::sirlin_y(wk::sirlin_e(e, wk::beta_of(e)), y); }

// Reads kt_nu_mev. An unsupported pair ends the run.
double gferminp(const WkPen& w, double y, std::int32_t n, std::int32_t m) {
    const double t = w.kt_nu_mev;
    const double b = wk::exq(y / t);
    // Without a derivative no factor 1/t arises, so these two forms do not take t.
    if (m == 0) {
        if (n == 0) return wk::g00(b);
        if (n == 2) return wk::g20(y, b);
    } else if (m == 1) {
        if (n == 2) return wk::g21(y, t, b);
        if (n == 3) return wk::g31(y, t, b);
        if (n == 4) return wk::g41(y, t, b);
    } else if (m == 2) {
        if (n == 2) return wk::g22(y, t, b);
        if (n == 3) return wk::g32(y, t, b);
        if (n == 4) return wk::g42(y, t, b);
    }
    // Reached also when m is known but n is not: n = 3, m = 0 enters the first branch, matches
    // neither test and falls through to here.
    std::string line;
    fmt::put_free_start(line);
    fmt::put_text(line, "n, p = ");
    fmt::put_free_int(line, n);
    fmt::put_free_int(line, m);
    throw StopError("in gFerminp", {line});
}

}  // namespace bbn::reference
