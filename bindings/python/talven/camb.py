"""BBN for CAMB: a predictor of the helium fraction and D/H from live runs.

:class:`BBNPredictor` is a subclass of CAMB's own ``camb.bbn.BBNPredictor``, so
CAMB takes it where it takes its table interpolators::

    import camb, talven.camb
    pars = camb.set_params(H0=67.5, ombh2=0.0224, omch2=0.12, nnu=3.044,
                           bbn_predictor=talven.camb.BBNPredictor())

CAMB asks for ``Y_He(ombh2, delta_neff)`` with ``delta_neff = N_eff - 3.044``;
the run has N_nu = 3 + delta_neff (the neutrinos decouple instantaneously, so
three standard species give 3) and Omega_b h^2 = ombh2 as quoted from the CMB.
Each value is one run at accuracy high in the predictor's :class:`talven.Context`
(one thread by default, so that one chain per core does not oversubscribe the
machine); a run is kept, so asking for Y_He, Y_p and DH at one point runs once.
Arrays broadcast as NumPy broadcasts them and come back as arrays; scalars
come back as NumPy floats, as CAMB's own predictors return them.
"""

from __future__ import annotations

from typing import Any, Dict, Mapping, Optional, Tuple

import numpy as np

try:
    import camb.bbn as _camb_bbn
except ImportError as e:  # pragma: no cover - depends on the environment
    raise ImportError("talven.camb needs CAMB (pip install camb)") from e

import talven

__all__ = ["BBNPredictor"]

# The columns a predictor answers, as CAMB's tables name them.
_COLUMNS = {"Yp": "yp_mass", "Y_He": "yp_mass", "Yp^BBN": "yp", "D/H": "d_h", "He3/H": "he3_h", "Li7/H": "li7_h"}


class BBNPredictor(_camb_bbn.BBNPredictor):
    """CAMB's BBN predictor answered by live runs of talven.

    Args:
        context: the :class:`talven.Context` of the runs (None: a new one of one thread).
        tau_n: neutron lifetime, s (800 to 1000).
        rate_factors: as :func:`talven.run`.
        accuracy: ``"high"`` (converged abundances, as ``bbn --cmb-table``) or ``"reference"``.
        sigma: None, or ``(n, rate_sigma)``: a Monte Carlo of n draws with the
            uncertainties rate_sigma (as :func:`talven.monte_carlo`) per point for the
            uncertainties ``sig(Yp^BBN)`` and ``sig(D/H)`` of :meth:`get`.
        cache_size: points whose results are kept (the oldest is dropped).
        rates: the thermonuclear rate tables, as :func:`talven.run` takes them (None: the
            built-in ones; ``"primat-2023"``, a folder or a :class:`talven.RateSet`).
    """

    def __init__(self, context: Optional["talven.Context"] = None, tau_n: float = talven._TAU_N_DEFAULT,
                 rate_factors: Optional[Mapping[str, float]] = None, accuracy: str = "high",
                 sigma: Optional[Tuple[int, Any]] = None, cache_size: int = 256, rates: Any = None) -> None:
        if context is not None and not isinstance(context, talven.Context):
            raise TypeError(f"context expects a talven.Context, got {type(context).__name__}")
        self.context = context if context is not None else talven.Context(threads=1)
        self.tau_n = talven._checks.number("tau_n", tau_n)
        self.rate_factors = talven._checks.rate_factors(rate_factors)
        self.accuracy = talven._checks.text("accuracy", accuracy)
        if sigma is not None:
            if not isinstance(sigma, tuple) or len(sigma) != 2:
                raise TypeError("sigma expects (n, rate_sigma) or None")
            sigma = (talven._checks.integer("sigma n", sigma[0], talven._DRAWS_MIN, talven._DRAWS_MAX, "the draws per point"), sigma[1])
        self.sigma = sigma
        self.cache_size = talven._checks.integer("cache_size", cache_size, 1, 10**7, "points kept")
        self.rates = talven._rates(rates)
        self._cache: Dict[Tuple[float, float], Dict[str, float]] = {}

    def _point(self, ombh2: float, delta_neff: float) -> Dict[str, float]:
        key = (float(ombh2), float(delta_neff))
        hit = self._cache.get(key)
        if hit is not None:
            return hit
        r = self.context.run(omega_b_h2=key[0], n_nu=3.0 + key[1], tau_n=self.tau_n, accuracy=self.accuracy,
                             rate_factors=self.rate_factors, rates=self.rates)
        values = {"yp": r.yp, "yp_mass": r.yp_mass, "d_h": r.d_h, "he3_h": r.he3_h, "li7_h": r.li7_h}
        if self.sigma is not None:
            mc = self.context.monte_carlo(self.sigma[0], self.sigma[1], omega_b_h2=key[0], n_nu=3.0 + key[1],
                                          tau_n=self.tau_n, rate_factors=self.rate_factors, rates=self.rates)
            values["sig_yp"] = float(mc["sd"][0])
            values["sig_d_h"] = float(mc["sd"][1])
        if len(self._cache) >= self.cache_size:
            self._cache.pop(next(iter(self._cache)))
        self._cache[key] = values
        return values

    def _values(self, field: str, ombh2: Any, delta_neff: Any) -> Any:
        if np.isscalar(ombh2) and np.isscalar(delta_neff):
            return np.float64(self._point(ombh2, delta_neff)[field])
        a, b = np.broadcast_arrays(np.asarray(ombh2, dtype=float), np.asarray(delta_neff, dtype=float))
        out = np.empty(a.shape)
        for i in np.ndindex(a.shape):
            out[i] = self._point(a[i], b[i])[field]
        return out

    def Y_p(self, ombh2: Any, delta_neff: Any = 0.0) -> Any:
        """Yp^BBN = 4 y(4He), the helium nucleon fraction (CAMB's Y_p)."""
        return self._values("yp", ombh2, delta_neff)

    def Y_He(self, ombh2: Any, delta_neff: Any = 0.0) -> Any:
        """The helium-4 mass fraction with the atomic masses (the Yp of ``bbn --cmb-table``),
        the YHe CMB codes use."""
        return self._values("yp_mass", ombh2, delta_neff)

    def DH(self, ombh2: Any, delta_neff: Any = 0.0) -> Any:
        """D/H by number."""
        return self._values("d_h", ombh2, delta_neff)

    def get(self, name: str, ombh2: Any, delta_neff: Any = 0.0, grid: bool = False) -> Any:
        """A value by the column name of CAMB's tables: ``"Yp^BBN"``, ``"Yp"``, ``"D/H"``,
        ``"He3/H"``, ``"Li7/H"``, and with ``sigma`` ``"sig(Yp^BBN)"`` and ``"sig(D/H)"``.
        With grid=True, the values on the grid spanned by the two 1-D arrays, as
        CAMB's interpolator gives them."""
        fields = dict(_COLUMNS)
        if self.sigma is not None:
            fields.update({"sig(Yp^BBN)": "sig_yp", "sig(D/H)": "sig_d_h"})
        if name not in fields:
            raise ValueError(f'Unknown BBN table column index "{name}" (one of {", ".join(fields)})')
        if grid:
            a = np.asarray(ombh2, dtype=float)
            b = np.asarray(delta_neff, dtype=float)
            return self._values(fields[name], a[:, None], b[None, :])
        return self._values(fields[name], ombh2, delta_neff)
