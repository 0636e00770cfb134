// Neutron-proton interconversion rates: tabulation at the 1000 rows of the
// cosmic history and lookup by interpolation in T9.
#pragma once
#include <cstdint>

#include "numlib/divdif.hpp"
#include "numlib/kermtr.hpp"
#include "params/params.hpp"
#include "platform/array.hpp"
#include "platform/thread_pool.hpp"
#include "thermo/cosmic_history.hpp"
#include "weak/weak_functions.hpp"

namespace bbn {

inline constexpr int n_pen_rows = 1000;  // one table row per history row

// Rates at the history rows, row 1 the hottest.
struct Cpenrate {
    Vec<double, n_pen_rows> pen_rate_np;  // n -> p rate at history row i, s^-1
    Vec<double, n_pen_rows> pen_rate_pn;  // p -> n rate at history row i, s^-1
};

// Lookup table, rows reversed so that T9 ascends: row j is history row 1001 - j.
struct Cpenltab {
    Vec<double, n_pen_rows> pen_t9;     // T9 = 1e-9 hist_temp(1001 - j), ascending
    Vec<double, n_pen_rows> pen_ln_np;  // ln of the n -> p rate, ln(s^-1)
    Vec<double, n_pen_rows> pen_ln_pn;  // ln of the p -> n rate, ln(s^-1)
};

// The history row being computed.
struct Wknpra {
    double z_row;        // m_e / kT, dimensionless
    double temp_row;     // photon temperature, K
    double temp_nu_row;  // neutrino temperature, K
};

// The integrals behind the tables. They depend on the photon and neutrino
// temperatures of the rows alone; tau_n enters only the normalisation that
// weak_tables applies.
struct WeakIntegrals {
    double j0;                           // free-decay integral of the lowest order over m_e^5
    double j1;                           // free-decay integral of the mass correction over m_e^5
    Vec<double, n_pen_rows> n0;          // n -> p lowest order at history row i, MeV^5
    Vec<double, n_pen_rows> p0;          // p -> n lowest order, MeV^5
    Vec<double, n_pen_rows> n1;          // n -> p mass correction, MeV^5
    Vec<double, n_pen_rows> p1;          // p -> n mass correction, MeV^5
};

// The free-decay and the 4000 thermal integrals at the rows of gprotd
// (hist_temp, hist_temp_nu). The rows are independent: with a pool they are
// shared among its threads, with the same doubles for any thread count.
// Reports nothing: the quadrature's error estimates are not looked at.
void weak_integrals(const Gprotd& gprotd, WeakIntegrals& out, ThreadPool* pool = nullptr);

// The thermal integrals of the listed history rows alone (rows[0..n-1],
// each 1..1000), the same doubles as weak_integrals gives for them; the
// other rows and the free-decay integrals of out are left as they are. The
// rows are shared among the threads of pool.
void weak_integrals_rows(const Gprotd& gprotd, const int* rows, int n, WeakIntegrals& out, ThreadPool* pool = nullptr);

// The tables from the integrals, normalised to tau_n of g_param:
// K = 1 / (tau_n (J0 + J1) m_e^5), rates (N1 + N0) K and (P1 + P0) K, then
// their logarithms against T9 from hist_temp.
void weak_tables(const WeakIntegrals& in, const Gprotd& gprotd, const GParam& g_param, Cpenrate& cpenrate,
                 Cpenltab& cpenltab);

// The row records of history row i: its temperatures in wknpra and wk_pen,
// with Q.
void set_weak_row(const Gprotd& gprotd, int i, WkPen& wk_pen, Wknpra& wknpra);

// The two weak rates at one temperature.
struct WeakRates {
    double np;  // n -> p, s^-1
    double pn;  // p -> n, s^-1
};

// Lookup in the weak-rate table by interpolation of the logarithms in T9 of
// degree interp_order; outside the table the logarithms are extrapolated.
// It keeps the bracket of its last lookup (T9 falls slowly through the
// network run); the bracket found does not depend on it.
class WeakLookup {
public:
    WeakLookup(const Cpenltab& cpenltab, std::int32_t interp_order, ErrorMonitor& mon)
        : cpenltab_(cpenltab), interp_order_(interp_order), mon_(mon),
          tables_({cpenltab.pen_ln_np.data(), cpenltab.pen_ln_pn.data()}, cpenltab.pen_t9.data()) {}
    WeakRates pen_sv(double t9);

private:
    const Cpenltab& cpenltab_;
    std::int32_t interp_order_;
    ErrorMonitor& mon_;
    std::int32_t ix_last_ = 0;
    DivdifSet<2> tables_;  // n -> p, p -> n; the divided differences of the last point set
};

}  // namespace bbn
