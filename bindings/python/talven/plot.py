"""The two plots a user of BBN looks at, drawn with matplotlib (an optional
dependency): the Schramm plot and the evolution of the abundances.

Both return the matplotlib Figure (nothing is shown or saved: call
``fig.savefig(...)``); they use the object interface only, so they work under
any backend, the headless Agg included.
"""

from __future__ import annotations

from typing import Any, Dict, Mapping, Optional, Sequence, Tuple

import numpy as np

import talven

__all__ = ["schramm", "evolution", "OBSERVED"]

#: Observed primordial abundances (mean, 1-sigma), drawn as bands:
#: Yp from metal-poor H II regions (Aver et al. 2021, 0.2453 +- 0.0034); D/H from
#: quasar absorbers (Cooke et al. 2018, 2.527e-5 +- 0.030e-5); 3He/H from Galactic
#: H II regions (Bania et al. 2002, upper bound 1.1e-5 +- 0.2e-5); 7Li/H from
#: metal-poor halo stars (Sbordone et al. 2010, 1.58e-10 +- 0.31e-10).
OBSERVED: Dict[str, Tuple[float, float]] = {
    "yp": (0.2453, 0.0034),
    "d_h": (2.527e-5, 0.030e-5),
    "he3_h": (1.1e-5, 0.2e-5),
    "li7_h": (1.58e-10, 0.31e-10),
}

_LABELS = {"yp": r"$Y_p$", "d_h": "D/H", "he3_h": r"$^3$He/H", "li7_h": r"$^7$Li/H"}
_COLOURS = {"yp": "tab:red", "d_h": "tab:blue", "he3_h": "tab:green", "li7_h": "tab:purple"}


def _pyplot() -> Any:
    try:
        from matplotlib.figure import Figure
    except ImportError as e:  # pragma: no cover - depends on the environment
        raise ImportError("talven.plot needs matplotlib (pip install matplotlib)") from e
    return Figure


def schramm(scan: Optional[Mapping[str, Any]] = None, eta10: Any = None, observed: bool = True,
            theory_bands: Optional[Mapping[str, Any]] = None, context: Optional["talven.Context"] = None,
            cmb_omega_b_h2: Optional[float] = None) -> Any:
    """The Schramm plot: Yp (top panel, linear) and D/H, 3He/H, 7Li/H (bottom panel,
    logarithmic) against eta10, with Omega_b h^2 on the top axis.

    Args:
        scan: the result of :func:`talven.scan` over eta10 (1-D); None: a scan of
            ``eta10`` (default 40 values from 1 to 10, logarithmic) in ``context``.
        eta10: the eta10 values of the scan made when scan is None.
        observed: draw the observed abundances of :data:`OBSERVED` as horizontal bands.
        theory_bands: None, or {"eta10": array, "sd": array of shape (len, 4)}: the
            1-sigma spread of the theory (Yp, D/H, 3He/H, 7Li/H, as
            :func:`talven.monte_carlo` gives ``sd`` at each eta10), drawn around the curves.
        context: the context of the scan made here (None: the default one).
        cmb_omega_b_h2: draw a vertical line at this Omega_b h^2 (e.g. 0.0224).

    Returns the matplotlib Figure.
    """
    Figure = _pyplot()
    if scan is None:
        ctx = context if context is not None else talven.default_context()
        scan = ctx.scan(eta10=np.geomspace(1.0, 10.0, 40) if eta10 is None else eta10)
    x = np.asarray(scan["eta10"], dtype=float)
    if x.ndim != 1:
        raise ValueError("schramm expects a scan over eta10 alone (a 1-D scan)")
    order = np.argsort(x)
    x = x[order]
    fig = Figure(figsize=(6.4, 7.2))
    top, bottom = fig.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [1, 2]})
    bands = None
    if theory_bands is not None:
        bx = np.asarray(theory_bands["eta10"], dtype=float)
        sd = np.asarray(theory_bands["sd"], dtype=float)
        bands = (bx, sd)
    for j, key in enumerate(("yp", "d_h", "he3_h", "li7_h")):
        ax = top if key == "yp" else bottom
        y = np.asarray(scan[key], dtype=float)[order]
        ax.plot(x, y, color=_COLOURS[key], label=_LABELS[key])
        if bands is not None:
            centre = np.interp(bands[0], x, y)
            ax.fill_between(bands[0], centre - bands[1][:, j], centre + bands[1][:, j], color=_COLOURS[key],
                            alpha=0.35, linewidth=0)
        if observed:
            mean, sig = OBSERVED[key]
            ax.axhspan(mean - sig, mean + sig, color=_COLOURS[key], alpha=0.15, linewidth=0)
    bottom.set_yscale("log")
    bottom.set_xscale("log")
    bottom.set_xlabel(r"$\eta_{10} = 10^{10}\, n_b / n_\gamma$")
    top.set_ylabel("mass fraction")
    bottom.set_ylabel("number relative to H")
    top.legend(loc="lower right")
    bottom.legend(loc="upper right")
    omega = np.asarray(scan["omega_b_h2"], dtype=float)[order]
    # Omega_b h^2 is proportional to eta10: the top axis in those units.
    ratio = float(np.median(omega / x))
    secondary = top.secondary_xaxis("top", functions=(lambda e: e * ratio, lambda o: o / ratio))
    secondary.set_xlabel(r"$\Omega_b h^2$")
    if cmb_omega_b_h2 is not None:
        for ax in (top, bottom):
            ax.axvline(cmb_omega_b_h2 / ratio, color="0.4", linestyle="--", linewidth=1)
    fig.tight_layout()
    return fig


def evolution(result: Any = None, nuclides: Sequence[str] = ("n", "p", "D", "T", "He3", "He4", "Li7", "Be7"),
              against: str = "T_K", context: Optional["talven.Context"] = None) -> Any:
    """The mass fractions of the nuclides against the photon temperature (or time) during
    the run.

    Args:
        result: a :class:`talven.RunResult` made with ``evolution=True``; None: the default
            point run here with its evolution.
        nuclides: the nuclides drawn (names of :data:`talven.NUCLIDES`).
        against: ``"T_K"`` (photon temperature, K, decreasing to the right) or ``"time_s"`` (s).
        context: the context of the run made here (None: the default one).

    Returns the matplotlib Figure.
    """
    Figure = _pyplot()
    if result is None:
        ctx = context if context is not None else talven.default_context()
        result = ctx.run(evolution=True)
    if getattr(result, "evolution", None) is None:
        raise ValueError("evolution expects a RunResult made with evolution=True")
    if against not in ("T_K", "time_s"):
        raise ValueError(f"against expects 'T_K' or 'time_s', got {against!r}")
    ev = result.evolution
    x = np.asarray(ev[against], dtype=float)
    fig = Figure(figsize=(6.4, 4.8))
    ax = fig.subplots()
    for name in nuclides:
        if name not in talven.NUCLIDES:
            raise ValueError(f"unknown nuclide {name!r} (one of {', '.join(talven.NUCLIDES)})")
        y = np.asarray(ev[f"X_{name}"], dtype=float)
        keep = y > 0
        ax.plot(x[keep], y[keep], label=name)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_ylim(1e-25, 2.0)
    if against == "T_K":
        ax.invert_xaxis()
        ax.set_xlabel("photon temperature (K)")
    else:
        ax.set_xlabel("time (s)")
    ax.set_ylabel("mass fraction")
    ax.legend(loc="lower left", ncol=2, fontsize="small")
    fig.tight_layout()
    return fig
