#!/usr/bin/env python3
"""Writes thermo/plasma_tables.cpp, the tables of the standard-model thermal
history, from the data in data/thermal/ and from the electron-positron
integrals computed here.

Usage: python3 tools/gen_thermal_tables.py [REPO]   (needs numpy and scipy)

Every table is a function of u = ln(T / MeV) on a uniform grid, read by
Catmull-Rom cubics (thermo/plasma_tables.hpp):
- the plasma grid, 1001 nodes from T = 0.005 MeV to 40 MeV (the grid of the
  QED tables, every tenth row of the published ones), with
  P_int / T^4, (dP_int/dT) / T^3, (d2P_int/dT2) / T^2 (the e^2 and e^3 terms
  summed) and the electron-positron rho_e / T^4, p_e / T^4, (drho_e/dT) / T^3
  (two spin states each of electrons and positrons, no chemical potential);
- the rate grid, 301 nodes from T = 0.01 MeV to 10 MeV (log10 steps of
  0.01, the published grid), with the four electron-mass suppression factors
  of the neutrino-electron energy-transfer rates.
Before writing, the cubics are compared with the rows left out of the plasma
grid (the published tables have ten times as many) and the largest relative
errors printed.
"""
import math
import os
import sys

import numpy as np
from scipy import integrate

REPO = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
DATA = os.path.join(REPO, "data", "thermal")
OUT = os.path.join(REPO, "thermo", "plasma_tables.cpp")

T_LO, T_HI, N_PLASMA = 0.005, 40.0, 1001
R_LO_LOG10, R_STEP_LOG10, N_RATE = -2.0, 0.01, 301


def read_columns(name):
    rows = []
    with open(os.path.join(DATA, name)) as f:
        for line in f:
            if line.strip() and not line.lstrip().startswith("#"):
                rows.append([float(v) for v in line.split()])
    return np.array(rows)


def qed_table(name, power):
    """The summed e^2 + e^3 column over T^power, ascending in T."""
    a = read_columns(name)
    a = a[::-1]
    assert len(a) == N_PLASMA, (name, len(a))
    t = a[:, 0]
    return t, (a[:, 1] + a[:, 2]) / t**power


def fd(e):
    return 1.0 / (math.exp(e) + 1.0) if e < 700 else 0.0


def electron_functions(t):
    """rho_e/T^4, p_e/T^4, (drho_e/dT)/T^3 at T (MeV), momenta in units of T."""
    x = 0.5109989461 / t
    top = x + 120.0

    def rho(p):
        e = math.hypot(p, x)
        return p * p * e * fd(e)

    def pres(p):
        e = math.hypot(p, x)
        return p**4 / e * fd(e) / 3.0

    def drho(p):
        # d/dT of p^2 E f(E/T) at fixed physical momentum, over T^3:
        # p^2 E^2 e^E / (e^E + 1)^2 (the occupation's derivative).
        e = math.hypot(p, x)
        if e > 700:
            return 0.0
        w = math.exp(-e)
        return p * p * e * e * w / (1.0 + w) ** 2

    out = []
    for g in (rho, pres, drho):
        v, _ = integrate.quad(g, 0.0, top, epsabs=0.0, epsrel=1e-13, limit=400)
        out.append(2.0 / math.pi**2 * v)
    return out


def catmull_rom(f, u0, h, u):
    """The cubic the library evaluates (thermo/plasma_tables.hpp)."""
    n = len(f)
    s = (u - u0) / h
    i = min(max(int(math.floor(s)), 0), n - 2)
    w = s - i
    f0, f1 = f[i], f[i + 1]
    fm = f[i - 1] if i > 0 else 2 * f0 - f1
    fp = f[i + 2] if i + 2 < n else 2 * f1 - f0
    m0 = 0.5 * (f1 - fm)
    m1 = 0.5 * (fp - f0)
    w2, w3 = w * w, w * w * w
    return (2 * w3 - 3 * w2 + 1) * f0 + (w3 - 2 * w2 + w) * m0 + (-2 * w3 + 3 * w2) * f1 + (w3 - w2) * m1


def check_against_full(full_dir, name, power, table, u0, h):
    path = os.path.join(full_dir, name)
    if not os.path.exists(path):
        return
    a = []
    with open(path) as f:
        for line in f:
            if line.strip() and not line.lstrip().startswith("#"):
                a.append([float(v) for v in line.split()])
    a = np.array(a)
    worst = 0.0
    for t, c2, c3 in a:
        if t < 0.02:
            continue
        exact = (c2 + c3) / t**power
        got = catmull_rom(table, u0, h, math.log(t))
        worst = max(worst, abs(got - exact) / max(abs(exact), 1e-300))
    print(f"{name}: largest relative error of the cubic above 0.02 MeV {worst:.2e}")


def fmt(values):
    lines = []
    for k in range(0, len(values), 4):
        lines.append("    " + " ".join(f"{v:.17g}," for v in values[k : k + 4]))
    return "\n".join(lines)


def main():
    u0 = math.log(T_LO)
    h = (math.log(T_HI) - u0) / (N_PLASMA - 1)
    t_p, p = qed_table("QED_P_int.txt", 4)
    _, dp = qed_table("QED_dP_intdT.txt", 3)
    _, d2p = qed_table("QED_d2P_intdT2.txt", 2)
    grid = np.exp(u0 + h * np.arange(N_PLASMA))
    assert np.max(np.abs(t_p / grid - 1)) < 1e-6
    ele = np.array([electron_functions(t) for t in grid])

    full = os.environ.get("THERMAL_FULL_DATA", "")
    if full:
        check_against_full(full, "QED_P_int.txt", 4, p, u0, h)
        check_against_full(full, "QED_dP_intdT.txt", 3, dp, u0, h)
        check_against_full(full, "QED_d2P_intdT2.txt", 2, d2p, u0, h)

    rates = {}
    for name in ("nue_ann", "nue_scatt", "numu_ann", "numu_scatt"):
        a = read_columns(name + ".txt")
        keep = [(t, r) for t, r in a if 0.0099999 < t < 10.00001]
        assert len(keep) == N_RATE, (name, len(keep))
        for k, (t, _) in enumerate(keep):
            assert abs(math.log10(t) - (R_LO_LOG10 + k * R_STEP_LOG10)) < 1e-6
        rates[name] = [r for _, r in keep]

    with open(OUT, "w") as f:
        f.write("// Generated by tools/gen_thermal_tables.py from data/thermal/ (see THIRD_PARTY.md); do not edit.\n")
        f.write("// QED pressure correction: Mangano et al., astro-ph/0111408 (e^2), Bennett et al., arXiv:1911.04504\n")
        f.write("// (e^3). Energy-transfer suppression factors: Escudero, arXiv:1812.05605, arXiv:2001.04466.\n")
        f.write('#include "thermo/plasma_tables.hpp"\n\nnamespace bbn::plasma_tables {\n\n')
        cols = [
            ("qed_p", p, "P_int / T^4"),
            ("qed_dp", dp, "(dP_int/dT) / T^3"),
            ("qed_d2p", d2p, "(d2P_int/dT2) / T^2"),
            ("e_rho", ele[:, 0], "rho_e / T^4 of electrons and positrons"),
            ("e_p", ele[:, 1], "p_e / T^4"),
            ("e_drho", ele[:, 2], "(drho_e/dT) / T^3"),
        ]
        for name, v, what in cols:
            f.write(f"// {what} on the plasma grid\nconst double {name}[n_plasma] = {{\n{fmt(v)}\n}};\n\n")
        for name in ("nue_ann", "nue_scatt", "numu_ann", "numu_scatt"):
            f.write(f"// {name} factor on the rate grid\nconst double {name}[n_rate] = {{\n{fmt(rates[name])}\n}};\n\n")
        f.write("}  // namespace bbn::plasma_tables\n")
    print("wrote", OUT)


if __name__ == "__main__":
    main()
