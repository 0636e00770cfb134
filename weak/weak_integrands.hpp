// Integrands of the neutron-proton rates over the electron momentum p (MeV).
//
// rc0 members carry the lowest-order thermal weight, rcfm members the
// finite-nucleon-mass correction; both with the Fermi function and the
// zero-temperature radiative factor. The zero-temperature pair (free neutron
// decay, 0 <= p < p_max) normalises the rates to the neutron lifetime; the
// thermal members use the temperatures of the row record WkPen of the
// current table row.
#pragma once
#include "weak/weak_functions.hpp"
#include "weak/weak_kernels.hpp"

namespace bbn {

// Free-neutron decay, lowest order: F(E) p^2 y^2 rcza(E, y), y = Q - E.
double dlambrc0(double p);

// Free-neutron decay, mass correction: chi_fm(E, "0") F(E) rcza(E, y) p^2.
double dlambrcfm(const WkPen& w, double p);

// n -> p, lowest order: electron leaving (x = +E) plus positron entering (x = -E).
double dgam_np_rc0(const WkPen& w, double p);

// n -> p, mass correction.
double dgam_np_rcfm(const WkPen& w, double p);

// p -> n, lowest order: positron leaving (x = +E) plus electron entering (x = -E).
double dgam_pn_rc0(const WkPen& w, double p);

// p -> n, mass correction.
double dgam_pn_rcfm(const WkPen& w, double p);

// The two zero-temperature integrands at one p, sharing the energy, the
// Fermi function and the radiative factor: out[0] = dlambrc0(p),
// out[1] = dlambrcfm(w, p), bit for bit, with Q from w.
void dlamb_pair(const WkPen& w, double p, double* out);

// The four thermal integrands at one p, sharing the energy, the Fermi
// function, both radiative factors and the six occupation exponentials:
// out[0] = dgam_np_rc0(w, p), out[1] = dgam_pn_rc0(w, p),
// out[2] = dgam_np_rcfm(w, p), out[3] = dgam_pn_rcfm(w, p), bit for bit.
// Only the entries with active[k] true are computed (an integral that has
// converged needs no more values); the others are left as they are.
void dgam_quad(const WkPen& w, double p, const bool* active, double* out);

// dgam_quad in two parts, so that a caller can keep the factors that do not
// depend on the temperatures: rows with the same integration interval share
// them at every node. The factors of one momentum (and Q):
struct ElectronTerms {
    double e;     // total energy E = sqrt(p^2 + m_e^2), MeV
    double pp;    // p^2 of the phase space, MeV^2
    double f_lo;  // F(E) rcza(E, |Q - E|): electron terms
    double f_hi;  // 1 * rcza(E, Q + E): positron terms
    double p2;    // p^2 as the mass correction forms it, from sqrt(E^2 - m_e^2)
    weak_kernels::Lanes w;  // p2 / (3 M E) of the mass correction, lane 0 n -> p, lane 1 p -> n
};

// The factors at momentum p with the nucleon masses of the mass difference q.
ElectronTerms electron_terms(double p, double q);

// The factors of the thermal integrands that depend on the row alone (the
// values of w when it is formed).
struct ThermalRow {
    double q;      // Q of wk_pen, MeV
    double kt;     // kT of the electrons, MeV
    double kt_nu;  // kT of the neutrinos, MeV
    weak_kernels::ChiArgs<weak_kernels::Lanes> chi;  // mass correction, lane 0 n -> p, lane 1 p -> n
};

ThermalRow thermal_row(const WkPen& w);

// The four thermal integrands from the row and momentum factors (el formed
// with the row's q); dgam_quad(w, p, ...) is
// dgam_quad_terms(thermal_row(w), electron_terms(p, w.q_mev), ...).
void dgam_quad_terms(const ThermalRow& row, const ElectronTerms& el, const bool* active, double* out);

// dgam_quad_terms at n momenta: out[m] as dgam_quad_terms(row, *els[m],
// active, out[m]) sets it, bit for bit (the exponentials of one node are
// formed while the previous node is finished).
void dgam_quad_block(const ThermalRow& row, const ElectronTerms* const* els, int n, const bool* active,
                     double (*out)[4]);

// The copy of dgam_quad_block that processors without AVX run (two-lane SSE2
// vectors throughout), callable on any processor, so that tests can compare
// the two copies bit for bit on one machine.
void dgam_quad_block_sse2(const ThermalRow& row, const ElectronTerms* const* els, int n, const bool* active,
                          double (*out)[4]);

// dgam_quad_block for four rows at the same momenta: with rows[i] formed
// by thermal_row from rows of one Q and els with that Q, out[i][m][k] is set
// to what dgam_quad_block(*rows[i], els, n, active[i], out[i]) sets it to,
// bit for bit, for m < n and every k with active[i][k]; the other entries
// are left as they are. The four rows run in the lanes of one vector.
void dgam_quad_block_rows(const ThermalRow* const* rows, const ElectronTerms* const* els, int n,
                          const bool (*active)[4], double (*const* out)[4]);

// True where dgam_quad_block_rows runs its copy compiled for AVX2; elsewhere
// four rows one by one through dgam_quad_block are cheaper.
bool rows_block_fast();

// The copy of dgam_quad_block_rows compiled for any processor, so that tests
// can compare both copies with dgam_quad_block on one machine.
void dgam_quad_block_rows_generic(const ThermalRow* const* rows, const ElectronTerms* const* els, int n,
                                  const bool (*active)[4], double (*const* out)[4]);

}  // namespace bbn}  // namespace bbn
