// The four-lane vectors of the AVX copy below never cross a function
// boundary (everything that takes them is inlined into it), so the ABI of
// passing them, of which GCC warns, does not arise.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "weak/weak_integrands.hpp"

#include <cmath>
#include <cstdint>

#include "crmath/crmath.hpp"
#include "params/params.hpp"
#include "weak/weak_functions.hpp"
#include "weak/weak_kernels.hpp"

namespace bbn {

namespace wk = weak_kernels;

namespace {
// Q as written into the integrands; it equals q_mev of the row, which the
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

double dlambrcfm(const WkPen& w, double p) {
    const double e = energy(p);
    const double y = q_int - e;
    return chi_fm(w, e, "0") * (fermi_f(e) * rcza(e, y)) * (p * p);
}

// The Coulomb factor of x = -E is 1 (a positron); Q + E is the energy of the
// emitted antineutrino, |Q - E| that of the neutrino absorbed (E > Q) or the
// antineutrino emitted (E < Q).
double dgam_np_rc0(const WkPen& w, double p) {
    const double e = energy(p);
    const double t1 = fermi_fp(e) * rcza(e, std::fabs(q_int - e)) * chi_p(w, e);
    const double t2 = fermi_fp(-e) * rcza(e, q_int + e) * chi_p(w, -e);
    return (t2 + t1) * (p * p);
}

double dgam_np_rcfm(const WkPen& w, double p) {
    const double e = energy(p);
    const double t1 = fermi_fp(e) * rcza(e, std::fabs(q_int - e)) * chi_fm(w, e, "+");
    const double t2 = fermi_fp(-e) * rcza(e, q_int + e) * chi_fm(w, -e, "+");
    return (t2 + t1) * (p * p);
}

// Here x = +E is a positron leaving with an absorbed antineutrino of energy
// Q + E, x = -E an electron entering (Coulomb factor F(E)).
double dgam_pn_rc0(const WkPen& w, double p) {
    const double e = energy(p);
    const double t1 = fermi_fm(e) * rcza(e, q_int + e) * chi_m(w, e);
    const double t2 = fermi_fm(-e) * rcza(e, std::fabs(q_int - e)) * chi_m(w, -e);
    return (t2 + t1) * (p * p);
}

double dgam_pn_rcfm(const WkPen& w, double p) {
    const double e = energy(p);
    const double t1 = fermi_fm(e) * rcza(e, q_int + e) * chi_fm(w, e, "-");
    const double t2 = fermi_fm(-e) * rcza(e, std::fabs(q_int - e)) * chi_fm(w, -e, "-");
    return (t2 + t1) * (p * p);
}

// The operations of dlambrc0 and dlambrcfm, each shared value formed once.
void dlamb_pair(const WkPen& w, double p, double* out) {
    const double e = energy(p);
    const double pp = p * p;
    const double y = q_int - e;
    const double beta = wk::beta_of(e);
    const double fe = wk::fermi_of_beta(beta);
    const double rc = wk::rcza_y(wk::sirlin_e(e, beta), y);
    const double q = w.q_mev;
    const double chi0 = wk::chi_fm_zero(e, q - e, wk::chi_pos, wk::nucleon_mass(wk::chi_pos, q), wk::momentum2(e));
    out[0] = fe * pp * (y * y) * rc;
    out[1] = chi0 * (fe * rc) * pp;
}

// E > 0, so the Coulomb factor is F(E) for the electron terms and exactly 1
// for the positron terms; the electron terms take rcza(E, |Q - E|), the
// positron terms rcza(E, Q + E). Sirlin's function shares its velocity
// parts between the two.
ElectronTerms electron_terms(double p, double q) {
    ElectronTerms el;
    el.e = energy(p);
    el.pp = p * p;
    const double beta = wk::beta_of(el.e);
    const double fe = wk::fermi_of_beta(beta);
    const wk::SirlinE se = wk::sirlin_e(el.e, beta);
    el.f_lo = fe * wk::rcza_y(se, std::fabs(q_int - el.e));  // fermi_fp(E) rcza(..) = fermi_fm(-E) rcza(..)
    el.f_hi = 1.0 * wk::rcza_y(se, q_int + el.e);            // fermi_fp(-E) rcza(..) = fermi_fm(E) rcza(..)
    el.p2 = wk::momentum2(el.e);
    const wk::Lanes m3 = 3.0 * wk::Lanes{wk::nucleon_mass(wk::chi_pos, q), wk::nucleon_mass(wk::chi_neg, q)};
    el.w = el.p2 / (m3 * el.e);
    return el;
}

ThermalRow thermal_row(const WkPen& w) {
    ThermalRow row;
    row.q = w.q_mev;
    row.kt = w.kt_mev;
    row.kt_nu = w.kt_nu_mev;
    row.chi = wk::chi_args_both(row.q, row.kt);
    return row;
}

void dgam_quad(const WkPen& w, double p, const bool* active, double* out) {
    dgam_quad_terms(thermal_row(w), electron_terms(p, w.q_mev), active, out);
}

namespace {
// The exponentials of one momentum that dgam_quad_terms needs: the electron
// factors ge_fd(-x) of both signs of x and the neutrino occupations b.
struct NodeExps {
    double ge_pos;     // ge_fd(-x) at x = +E
    double ge_neg;     // ge_fd(-x) at x = -E
    wk::Lanes b_pos;   // exq_nu((E - Q) / kT_nu), exq_nu((E + Q) / kT_nu)
    wk::Lanes b_neg;   // exq_nu(-(E + Q) / kT_nu), exq_nu(-(E - Q) / kT_nu)
};

// (-a) / b is -(a / b), and -E - Q is -(E + Q) and -E + Q is -(E - Q)
// (up to the sign of a zero, which exq does not see): one quotient serves
// both signs of x. Above ze = 40, exq(-ze) < 2^-53, so 1 + exq(-ze) rounds
// to 1 and ge_pos is 1.
inline double electron_quotient(const ThermalRow& row, double e) { return e / row.kt; }
inline wk::Lanes neutrino_quotients(const ThermalRow& row, double e) {
    const wk::Lanes y_pos = {e - row.q, e + row.q};
    return y_pos / row.kt_nu;
}
inline void set_ge(NodeExps& x, double ze, double exq_pos, double exq_neg) {
    if (ze > 40.0) {
        x.ge_pos = 1.0;
        x.ge_neg = wk::occ(exq_neg);
    } else {
        const wk::Lanes ge = wk::occ(wk::Lanes{exq_pos, exq_neg});
        x.ge_pos = ge[0];
        x.ge_neg = ge[1];
    }
}

// The exponentials of the momentum of energy e.
[[gnu::always_inline]] inline void node_exps(const ThermalRow& row, double e, NodeExps& x) {
    const double ze = electron_quotient(row, e);
    const double exq_pos = ze > 40.0 ? 0.0 : wk::exq(-ze);  // not used above 40
    set_ge(x, ze, exq_pos, wk::exq(ze));
    const wk::Lanes z_pos = neutrino_quotients(row, e);
    x.b_pos = wk::Lanes{wk::exq_nu(z_pos[0], row.kt_nu), wk::exq_nu(z_pos[1], row.kt_nu)};
    x.b_neg = wk::Lanes{wk::exq_nu(-z_pos[1], row.kt_nu), wk::exq_nu(-z_pos[0], row.kt_nu)};
}

// gset takes the short forms when every lane of b is small (1 + b is 1) or
// every lane large.
inline bool gset_short(wk::Lanes b) { return wk::all_one(1.0 + b) || wk::all_above(b, wk::b_high); }

// The mass correction of both signs of x in the four lanes of one vector:
// gset_mid, which gives the closed forms' values for any b (so lane by lane
// the values gset gives), and chi_fm_thermal on the lanes side by side, with
// x, ge, w and wt lane by lane the values of the two calls. Lanes 0, 1 are
// the x = +E values, 2, 3 the x = -E values.
[[gnu::always_inline]] inline void fm_wide(const ThermalRow& row, const wk::ChiArgs<wk::Lanes4>& chi4,
                                           const ElectronTerms& el, const NodeExps& x, wk::Lanes wt,
                                           wk::Lanes& fm_pos, wk::Lanes& fm_neg) {
    using wk::Lanes4;
    const double e = el.e;
    const double q = row.q;
    const Lanes4 y = {e - q, e + q, -e - q, -e + q};
    const Lanes4 b = {x.b_pos[0], x.b_pos[1], x.b_neg[0], x.b_neg[1]};
    const Lanes4 xs = {e, e, -e, -e};
    const Lanes4 ge = {x.ge_pos, x.ge_pos, x.ge_neg, x.ge_neg};
    const Lanes4 w = {el.w[0], el.w[1], -el.w[0], -el.w[1]};
    const Lanes4 wt4 = {wt[0], wt[1], -wt[0], -wt[1]};
    const Lanes4 fm = wk::chi_fm_thermal(xs, y, chi4, ge, wk::gset_mid(y, row.kt_nu, b), el.p2, w, wt4);
    fm_pos = wk::Lanes{fm[0], fm[1]};
    fm_neg = wk::Lanes{fm[2], fm[3]};
}

// chi of the row in four lanes: the two directions twice.
[[gnu::always_inline]] inline void two(wk::Lanes v, wk::Lanes4& o) { o = wk::Lanes4{v[0], v[1], v[0], v[1]}; }
[[gnu::always_inline]] inline void chi_wide(const wk::ChiArgs<wk::Lanes>& c, wk::ChiArgs<wk::Lanes4>& c4) {
    two(c.cp, c4.cp);
    two(c.cm, c4.cm);
    two(c.sum, c4.sum);
    two(c.mass, c4.mass);
    c4.t = c.t;
    two(c.k3, c4.k3);
    two(c.k4, c4.k4);
    two(c.k5, c4.k5);
    two(c.k6, c4.k6);
    two(c.k8, c4.k8);
    two(c.m3, c4.m3);
}

// The rest of dgam_quad_terms once the exponentials are known. With chi4
// (Wide), a node at which either sign needs the full forms of gset takes
// fm_wide instead.
template <bool Wide>
[[gnu::always_inline]] inline void dgam_quad_rest(const ThermalRow& row, const wk::ChiArgs<wk::Lanes4>* chi4,
                                                  const ElectronTerms& el, const NodeExps& x, const bool* active,
                                                  double* out) {
    using wk::Lanes;
    const double e = el.e;
    const double q = row.q;
    const double kt_nu = row.kt_nu;
    const double ge_pos = x.ge_pos;
    const double ge_neg = x.ge_neg;
    const Lanes y_pos = {e - q, e + q};
    const Lanes y_neg = {-e - q, -e + q};
    const Lanes b_pos = x.b_pos;
    const Lanes b_neg = x.b_neg;
    const Lanes f_pos = {el.f_lo, el.f_hi};  // electron leaving n -> p, positron leaving p -> n
    const Lanes f_neg = {el.f_hi, el.f_lo};  // positron entering n -> p, electron entering p -> n

    if (active[0] || active[1]) {
        const Lanes chi_pos = y_pos * y_pos * wk::occ(b_pos) * ge_pos;  // chi_p(E), chi_m(E)
        const Lanes chi_neg = y_neg * y_neg * wk::occ(b_neg) * ge_neg;  // chi_p(-E), chi_m(-E)
        const Lanes r = (f_neg * chi_neg + f_pos * chi_pos) * el.pp;
        if (active[0]) out[0] = r[0];
        if (active[1]) out[1] = r[1];
    }
    if (active[2] || active[3]) {
        // a / (3 M (-E)) is -(a / (3 M E)).
        const Lanes wt = row.chi.t * el.p2 / (row.chi.m3 * e);
        Lanes fm_pos = {0.0, 0.0};  // set below, by one of the two forms
        Lanes fm_neg = {0.0, 0.0};
        bool wide = false;
        if constexpr (Wide) {
            if (!(gset_short(b_pos) && gset_short(b_neg))) {
                fm_wide(row, *chi4, el, x, wt, fm_pos, fm_neg);
                wide = true;
            }
        }
        if (!wide) {
            fm_pos = wk::chi_fm_thermal(e, y_pos, row.chi, ge_pos, wk::gset(y_pos, kt_nu, b_pos), el.p2, el.w, wt);
            fm_neg =
                wk::chi_fm_thermal(-e, y_neg, row.chi, ge_neg, wk::gset(y_neg, kt_nu, b_neg), el.p2, -el.w, -wt);
        }
        const Lanes r = (f_neg * fm_neg + f_pos * fm_pos) * el.pp;
        if (active[2]) out[2] = r[0];
        if (active[3]) out[3] = r[1];
    }
}
}  // namespace

// The four neutrino energies are E - Q, E + Q at x = +E and -E - Q, -E + Q
// at x = -E (n -> p, p -> n); each has one exponential, shared by the
// thermal weight and the mass correction, and the electron factor ge_fd(-x)
// one for each sign of x. The two directions run side by side in the lanes
// of one vector: lane 0 n -> p, lane 1 p -> n.
void dgam_quad_terms(const ThermalRow& row, const ElectronTerms& el, const bool* active, double* out) {
    NodeExps x;
    node_exps(row, el.e, x);
    dgam_quad_rest<false>(row, nullptr, el, x, active, out);
}

namespace {
template <bool Wide>
[[gnu::always_inline]] inline void dgam_quad_nodes(const ThermalRow& row, const ElectronTerms* const* els, int n,
                                                   const bool* active, double (*out)[4]) {
    wk::ChiArgs<wk::Lanes4> chi4;
    if constexpr (Wide) chi_wide(row.chi, chi4);
    NodeExps x[2];
    if (n > 0) node_exps(row, els[0]->e, x[0]);
    for (int m = 0; m < n; ++m) {
        if (m + 1 < n) node_exps(row, els[m + 1]->e, x[(m + 1) & 1]);
        dgam_quad_rest<Wide>(row, &chi4, *els[m], x[m & 1], active, out[m]);
    }
}

// The copy for processors with AVX: there a division of four lanes costs
// about what one of two lanes costs, so the mass corrections of both signs
// of x run in one vector.
[[gnu::target("avx")]] void dgam_quad_nodes_avx(const ThermalRow& row, const ElectronTerms* const* els, int n,
                                                const bool* active, double (*out)[4]) {
    dgam_quad_nodes<true>(row, els, n, active, out);
}
}  // namespace

namespace {
// ---- Four rows side by side ----
//
// The rows below about 1.2e10 K share their interval, hence their nodes and
// momentum factors; their thermal factors differ only through the two
// temperatures. Four such rows run in the four lanes of one vector, lane i
// for row i, every lane with exactly the IEEE operations the one-row code
// performs for its row: the branches of that code become per-lane selects
// where both sides are formed from the same operands (the clamps of the
// exponentials, the electron factor above ze = 40, the neutrino
// exponentials skipped below -50), and the form of the neutrino derivatives
// is chosen for the four lanes together, which is free: gset_low, gset_high
// and gset_mid give the closed forms' values lane by lane wherever each
// applies (gset_mid everywhere), so any choice valid in every lane gives
// each lane its bits.

using L4 = wk::Lanes4;
typedef std::uint64_t Bits4 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline L4 splat4(double v) { return L4{v, v, v, v}; }
[[gnu::always_inline]] inline L4 select4(Bits4 m, L4 a, L4 b) { return (L4)(((Bits4)a & m) | ((Bits4)b & ~m)); }
[[gnu::always_inline]] inline bool any4(Bits4 m) { return (m[0] | m[1] | m[2] | m[3]) != 0; }
[[gnu::always_inline]] inline bool all4(Bits4 m) { return (m[0] & m[1] & m[2] & m[3]) != 0; }

// wk::exq lane by lane: exp_hi above 700 (and for NaN), exp_lo below -700,
// the correctly rounded exp between (the lanes outside take exp(0) there,
// which settles at once, and are then replaced).
[[gnu::always_inline]] inline L4 exq4(L4 x) {
    const Bits4 le = (Bits4)(x <= splat4(700.0));
    const Bits4 in = le & (Bits4)(x >= splat4(-700.0));
    const L4 out = select4(le, splat4(wk::exp_lo), splat4(wk::exp_hi));
    if (!any4(in)) return out;
    return select4(in, cr::exp(select4(in, x, splat4(0.0))), out);
}

// wk::exq_nu lane by lane.
[[gnu::always_inline]] inline L4 exq_nu4(L4 z, L4 t) {
    const Bits4 skip =
        (Bits4)(z < splat4(-50.0)) & (Bits4)(z >= splat4(-700.0)) & (Bits4)(t > splat4(1e-100));
    if (all4(skip)) return splat4(0.0);
    return select4(skip, splat4(0.0), exq4(select4(skip, splat4(0.0), z)));
}

// 1 / (b + 1), the occupation (wk::occ) lane by lane.
[[gnu::always_inline]] inline L4 occ4(L4 b) { return 1.0 / (b + 1.0); }

// The factors of four rows that depend on the rows alone, lane i from row i.
struct Rows4 {
    double q;                         // Q, MeV (the same for the four rows)
    L4 kt;                            // kT of the electrons, MeV
    L4 kt_nu;                         // kT of the neutrinos, MeV
    L4 t;                             // the electron temperature of the mass correction (chi.t), MeV
    wk::ChiArgs<L4> chi[2];           // mass correction, [0] n -> p, [1] p -> n
};

[[gnu::always_inline]] inline Rows4 rows4_of(const ThermalRow* const* rows) {
    Rows4 r;
    r.q = rows[0]->q;
    for (int i = 0; i < 4; ++i) {
        const ThermalRow& w = *rows[i];
        r.kt[i] = w.kt;
        r.kt_nu[i] = w.kt_nu;
        r.t[i] = w.chi.t;
        for (int d = 0; d < 2; ++d) {
            wk::ChiArgs<L4>& c = r.chi[d];
            c.cp[i] = w.chi.cp[d];
            c.cm[i] = w.chi.cm[d];
            c.sum[i] = w.chi.sum[d];
            c.mass[i] = w.chi.mass[d];
            c.k3[i] = w.chi.k3[d];
            c.k4[i] = w.chi.k4[d];
            c.k5[i] = w.chi.k5[d];
            c.k6[i] = w.chi.k6[d];
            c.k8[i] = w.chi.k8[d];
            c.m3[i] = w.chi.m3[d];
        }
    }
    r.chi[0].t = rows[0]->chi.t;  // not read by the mass correction (k3 .. k8 carry it)
    r.chi[1].t = rows[0]->chi.t;
    return r;
}

// The exponentials of one momentum in four rows (NodeExps lane by lane).
struct NodeExps4 {
    L4 ge_pos;     // ge_fd(-x) at x = +E
    L4 ge_neg;     // ge_fd(-x) at x = -E
    L4 b_pos[2];   // exq_nu((E - Q) / kT_nu), exq_nu((E + Q) / kT_nu)
    L4 b_neg[2];   // exq_nu(-(E + Q) / kT_nu), exq_nu(-(E - Q) / kT_nu)
};

// node_exps lane by lane. Above ze = 40 the one-row code takes ge_pos = 1
// without forming exq(-ze); 1 + exq(-ze) rounds to 1 there, and the select
// gives 1 all the same.
[[gnu::always_inline]] inline void node_exps4(const Rows4& rw, double e, NodeExps4& x) {
    const L4 ze = splat4(e) / rw.kt;
    const Bits4 cold = (Bits4)(ze > splat4(40.0));
    x.ge_neg = occ4(exq4(ze));
    x.ge_pos = splat4(1.0);
    if (!all4(cold)) x.ge_pos = select4(cold, splat4(1.0), occ4(exq4(-ze)));
    const L4 z0 = splat4(e - rw.q) / rw.kt_nu;
    const L4 z1 = splat4(e + rw.q) / rw.kt_nu;
    x.b_pos[0] = exq_nu4(z0, rw.kt_nu);
    x.b_pos[1] = exq_nu4(z1, rw.kt_nu);
    x.b_neg[0] = exq_nu4(-z1, rw.kt_nu);
    x.b_neg[1] = exq_nu4(-z0, rw.kt_nu);
}

// dgam_quad_rest lane by lane, for the four rows; active[i] is row i's.
[[gnu::always_inline]] inline void dgam_quad_rest4(const Rows4& rw, const ElectronTerms& el, const NodeExps4& x,
                                                   const bool (*active)[4], double (*const* out)[4], int m) {
    const double e = el.e;
    const double q = rw.q;
    const double y_pos[2] = {e - q, e + q};
    const double y_neg[2] = {-e - q, -e + q};
    const double f_pos[2] = {el.f_lo, el.f_hi};  // electron leaving n -> p, positron leaving p -> n
    const double f_neg[2] = {el.f_hi, el.f_lo};  // positron entering n -> p, electron entering p -> n
    for (int d = 0; d < 2; ++d) {
        if (!(active[0][d] || active[1][d] || active[2][d] || active[3][d])) continue;
        const L4 chi_pos = splat4(y_pos[d] * y_pos[d]) * occ4(x.b_pos[d]) * x.ge_pos;
        const L4 chi_neg = splat4(y_neg[d] * y_neg[d]) * occ4(x.b_neg[d]) * x.ge_neg;
        const L4 r = (f_neg[d] * chi_neg + f_pos[d] * chi_pos) * el.pp;
        for (int i = 0; i < 4; ++i)
            if (active[i][d]) out[i][m][d] = r[i];
    }
    for (int d = 0; d < 2; ++d) {
        if (!(active[0][2 + d] || active[1][2 + d] || active[2][2 + d] || active[3][2 + d])) continue;
        const wk::ChiArgs<L4>& c = rw.chi[d];
        // a / (3 M (-E)) is -(a / (3 M E)).
        const L4 wt = (rw.t * el.p2) / (c.m3 * e);
        const L4 yp = splat4(y_pos[d]);
        const L4 yn = splat4(y_neg[d]);
        const L4 fm_pos = wk::chi_fm_thermal(splat4(e), yp, c, x.ge_pos, wk::gset(yp, rw.kt_nu, x.b_pos[d]), el.p2,
                                             splat4(el.w[d]), wt);
        const L4 fm_neg = wk::chi_fm_thermal(splat4(-e), yn, c, x.ge_neg, wk::gset(yn, rw.kt_nu, x.b_neg[d]),
                                             el.p2, splat4(-el.w[d]), -wt);
        const L4 r = (f_neg[d] * fm_neg + f_pos[d] * fm_pos) * el.pp;
        for (int i = 0; i < 4; ++i)
            if (active[i][2 + d]) out[i][m][2 + d] = r[i];
    }
}

[[gnu::always_inline]] inline void dgam_quad_rows4(const ThermalRow* const* rows, const ElectronTerms* const* els,
                                                   int n, const bool (*active)[4], double (*const* out)[4]) {
    const Rows4 rw = rows4_of(rows);
    NodeExps4 x[2];
    if (n > 0) node_exps4(rw, els[0]->e, x[0]);
    for (int m = 0; m < n; ++m) {
        if (m + 1 < n) node_exps4(rw, els[m + 1]->e, x[(m + 1) & 1]);
        dgam_quad_rest4(rw, *els[m], x[m & 1], active, out, m);
    }
}

[[gnu::target("avx2")]] void dgam_quad_rows4_avx2(const ThermalRow* const* rows, const ElectronTerms* const* els,
                                                  int n, const bool (*active)[4], double (*const* out)[4]) {
    dgam_quad_rows4(rows, els, n, active, out);
}
}  // namespace

bool rows_block_fast() { return __builtin_cpu_supports("avx2"); }

void dgam_quad_block_rows(const ThermalRow* const* rows, const ElectronTerms* const* els, int n,
                          const bool (*active)[4], double (*const* out)[4]) {
    if (__builtin_cpu_supports("avx2")) {
        dgam_quad_rows4_avx2(rows, els, n, active, out);
    } else {
        dgam_quad_rows4(rows, els, n, active, out);
    }
}

void dgam_quad_block_rows_generic(const ThermalRow* const* rows, const ElectronTerms* const* els, int n,
                                  const bool (*active)[4], double (*const* out)[4]) {
    dgam_quad_rows4(rows, els, n, active, out);
}

// The same operations as dgam_quad_terms, node by node, except that the
// exponentials of the next node are formed before the rest of this one:
// they do not depend on it, so the calls of exp overlap the divisions of
// the mass correction. One call for all nodes of a quadrature level.
//
// On a processor with AVX a copy compiled for it runs: the same IEEE
// operations on the same operands in the same order (AVX has no fused
// multiply-add, and contraction is off), in the three-operand encoding that
// spares most register copies of this long loop body, and with the mass
// correction of both signs of x in one four-lane vector wherever either
// sign needs the full forms of gset. Elsewhere the SSE2 copy runs.
void dgam_quad_block(const ThermalRow& row, const ElectronTerms* const* els, int n, const bool* active,
                     double (*out)[4]) {
    if (__builtin_cpu_supports("avx")) {
        dgam_quad_nodes_avx(row, els, n, active, out);
    } else {
        dgam_quad_nodes<false>(row, els, n, active, out);
    }
}

void dgam_quad_block_sse2(const ThermalRow& row, const ElectronTerms* const* els, int n, const bool* active,
                          double (*out)[4]) {
    dgam_quad_nodes<false>(row, els, n, active, out);
}

}  // namespace bbn
