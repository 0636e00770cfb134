"""BBN for Cobaya: the theory component TALVEN.

It takes the sampled (or fixed) ``ombh2`` and either ``DeltaN`` (extra species
beyond the standard three) or ``N_eff`` (N_nu = N_eff - 3.044 + 3), runs the
network at each new point, and provides the derived parameters

- ``YHe``: the helium-4 mass fraction with the atomic masses (what CMB codes call YHe),
- ``Yp``: Yp^BBN = 4 y(4He),
- ``DH``, ``He3H``, ``Li7H``: D/H, (3He + T)/H and (7Li + 7Be)/H by number,

for likelihoods (``provider.get_param("DH")``) and for the chain::

    info = {"theory": {"talven.cobaya.TALVEN": None},
            "params": {"ombh2": {"prior": {"min": 0.019, "max": 0.025}}, "DH": None},
            "likelihood": {"dh": {"external": "lambda DH: -0.5 * ((DH - 2.527e-5) / 0.030e-5) ** 2"}}}

Each run is at accuracy high (set ``accuracy: reference`` for the programs'
integration) in a :class:`talven.Context` of ``threads`` threads (default 1:
one chain per core).
"""

from __future__ import annotations

from typing import Any, Dict, Optional

try:
    from cobaya.theory import Theory
except ImportError as e:  # pragma: no cover - depends on the environment
    raise ImportError("talven.cobaya needs Cobaya (pip install cobaya)") from e

import talven

__all__ = ["TALVEN"]

#: N_eff of three standard species with the non-instantaneous decoupling CMB codes assume.
STANDARD_NEFF = 3.044

_PROVIDED = ("YHe", "Yp", "DH", "He3H", "Li7H")


class TALVEN(Theory):
    """Light-element abundances from live runs of talven (see the module)."""

    # Options of the component (the theory block of the input).
    tau_n: float = talven._TAU_N_DEFAULT
    accuracy: str = "high"
    threads: Optional[int] = 1
    rate_factors: Optional[Dict[str, float]] = None
    rates: Optional[str] = None  # a built-in rate set ("primat-2023") or a folder; None: the built-in tables

    def initialize(self) -> None:
        self._context = talven.Context(threads=self.threads)
        self._rates = None if self.rates is None else talven.rate_set(self.rates)

    def get_requirements(self) -> Dict[str, Any]:
        return {"ombh2": None}

    def must_provide(self, **requirements: Any) -> Dict[str, Any]:
        return {}

    def get_can_support_params(self) -> Any:
        return ["DeltaN", "N_eff"]

    def get_can_provide_params(self) -> Any:
        return list(_PROVIDED)

    def _n_nu(self, params: Dict[str, Any]) -> float:
        if params.get("DeltaN") is not None:
            return 3.0 + float(params["DeltaN"])
        if params.get("N_eff") is not None:
            return 3.0 + float(params["N_eff"]) - STANDARD_NEFF
        return 3.0

    def calculate(self, state: Dict[str, Any], want_derived: bool = True, **params_values: Any) -> Optional[bool]:
        try:
            r = self._context.run(omega_b_h2=float(params_values["ombh2"]), n_nu=self._n_nu(params_values),
                                  tau_n=self.tau_n, accuracy=self.accuracy, rate_factors=self.rate_factors,
                                  rates=self._rates)
        except (ValueError, talven.StopError) as e:
            # Outside the checked ranges, or a run that cannot go on: zero likelihood.
            self.log.debug("talven: %s", e)
            return False
        state["derived"] = {"YHe": r.yp_mass, "Yp": r.yp, "DH": r.d_h, "He3H": r.he3_h, "Li7H": r.li7_h}
        return None
