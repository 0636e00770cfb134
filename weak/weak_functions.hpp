// Scalar functions of the electron energy from which the weak-rate integrands
// are built: the clamped exponential, Fermi-Dirac occupations, the thermal
// weights of the two reaction directions, the Fermi (Coulomb) function, the
// zero-temperature radiative correction built on Sirlin's function, and the
// finite-nucleon-mass correction with the derivatives of the neutrino
// occupation it needs.
//
// Energies are in MeV. A signed energy x = +E stands for an electron leaving
// the n -> p reaction (or a positron leaving p -> n), x = -E for a positron
// entering n -> p (or an electron entering p -> n). All functions are pure:
// they read only their arguments (the row record WkPen among them), and none
// writes a record.
#pragma once
#include <cstdint>

namespace bbn {

// Temperatures of the table row being computed and the mass difference.
struct WkPen {
    double kt_mev;     // kT of photons and electrons, MeV
    double kt_nu_mev;  // kT of the neutrinos, MeV
    double q_mev;      // neutron-proton mass difference Q, MeV
};

// exp(x) with x clamped to [-700, 700]; a NaN argument counts as 700.
double exq(double x);

// R(x) = atanh(x) / x; the even series 1 + x^2/3 + x^4/5 + x^6/7 at and
// below the single-precision 0.001 (also for x <= 0).
double rd(double x);

// Zero-temperature radiative-correction factor; y is the neutrino energy.
double rcza(double e, double y);

// Fermi function F(e) for the electron total energy e >= m_e.
double fermi_f(double e);

// Coulomb factor of an electron leaving n -> p: F(x) for x > 0, 1 otherwise.
double fermi_fp(double x);

// Coulomb factor of an electron entering p -> n: F(-x) for x <= 0, 1 otherwise.
double fermi_fm(double x);

// 1 / (exq(x / kt_mev) + 1): electron occupation at -x.
double ge_fd(const WkPen& w, double x);

// 1 / (exq(x / kt_nu_mev) + 1): neutrino occupation.
double gnu_fd(const WkPen& w, double x);

// Thermal weight of the n -> p processes at the signed energy x:
// (x - Q)^2 gnu_fd(x - Q) ge_fd(-x).
double chi_p(const WkPen& w, double x);

// Thermal weight of the p -> n processes: (x + Q)^2 gnu_fd(x + Q) ge_fd(-x).
double chi_m(const WkPen& w, double x);

// Finite-nucleon-mass correction term at the signed energy x. mode "+" is
// n -> p, "-" p -> n (both at the temperatures of w), "0" free neutron
// decay at zero temperature; only the first character is read. Any other
// character throws StopError "in chi_FM".
double chi_fm(const WkPen& w, double x, const char* mode);

}  // namespace bbn
