#include "weak/weak_integrands.hpp"

#include <cmath>

#include "params/params.hpp"
#include "weak/weak_functions.hpp"
#include "weak/weak_kernels.hpp"

namespace bbn {

namespace wk = weak_kernels;

namespace {
// Q as written into the integrands; it equals wk_pen.q_mev, which the
// functions of the thermal weights read.
constexpr double q_int = phys::q_np;

double energy(double p) { return std::sqrt(p * p + wk::m_e2); }
}  // namespace

// The antineutrino energy y = Q - E is positive only below p_max; the
// logarithm of Sirlin's function is infinite at p_max.
double dlambrc0(double p) {
    const double e = energy(p);
    const double y = q_int - e;
    return fermi_f(e) * (p * p) * (y * y) * rcza(e, y);
}

double dlambrcfm(double p) {
    const double e = energy(p);
    const double y = q_int - e;
    return chi_fm(e, "0") * (fermi_f(e) * rcza(e, y)) * (p * p);
}

// The Coulomb factor of x = -E is 1 (a positron); Q + E is the energy of the
// emitted antineutrino, |Q - E| that of the neutrino absorbed (E > Q) or the
// antineutrino emitted (E < Q).
double dgam_np_rc0(double p) {
    const double e = energy(p);
    const double t1 = fermi_fp(e) * rcza(e, std::fabs(q_int - e)) * chi_p(e);
    const double t2 = fermi_fp(-e) * rcza(e, q_int + e) * chi_p(-e);
    return (t2 + t1) * (p * p);
}

double dgam_np_rcfm(double p) {
    const double e = energy(p);
    const double t1 = fermi_fp(e) * rcza(e, std::fabs(q_int - e)) * chi_fm(e, "+");
    const double t2 = fermi_fp(-e) * rcza(e, q_int + e) * chi_fm(-e, "+");
    return (t2 + t1) * (p * p);
}

// Here x = +E is a positron leaving with an absorbed antineutrino of energy
// Q + E, x = -E an electron entering (Coulomb factor F(E)).
double dgam_pn_rc0(double p) {
    const double e = energy(p);
    const double t1 = fermi_fm(e) * rcza(e, q_int + e) * chi_m(e);
    const double t2 = fermi_fm(-e) * rcza(e, std::fabs(q_int - e)) * chi_m(-e);
    return (t2 + t1) * (p * p);
}

double dgam_pn_rcfm(double p) {
    const double e = energy(p);
    const double t1 = fermi_fm(e) * rcza(e, q_int + e) * chi_fm(e, "-");
    const double t2 = fermi_fm(-e) * rcza(e, std::fabs(q_int - e)) * chi_fm(-e, "-");
    return (t2 + t1) * (p * p);
}

// Same operations as dlambrc0 and dlambrcfm, each shared value formed once.
void dlamb_pair(double p, double* out) {
    const double e = energy(p);
    const double pp = p * p;
    const double y = q_int - e;
    const double fe = wk::fermi_of_beta(wk::beta_of(e));
    const double rc = wk::rcza_y(wk::sirlin_e(e, wk::beta_of(e)), y);
    const double q = wk_pen.q_mev;
    const double chi0 = wk::chi_fm_zero(e, q - e, wk::chi_pos, wk::nucleon_mass(wk::chi_pos, q), wk::momentum2(e));
    out[0] = fe * pp * (y * y) * rc;
    out[1] = chi0 * (fe * rc) * pp;
}

// Same operations as the four thermal integrands. E > 0, so the Coulomb
// factors are F(E) for the electron terms and exactly 1 for the positron
// terms. The four neutrino energies are E - Q, -E - Q (n -> p) and E + Q,
// -E + Q (p -> n), each with one exponential shared by the thermal weight and
// the mass correction; the electron factor ge_fd(-x) has one exponential for
// each sign of x.
void dgam_quad(double p, const bool* active, double* out) {
    const double e = energy(p);
    const double pp = p * p;
    const double beta = wk::beta_of(e);
    const double fe = wk::fermi_of_beta(beta);
    const wk::SirlinE se = wk::sirlin_e(e, beta);
    const double f_lo = fe * wk::rcza_y(se, std::fabs(q_int - e));  // fermi_fp(E) rcza(E, |Q-E|), = fermi_fm(-E) ...
    const double f_hi = 1.0 * wk::rcza_y(se, q_int + e);            // fermi_fp(-E) rcza(E, Q+E), = fermi_fm(E) ...

    const double q = wk_pen.q_mev;
    const double kt = wk_pen.kt_mev;
    const double kt_nu = wk_pen.kt_nu_mev;
    const double ge_pos = wk::occ(wk::exq(-e / kt));  // ge_fd(-x) at x = +E
    const double ge_neg = wk::occ(wk::exq(e / kt));   // ge_fd(-x) at x = -E
    const double p2 = wk::momentum2(e);               // chi_fm's p^2, the same for x = +E and -E

    if (active[0] || active[2]) {
        const double y_pos = e - q;
        const double y_neg = -e - q;
        const double b_pos = wk::exq(y_pos / kt_nu);
        const double b_neg = wk::exq(y_neg / kt_nu);
        if (active[0]) {
            const double chi_pos = y_pos * y_pos * wk::occ(b_pos) * ge_pos;
            const double chi_neg = y_neg * y_neg * wk::occ(b_neg) * ge_neg;
            out[0] = (f_hi * chi_neg + f_lo * chi_pos) * pp;
        }
        if (active[2]) {
            const double m = wk::nucleon_mass(wk::chi_pos, q);
            const double fm_pos =
                wk::chi_fm_thermal(e, y_pos, wk::chi_pos, m, kt, ge_pos, wk::gset(y_pos, kt_nu, b_pos), p2);
            const double fm_neg =
                wk::chi_fm_thermal(-e, y_neg, wk::chi_pos, m, kt, ge_neg, wk::gset(y_neg, kt_nu, b_neg), p2);
            out[2] = (f_hi * fm_neg + f_lo * fm_pos) * pp;
        }
    }
    if (active[1] || active[3]) {
        const double y_pos = e + q;
        const double y_neg = -e + q;
        const double b_pos = wk::exq(y_pos / kt_nu);
        const double b_neg = wk::exq(y_neg / kt_nu);
        if (active[1]) {
            const double chi_pos = y_pos * y_pos * wk::occ(b_pos) * ge_pos;
            const double chi_neg = y_neg * y_neg * wk::occ(b_neg) * ge_neg;
            out[1] = (f_lo * chi_neg + f_hi * chi_pos) * pp;
        }
        if (active[3]) {
            const double m = wk::nucleon_mass(wk::chi_neg, q);
            const double fm_pos =
                wk::chi_fm_thermal(e, y_pos, wk::chi_neg, m, kt, ge_pos, wk::gset(y_pos, kt_nu, b_pos), p2);
            const double fm_neg =
                wk::chi_fm_thermal(-e, y_neg, wk::chi_neg, m, kt, ge_neg, wk::gset(y_neg, kt_nu, b_neg), p2);
            out[3] = (f_lo * fm_neg + f_hi * fm_pos) * pp;
        }
    }
}

}  // namespace bbn
