// Building blocks of the weak-rate functions, shared by the single-value
// functions (weak_functions.cpp) and the fused integrand evaluators
// (weak_integrands.cpp). Both paths run exactly these operations in exactly
// this order, so a value computed once and reused is bit for bit the value a
// fresh call would give. Internal to the weak-rate stage.
#pragma once
#include <cfloat>
#include <cmath>

#include "crmath/crmath.hpp"
#include "numlib/ipow.hpp"
#include "params/params.hpp"

namespace bbn::weak_kernels {

inline constexpr double m_e = phys::m_e;                     // electron rest energy, MeV
inline constexpr double m_e2 = 0.26111992291531066;          // m_e^2, MeV^2
inline constexpr double two_pi_alpha = 0.04585061843593389;  // 2 pi alpha
inline constexpr double alpha_2pi = 0.001161409732665504;    // alpha / (2 pi)
inline constexpr double sirlin_const = 21.79628300329088;    // 3 ln(m_p / m_e) - 3/4
inline constexpr double sirlin_sub = 17.681015025464138;     // 3 ln(m_p / 2Q)
inline constexpr double rc_front = 1.02257963214361;         // leading factor of the radiative correction
inline constexpr double rc_back = 1.021683950205014;         // trailing factor of the radiative correction
inline constexpr double nucleon_sum = 1877.837389;           // m_n + m_p, MeV
inline constexpr double mass_ratio = 1.0013784179427991;     // m_n / m_p
inline constexpr double g_a = static_cast<double>(1.2723f);  // axial coupling (single precision)
inline constexpr double f_2 = static_cast<double>(1.853f);   // weak magnetism (single precision)
inline constexpr double d_cpl = 5.856241907856827;           // 1 + 3 g_A^2
inline constexpr double kappa = 0.10565603544976875;         // (g_A^2 - 1) / (1 + 3 g_A^2)
inline constexpr double rd_switch = static_cast<double>(0.001f);  // series below this (single precision)
inline constexpr double fermi_switch = 1e-5;                 // smallest velocity of the Fermi formula

// exp(700) and exp(-700), correctly rounded (a test checks them against
// cr::exp): the clamped exponentials cost nothing.
inline constexpr double exp_hi = 0x1.d945df4f8ec8ep+1009;
inline constexpr double exp_lo = 0x1.14f2b0fb9307fp-1010;

inline double exq(double x) {
    if (!(x <= 700.0)) return exp_hi;  // also NaN
    if (x < -700.0) return exp_lo;
    return cr::exp(x);
}

inline double rd(double x) {
    if (x > rd_switch) return cr::atanh(x) / x;
    return ((1.0 + x * x / 3.0) + ipow(x, 4) / 5.0) + ipow(x, 6) / 7.0;
}

// Coefficients of b^0 .. b^12 of the series in spence.
inline constexpr double spence_coef[13] = {
    2.0, 11.0, 24.88888888888889, 29.666666666666668, 19.946666666666665,
    7.946666666666666, 2.6122448979591835, 1.3877551020408163, 0.9332325522801713,
    0.6647921390778534, 0.5037906585958534, 0.3942238297216652, 0.3180633478335776};

inline double spence(double b) {
    const double* const c = spence_coef;
    // ipow(b, k) for k = 2 .. 12, each the product binary powering forms:
    // the squares b^2, b^4, b^8 times the lower powers, in the order of the
    // bits of k (1 * x is x exactly, so the first factor is the lowest one).
    const double b2 = b * b;
    const double b4 = b2 * b2;
    const double b8 = b4 * b4;
    const double b3 = b * b2;
    const double pw[13] = {1.0, b, b2, b3, b4, b * b4, b2 * b4, b3 * b4, b8, b * b8, b2 * b8, b3 * b8, b4 * b8};
    double p = c[0] + c[1] * b;
    for (int k = 2; k <= 12; ++k) p = p + c[k] * pw[k];
    const double o = 1.0 + b;
    const double o2 = o * o;
    return -p / (o2 * (o2 * o2));  // ipow(1 + b, 6) = o^2 o^4
}

// Electron velocity at total energy e (NaN below m_e).
inline double beta_of(double e) {
    const double t = m_e / e;
    return std::sqrt(1.0 - t * t);
}

// Fermi function at velocity beta. Below 1e-5 the value at 1e-5 is used: the
// exact function grows like 1/beta, and every caller multiplies it by p^2,
// which is 0 at zero momentum, so it only has to stay finite there.
inline double fermi_of_beta(double beta) {
    const double b = (beta >= fermi_switch || std::isnan(beta)) ? beta : fermi_switch;
    const double u = two_pi_alpha / b;
    return u / (1.0 - exq(-u));
}

// The parts of Sirlin's function that depend on the electron energy only.
struct SirlinE {
    double e;     // electron total energy, MeV
    double head;  // 4 spence(beta) + 3 ln(m_p / m_e) - 3/4
    double a4;    // 4 (R - 1)
    double r;     // R = rd(beta)
    double twob;  // 2 (1 + beta^2)
    double fbr;   // 4 beta R
};

inline SirlinE sirlin_e(double e, double beta) {
    SirlinE s;
    s.e = e;
    s.r = rd(beta);
    s.head = 4.0 * spence(beta) + sirlin_const;
    s.a4 = 4.0 * (s.r - 1.0);
    s.twob = 2.0 * (1.0 + beta * beta);
    s.fbr = 4.0 * beta * s.r;
    return s;
}

inline double sirlin_y(const SirlinE& s, double y) {
    const double ye = y / s.e;
    return (s.head + s.a4 * ((y / (3.0 * s.e) - 1.5) + cr::log(2.0 * y / m_e))) +
           s.r * ((s.twob + ye * ye / 6.0) - s.fbr);
}

inline double rcza_y(const SirlinE& s, double y) {
    return rc_front * (1.0 + alpha_2pi * (sirlin_y(s, y) - sirlin_sub)) * rc_back;
}

// Occupation 1 / (b + 1) from b = exq(x / kT).
inline double occ(double b) { return 1.0 / (b + 1.0); }

// Two values side by side: the n -> p and the p -> n term of one electron
// energy. Each lane gets exactly the IEEE operations of the scalar code, so
// the templates below give the same doubles for V = double and V = Lanes.
typedef double Lanes __attribute__((vector_size(16)));

// Both signs of x at once (lanes 0, 1 as Lanes at x = +E, lanes 2, 3 at
// x = -E), or four rows, for code compiled for AVX; elsewhere the compiler
// splits it. Every function that takes or returns one by value is always
// inlined: called out of line from code compiled for AVX, it would receive
// its vectors by another convention than it was compiled for.
typedef double Lanes4 __attribute__((vector_size(32)));

inline bool all_one(double v) { return v == 1.0; }
inline bool all_one(Lanes v) { return v[0] == 1.0 && v[1] == 1.0; }
[[gnu::always_inline]] inline bool all_one(Lanes4 v) { return v[0] == 1.0 && v[1] == 1.0 && v[2] == 1.0 && v[3] == 1.0; }

// x^3 as binary powering forms it.
template <class V>
[[gnu::always_inline]] inline V cube(V x) {
    return x * (x * x);
}

// The seven derivatives of y^n / (1 + b) that the mass correction uses,
// b = exq(y / t) at the neutrino temperature t.
template <class V>
struct GSet {
    V g20, g21, g31, g41, g22, g32, g42;
};

inline double g00(double b) { return 1.0 / (1.0 + b); }
template <class V>
inline V g20(V y, V b) {
    return y * y / (1.0 + b);
}
template <class V>
inline V g21(V y, double t, V b) {
    const V ob = 1.0 + b;
    return -y * ((y - 2.0 * t) * b - 2.0 * t) / (ob * ob * t);
}
template <class V>
inline V g31(V y, double t, V b) {
    const V ob = 1.0 + b;
    return -(y * y) * ((y - 3.0 * t) * b - 3.0 * t) / (ob * ob * t);
}
template <class V>
inline V g41(V y, double t, V b) {
    const V ob = 1.0 + b;
    const V r = b / ob;
    return -cube(y) * ((y - 4.0 * t) * r / ob - 4.0 * t / (ob * ob)) / t;
}
// The three second derivatives differ only in the coefficients of T^2 (c_t2
// in the first two terms, c_t2b in the last) and yT, and in the final power
// of y.
template <class V>
inline V g2_bracket(V y, double t, V b, double c_t2, double c_yt, double c_t2b) {
    const V ob = 1.0 + b;
    const V r = b / ob;
    return (r * r * ((c_t2 * (t * t) + y * y) - c_yt * y * t) / ob + c_t2 * (t * t) / cube(ob)) -
           ((c_yt * y * t + y * y) - c_t2b * (t * t)) * r / (ob * ob);
}
template <class V>
inline V g22(V y, double t, V b) {
    return g2_bracket(y, t, b, 2.0, 4.0, 4.0) / (t * t);
}
template <class V>
inline V g32(V y, double t, V b) {
    return g2_bracket(y, t, b, 6.0, 6.0, 12.0) * y / (t * t);
}
template <class V>
inline V g42(V y, double t, V b) {
    return g2_bracket(y, t, b, 12.0, 8.0, 24.0) * (y * y) / (t * t);
}

// All seven from the closed forms as written.
template <class V>
inline GSet<V> gset_general(V y, double t, V b) {
    return GSet<V>{g20(y, b), g21(y, t, b), g31(y, t, b), g41(y, t, b), g22(y, t, b), g32(y, t, b), g42(y, t, b)};
}

// The fused path's derivatives: bit for bit the values of gset_general,
// without the divisions that cannot change a bit. Which ones depends on the
// size of b = exq(y / t); gset picks the form.

// 1 + b rounds to 1 (the neutrino state far above the Fermi level, or b = 0
// from exq_nu): r = b and every division or multiplication by a power of
// 1 + b is exact, so it is left out.
template <class V, class T>
[[gnu::always_inline]] inline GSet<V> gset_low(V y, T t, V b) {
    GSet<V> g;
    g.g20 = y * y;
    g.g21 = -y * ((y - 2.0 * t) * b - 2.0 * t) / t;
    g.g31 = -(y * y) * ((y - 3.0 * t) * b - 3.0 * t) / t;
    g.g41 = -cube(y) * ((y - 4.0 * t) * b - 4.0 * t) / t;
    const V bb = b * b;
    g.g22 = ((bb * ((2.0 * (t * t) + y * y) - 4.0 * y * t) + 2.0 * (t * t)) -
             ((4.0 * y * t + y * y) - 4.0 * (t * t)) * b) /
            (t * t);
    g.g32 = ((bb * ((6.0 * (t * t) + y * y) - 6.0 * y * t) + 6.0 * (t * t)) -
             ((6.0 * y * t + y * y) - 12.0 * (t * t)) * b) *
            y / (t * t);
    g.g42 = ((bb * ((12.0 * (t * t) + y * y) - 8.0 * y * t) + 12.0 * (t * t)) -
             ((8.0 * y * t + y * y) - 24.0 * (t * t)) * b) *
            (y * y) / (t * t);
    return g;
}

// b above b_high: exq(z) with z = y / t > 50 (or clamped).
inline constexpr double b_high = 1e22;
// Well above the subnormal range: adding a value below 2^-55 of a term at
// least this large leaves the term unchanged even when that value has
// underflowed to the smallest subnormal.
inline constexpr double absorb_floor = 0x1p-1018;

inline bool all_above(double v, double a) { return v > a; }
inline bool all_above(Lanes v, double a) { return v[0] > a && v[1] > a; }
[[gnu::always_inline]] inline bool all_above(Lanes4 v, double a) { return v[0] > a && v[1] > a && v[2] > a && v[3] > a; }

// b > b_high in every lane (the neutrino state far below the Fermi level):
// 1 + b rounds to b and r = b / (1 + b) to 1. Of the terms of g41 and of
// the three second derivatives, those with a further power of 1 + b in the
// denominator (4T / (1+b)^2, c T^2 / (1+b)^3, (..) r / (1+b)^2) are below
// 2^-70 of the leading term they are added to, which is positive (y > 50 T)
// and normal; they cannot change it and are not formed. Returns false, and
// leaves g alone, if a leading term is too close to underflow for that.
template <class V, class T>
[[gnu::always_inline]] inline bool gset_high(V y, T t, V b, GSet<V>& g) {
    const V x41 = (y - 4.0 * t) / b;
    const V t22 = ((2.0 * (t * t) + y * y) - 4.0 * y * t) / b;
    const V t32 = ((6.0 * (t * t) + y * y) - 6.0 * y * t) / b;
    const V t42 = ((12.0 * (t * t) + y * y) - 8.0 * y * t) / b;
    if (!(all_above(x41, absorb_floor) && all_above(t22, absorb_floor) && all_above(t32, absorb_floor) &&
          all_above(t42, absorb_floor)))
        return false;
    const V bbt = b * b * t;
    g.g20 = y * y / b;
    g.g21 = -y * ((y - 2.0 * t) * b - 2.0 * t) / bbt;
    g.g31 = -(y * y) * ((y - 3.0 * t) * b - 3.0 * t) / bbt;
    g.g41 = -cube(y) * x41 / t;
    g.g22 = t22 / (t * t);
    g.g32 = t32 * y / (t * t);
    g.g42 = t42 * (y * y) / (t * t);
    return true;
}

// The closed forms, except that 12 T^2 / (1+b)^3 is twice 6 T^2 / (1+b)^3:
// 12 T^2 is exactly twice 6 T^2, and doubling a quotient is exact while it
// is a normal number.
template <class V, class T>
[[gnu::always_inline]] inline GSet<V> gset_mid(V y, T t, V b) {
    const V ob = 1.0 + b;
    const V r = b / ob;
    const V oo = ob * ob;
    const V ooo = ob * oo;  // cube(ob)
    const T tt = t * t;
    const V c2 = 2.0 * tt / ooo;
    const V c6 = 6.0 * tt / ooo;
    const V c12 = all_above(c6, DBL_MIN) ? 2.0 * c6 : 12.0 * tt / ooo;
    const V ob2t = oo * t;
    GSet<V> g;
    g.g20 = y * y / ob;
    g.g21 = -y * ((y - 2.0 * t) * b - 2.0 * t) / ob2t;
    g.g31 = -(y * y) * ((y - 3.0 * t) * b - 3.0 * t) / ob2t;
    g.g41 = -cube(y) * ((y - 4.0 * t) * r / ob - 4.0 * t / oo) / t;
    g.g22 = ((r * r * ((2.0 * tt + y * y) - 4.0 * y * t) / ob + c2) - ((4.0 * y * t + y * y) - 4.0 * tt) * r / oo) /
            tt;
    g.g32 = ((r * r * ((6.0 * tt + y * y) - 6.0 * y * t) / ob + c6) - ((6.0 * y * t + y * y) - 12.0 * tt) * r / oo) *
            y / tt;
    g.g42 = ((r * r * ((12.0 * tt + y * y) - 8.0 * y * t) / ob + c12) - ((8.0 * y * t + y * y) - 24.0 * tt) * r / oo) *
            (y * y) / tt;
    return g;
}

template <class V, class T>
[[gnu::always_inline]] inline GSet<V> gset(V y, T t, V b) {
    if (all_one(1.0 + b)) return gset_low(y, t, b);
    if (all_above(b, b_high)) {
        GSet<V> g;
        if (gset_high(y, t, b, g)) return g;
    }
    return gset_mid(y, t, b);
}

// b = exq(z), z = y / t, of a neutrino occupation in the fused path. Below
// z = -50 (and down to the clamp) 0 is returned instead: b then only enters
// as 1 + b, and as b or b^2 times polynomials in z of degree 2 at most
// (times powers of t) that are added to 2t, 3t, 4t or c t^2, c >= 2, at
// least 2^60 times larger (see gset_low and gset_mid); while t is far from
// the underflow range those sums round as if b were 0, so the exponential
// is not formed.
inline double exq_nu(double z, double t) {
    if (z < -50.0 && z >= -700.0 && t > 1e-100) return 0.0;
    return exq(z);
}

// 1 / (b + 1) in both lanes; exactly 1 where b + 1 rounds to 1.
inline Lanes occ(Lanes b) {
    const Lanes ob = b + 1.0;
    if (all_one(ob)) return ob;
    return 1.0 / ob;
}

// Coupling combinations of one direction (s = +1 with the proton mass,
// s = -1 with the neutron mass).
struct ChiCoef {
    double s;        // +1 or -1
    double cp;       // c+ = 4 (w + (g_A s + 1)^2 / 4) / D
    double cm;       // c- = 4 ((1 - g_A s)^2 / 4 - w) / D
    double sum;      // S = c+ + c- + kappa
    double ratio_s;  // (m_n / m_p)^s
};

constexpr ChiCoef chi_coef(int s) {
    const double sd = s;
    const double w = f_2 * sd * g_a;
    const double up = g_a * sd + 1.0;
    const double um = 1.0 - g_a * sd;
    ChiCoef c{};
    c.s = sd;
    c.cp = 4.0 * (w + up * up / 4.0) / d_cpl;
    c.cm = 4.0 * (um * um / 4.0 - w) / d_cpl;
    c.sum = c.cp + c.cm + kappa;
    c.ratio_s = ipow(mass_ratio, s);
    return c;
}

inline constexpr ChiCoef chi_pos = chi_coef(1);
inline constexpr ChiCoef chi_neg = chi_coef(-1);

// Nucleon mass (proton for s = +1, neutron for s = -1), MeV.
inline double nucleon_mass(const ChiCoef& c, double q) { return (nucleon_sum - c.s * q) / 2.0; }

// What the thermal mass correction needs of one direction (or of the two
// directions side by side) at the electron temperature t: the couplings and
// the factors of the terms that depend on the row alone, each formed as the
// leading part of its term.
template <class V>
struct ChiArgs {
    V cp, cm, sum;  // c+, c-, S as in ChiCoef
    V mass;         // nucleon mass M, MeV
    double t;       // kT of the electrons, MeV
    V k3;           // T (c+ + c-) / M
    V k4;           // T / (2M)
    V k5;           // 1 / (2M)
    V k6;           // 1.5 S T (1 - (m_n/m_p)^s)
    V k8;           // 3 T / M
    V m3;           // 3 M
};

template <class V>
inline ChiArgs<V> chi_args(V cp, V cm, V sum, V ratio_s, V mass, double t) {
    ChiArgs<V> c;
    c.cp = cp;
    c.cm = cm;
    c.sum = sum;
    c.mass = mass;
    c.t = t;
    c.k3 = t * (cp + cm) / mass;
    c.k4 = t / (2.0 * mass);
    c.k5 = 1.0 / (2.0 * mass);
    c.k6 = 1.5 * sum * t * (1.0 - ratio_s);
    c.k8 = 3.0 * t / mass;
    c.m3 = 3.0 * mass;
    return c;
}

inline ChiArgs<double> chi_args(const ChiCoef& c, double q, double t) {
    return chi_args(c.cp, c.cm, c.sum, c.ratio_s, nucleon_mass(c, q), t);
}

// Lane 0 n -> p ("+"), lane 1 p -> n ("-").
inline ChiArgs<Lanes> chi_args_both(double q, double t) {
    return chi_args(Lanes{chi_pos.cp, chi_neg.cp}, Lanes{chi_pos.cm, chi_neg.cm}, Lanes{chi_pos.sum, chi_neg.sum},
                    Lanes{chi_pos.ratio_s, chi_neg.ratio_s},
                    Lanes{nucleon_mass(chi_pos, q), nucleon_mass(chi_neg, q)}, t);
}

// Squared electron momentum at the signed energy x, through the momentum.
inline double momentum2(double x) {
    const double p = std::sqrt(x * x - m_e2);
    return p * p;
}

// Zero-temperature mass correction.
inline double chi_fm_zero(double x, double y, const ChiCoef& c, double mass, double p2) {
    const double y3 = ipow(y, 3);
    return (c.cp * p2 * (y * y) / x + c.cm * y3 - c.sum * (y * p2 + 2.0 * y3) + kappa * p2 * (y * y) / x) / mass;
}

// Thermal mass correction at the signed energy x: ge = ge_fd(-x), g the
// neutrino derivatives at y, p2 from momentum2(x), w = p2 / (3 M x) and
// wt = T p2 / (3 M x) (passed in: they change sign with x and nothing else).
// S is double, or V when the lanes hold different x (and ge).
template <class V, class S>
[[gnu::always_inline]] inline V chi_fm_thermal(S x, V y, const ChiArgs<V>& c, S ge, const GSet<V>& g, double p2, V w, V wt) {
    const V a1 = c.cp * p2 * g.g20 * ge / (c.mass * x);
    const V a2 = y * c.cm * g.g20 * ge / c.mass;
    const V a3 = c.k3 * (g.g21 * ge * p2 / x - g.g31 * ge);
    const V a4 = c.k4 * (g.g22 * ge * p2 + g.g42 * ge);
    const V a5 = c.k5 * (g.g21 * ge * p2 + g.g41 * ge);
    const V a6 = c.k6 * g.g21 * ge;
    const V a7 = w * g.g31 * ge;
    const V a8 = c.k8 * g.g20 * ge;
    const V a9 = wt * g.g32 * ge;
    return a1 - a2 + a3 + c.sum * (a4 + a5) - a6 + kappa * (a7 - a8 + a9);
}

}  // namespace bbn::weak_kernels
