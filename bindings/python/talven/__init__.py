"""TALVEN: the light nuclides of Big-Bang nucleosynthesis, from Python.

The network of eight nuclides (n, p, D, T, 3He, 4He, 7Li, 7Be) integrated from a
photon temperature of 1e11 K down to about 4e7 K, for a baryon density, an
effective number of neutrino species and a neutron lifetime of your choice.

Functions (each run starts from a fresh state, so a point gives exactly the
doubles of the ``bbn`` program for the same point, whatever else runs):

- :func:`run`: one run, with its abundance evolution if asked for;
- :func:`scan`: many runs on a NumPy-broadcast grid, in parallel in C++;
- :func:`sensitivities`: d ln X / d ln p by central differences (``bbn --sensitivities``);
- :func:`monte_carlo`: mean and spread under random rate variations (``bbn --mc``);
- :func:`cmb_table`: the table of Yp and D/H for CMB codes (``bbn --cmb-table``);
- :func:`rate_set`: a set of thermonuclear rate tables (``bbn --rates``), which every
  function takes as ``rates=`` (a :class:`RateSet`, or a name or folder);
- :class:`Context`: the same calls on worker threads and tables kept from call
  to call (the functions above use :func:`default_context`);
- :mod:`talven.dask`: :func:`scan` spread over a Dask cluster; :mod:`talven.camb`,
  :mod:`talven.cobaya`: BBN for CAMB and Cobaya; :mod:`talven.plot`: the plots.

Units: eta10 = 1e10 n_b/n_gamma; Omega_b h^2 dimensionless; N_nu species;
tau_n in seconds; Yp a mass fraction; D/H, 3He/H, 7Li/H number ratios (tritium
counted as 3He, 7Be as 7Li); abundances ``y`` per baryon.

Errors: an argument of the wrong type raises :class:`TypeError` (booleans and
text are never numbers); a value outside its range raises :class:`ValueError`
with the message ``bbn`` gives; a stop inside a stage (for example the
baryon-number check) raises :class:`StopError`. Every exception pickles, so
that it reaches the caller of a process pool or a Dask task as itself.
"""

from __future__ import annotations

import numbers
import os
import threading
import warnings
from typing import Any, Callable, Dict, Mapping, Optional, Tuple, Union

import numpy as np

from . import _checks, _progress, _talven

__all__ = [
    "NUCLIDES",
    "ABUNDANCES",
    "RATE_CODES",
    "DEFAULT_OMEGA_B_H2",
    "DEFAULT_SEED",
    "VERSION",
    "__version__",
    "Context",
    "default_context",
    "set_default_context",
    "ScanResult",
    "RunResult",
    "StopError",
    "StageWarning",
    "run",
    "scan",
    "sensitivities",
    "monte_carlo",
    "cmb_table",
    "rate_set",
    "RateSet",
    "RATE_SETS",
]

#: The names of the built-in rate sets (``rates=`` and ``bbn --rates``).
RATE_SETS: Tuple[str, ...] = ("reference", "primat-2023")

#: A set of thermonuclear rate tables: ``name``, ``has_factors``,
#: ``codes_without_factors`` and ``table(code)`` (dict t9, rate, factor).
RateSet = _talven._RateSet


def rate_set(name: Union[str, "os.PathLike[str]"], base: str = "reference") -> "RateSet":
    """The rate set of a built-in name (``"reference"``: the built-in tables, bit for bit;
    ``"primat-2023"``: the PRIMAT compilation of 2023 with its 1-sigma factors) or of a
    folder with one file per reaction it changes (``dpg.txt``, rows ``T9 rate [f]``, see
    docs/rate-sets.md), the other reactions from ``base``. Read and checked once; pass it
    as ``rates=`` to any call, as often as you like.

    Raises:
        ValueError: an unknown name that is no folder, or a malformed file (one line
            naming the file, line and column).
    """
    return _talven._rate_set(os.fspath(name), str(base))


def _rates(rates: Any) -> Any:
    """None (the built-in tables), a RateSet, or a name or folder read now."""
    if rates is None or isinstance(rates, RateSet):
        return rates
    if isinstance(rates, (str, os.PathLike)):
        return rate_set(rates)
    raise TypeError("rates expects a RateSet, the name of a built-in set (reference, primat-2023) or a folder, "
                    f"got {type(rates).__name__}")

#: The nuclides of the abundance vector ``y``, in its order.
NUCLIDES: Tuple[str, ...] = ("n", "p", "D", "T", "He3", "He4", "Li7", "Be7")
#: The four reported abundances, in the order of the rows of
#: :func:`sensitivities` and :func:`monte_carlo` (bbn's csv column names).
ABUNDANCES: Tuple[str, ...] = ("Yp", "D_H", "He3_H", "Li7_H")
#: The codes of the twelve thermonuclear reactions (``rate_factors`` keys).
RATE_CODES: Tuple[str, ...] = tuple(_talven.rate_codes)
#: Omega_b h^2 as quoted from the CMB at the default point (single_run's).
DEFAULT_OMEGA_B_H2: float = _talven.default_omega_b_h2
#: The default seed of the Monte Carlo draws.
DEFAULT_SEED: int = _talven.default_seed
#: The version line of the library (as ``bbn --version`` prints it).
VERSION: str = _talven.version
#: The version number (the file VERSION of the sources; ``bbn --version`` prints it).
__version__: str = VERSION.split()[1]

# The ranges in which runs have been checked (bbn refuses values outside).
ETA10_RANGE: Tuple[float, float] = _talven.eta10_range
OMEGA_B_H2_RANGE: Tuple[float, float] = _talven.omega_b_h2_range
N_NU_RANGE: Tuple[float, float] = _talven.n_nu_range
TAU_N_RANGE: Tuple[float, float] = _talven.tau_n_range

#: The parameters the front ends accept, one dict per entry of the library's
#: table (name, option, column, unit, kind, lo, hi, count_max, default,
#: default_text, accepted, summary): the one place of every range and limit.
parameter_table = _talven.parameter_table
_PARAMETERS: Dict[str, Dict[str, Any]] = {p["name"]: p for p in parameter_table()}
_THREADS_MAX = int(_PARAMETERS["threads"]["hi"])
_DRAWS_MIN = int(_PARAMETERS["mc"]["lo"])
_DRAWS_MAX = int(_PARAMETERS["mc"]["hi"])
_N_NU_DEFAULT = float(_PARAMETERS["n_nu"]["default"])  # the keyword defaults of every call
_TAU_N_DEFAULT = float(_PARAMETERS["tau_n"]["default"])

_ETA10 = 1  # the baryon density is given as eta10
_OMEGA_B_H2 = 2  # ... as Omega_b h^2 quoted from the CMB


class StopError(RuntimeError):
    """A stop inside a stage of the run: the run cannot go on, no results.

    Attributes:
        text: the stop text as ``bbn`` prints it after ``STOP `` (e.g. ``"Baryon"``).
        lines: console lines the stage wrote before it stopped (e.g. ``" Baryon number"``).
    """

    def __init__(self, message: str, text: str, lines: Tuple[str, ...] = ()) -> None:
        super().__init__(message)
        self.text = text
        self.lines = tuple(lines)

    def __reduce__(self) -> Tuple[Any, Tuple[str, str, Tuple[str, ...]]]:
        # Unpickled by calling the class with all three arguments (the default
        # would pass only the message).
        return (type(self), (str(self), self.text, self.lines))


class StageWarning(UserWarning):
    """A line a stage printed during a run (a warning of the stage itself)."""


class RunResult:
    """The results of one run (see :func:`run`).

    Attributes:
        eta10: baryon-to-photon ratio of the run, 1e10 n_b/n_gamma.
        omega_b_h2: Omega_b h^2 as quoted from the microwave background (the value the
            ``omega_b_h2`` argument takes: given back, it makes the same run).
        omega_b_h2_run: Omega_b h^2 used by the run, n_b m_u / (rho_crit / h^2)
            (0.99398 times the CMB quote).
        n_nu: effective number of neutrino species.
        tau_n: neutron lifetime, s.
        n_eff: N_eff after e+- annihilation: n_nu for the reference history, the model's own
            (3.0443 without extra radiation) for the standard-model history.
        yp: helium-4 mass fraction as bbn reports it, 4 y(4He) (every baryon one mass unit).
        yp_mass: helium-4 mass fraction with the atomic masses of 4He and 1H
            (about 0.0013 below ``yp``; the CMB table's Yp).
        d_h: D/H by number.
        he3_h: (3He + T)/H by number.
        li7_h: (7Li + 7Be)/H by number.
        y: NumPy array of the 8 abundances per baryon at the end, in the order of :data:`NUCLIDES`.
        steps: accepted steps of the network run.
        give_ups: steps on which the integrator gave up and went on (0 for a sound run).
        status: ``"ok"`` or ``"gave_up"``, as bbn's status column.
        cpu_time: processor time of the network run, s (the only field that varies between runs).
        console_lines: lines the stages printed during the run (warnings; normally none).
        evolution: None, or (``evolution=True``) a dict of NumPy arrays with the columns of
            ``bbn --evolution``: run, time_s (s), T_K (K), T_nu_K (K), z_plus_1, and the mass
            fractions X_n ... X_Be7, one entry per accepted network step.
    """

    __slots__ = ("eta10", "omega_b_h2", "omega_b_h2_run", "n_nu", "tau_n", "n_eff", "yp", "yp_mass", "d_h", "he3_h", "li7_h", "y",
                 "steps", "give_ups", "status", "cpu_time", "console_lines", "evolution")

    def __init__(self, d: Mapping[str, Any]) -> None:
        for name in self.__slots__:
            value = d[name]
            if name == "console_lines":
                value = tuple(value)
            setattr(self, name, value)

    def __repr__(self) -> str:
        return (f"RunResult(eta10={self.eta10!r}, omega_b_h2={self.omega_b_h2!r}, n_nu={self.n_nu!r}, "
                f"tau_n={self.tau_n!r}, yp={self.yp!r}, d_h={self.d_h!r}, he3_h={self.he3_h!r}, "
                f"li7_h={self.li7_h!r}, status={self.status!r})")


def _baryon(eta10: Any, omega_b_h2: Any) -> Tuple[int, Any]:
    """The quote and value of the baryon density from the two arguments."""
    if eta10 is not None and omega_b_h2 is not None:
        raise ValueError("eta10 and omega_b_h2 both give the baryon density; give one of them")
    if eta10 is not None:
        return _ETA10, eta10
    if omega_b_h2 is not None:
        return _OMEGA_B_H2, omega_b_h2
    return _OMEGA_B_H2, DEFAULT_OMEGA_B_H2


_scalar = _checks.number
_threads = _checks.threads
_seed = _checks.seed


def _count(name: str, n: Any, lo: int, hi: int, what: str) -> int:
    return _checks.integer(name, n, lo, hi, what)


def _rate_sigma(rate_sigma: Any) -> Any:
    """The checked uncertainties of a dict or of the file at a path."""
    if isinstance(rate_sigma, Mapping):
        entries = {}
        for code, sigma in rate_sigma.items():
            if not isinstance(code, str):
                raise TypeError(f"rate_sigma: a code is text, got {code!r}")
            entries[code] = _checks.number(f"rate_sigma: {code}", sigma)
        return _talven._rate_sigma_from_dict(entries)
    if isinstance(rate_sigma, (str, os.PathLike)):
        name = os.fspath(rate_sigma)
        with open(name, "rb") as f:
            text = f.read()
        return _talven._rate_sigma_from_text(text, name)
    raise TypeError("rate_sigma expects a dict {code: sigma, 'tau_n': sigma_s} or the path of a rate-sigma file, "
                    f"got {type(rate_sigma).__name__}")


def _raise_stop(stop: Tuple[str, str]) -> None:
    line, text = stop
    raise StopError(line, text)


def _warn_lines(lines: Any, where: str, stacklevel: int) -> None:
    """The lines the stages printed, as warnings at the caller's call
    (stacklevel: the caller's frame, counted from here)."""
    for line in lines:
        warnings.warn(f"talven{where}: {line}", StageWarning, stacklevel=stacklevel + 1)


class _Grid:
    """The points of a scan: the quote of the baryon density, the broadcast
    shape, and the flattened (C order) float arrays baryon, n_nu, tau_n."""

    __slots__ = ("quote", "shape", "baryon", "n_nu", "tau_n", "history", "delta_n_eff")

    def __init__(self, quote: int, shape: Tuple[int, ...], baryon: np.ndarray, n_nu: np.ndarray,
                 tau_n: np.ndarray) -> None:
        self.quote = quote
        self.shape = shape
        self.baryon = baryon
        self.n_nu = n_nu
        self.tau_n = tau_n

    def index(self, flat: int) -> Tuple[int, ...]:
        """The index in the broadcast shape of the flat position flat."""
        return tuple(int(i) for i in np.unravel_index(flat, self.shape)) if self.shape else ()


def _grid(eta10: Any, omega_b_h2: Any, n_nu: Any, tau_n: Any, accuracy: str,
          rate_factors: Optional[Mapping[str, float]], rates: Any = None, history: str = "reference",
          delta_n_eff: Any = 0.0) -> _Grid:
    """The broadcast points of a scan, every one checked (ValueError naming its index)."""
    quote, baryon = _baryon(eta10, omega_b_h2)
    arrays = [_checks.number_array(name, v)
              for name, v in (("eta10" if quote == _ETA10 else "omega_b_h2", baryon), ("n_nu", n_nu),
                              ("tau_n", tau_n), ("delta_n_eff", delta_n_eff))]
    try:
        b, nn, tn, dn = np.broadcast_arrays(*arrays)
    except ValueError:
        shapes = ", ".join(str(x.shape) for x in arrays)
        raise ValueError(f"the arrays of a scan do not broadcast together (shapes {shapes})") from None
    grid = _Grid(quote, b.shape, np.ascontiguousarray(b).ravel(), np.ascontiguousarray(nn).ravel(),
                 np.ascontiguousarray(tn).ravel())
    grid.history = str(history)
    grid.delta_n_eff = np.ascontiguousarray(dn).ravel()
    try:
        _talven._check_points(grid.quote, grid.baryon, grid.n_nu, grid.tau_n, accuracy, rate_factors,
                              rates=rates, history=grid.history, delta_n_eff=grid.delta_n_eff)
    except ValueError as e:
        if len(e.args) == 2 and isinstance(e.args[1], int):
            raise ValueError(f"{e.args[0]} (at index {grid.index(e.args[1])})") from None
        raise
    return grid


# The keys of a scan's result, in order; status is text, y has a last axis of 8.
_SCAN_KEYS = ("eta10", "omega_b_h2", "omega_b_h2_run", "n_nu", "n_eff", "tau_n", "yp", "yp_mass", "d_h", "he3_h", "li7_h", "y", "steps",
              "status")


def _assemble(grid: _Grid, flat: Mapping[str, Any], stacklevel: int = 3) -> "ScanResult":
    """The result of a scan from the flat arrays of every point (status a list of str):
    arrays of the broadcast shape; the stage lines are issued as warnings
    (stacklevel: the frame of the user's call, counted from here)."""
    for i, line in flat.get("console_lines", ()):
        _warn_lines([line], f" (point {grid.index(i)})", stacklevel)
    out = ScanResult()
    for key in _SCAN_KEYS:
        value = flat[key]
        if key == "status":
            value = np.array(list(value), dtype=str) if len(value) else np.zeros(0, dtype="<U2")
        value = np.asarray(value)
        out[key] = value.reshape(grid.shape + value.shape[1:])
    return out


class ScanResult(dict):
    """The result of :func:`scan`: a dict of NumPy arrays of the broadcast shape
    (see :func:`scan`), with flat views for tables of points."""

    def to_records(self) -> np.ndarray:
        """One record per point (C order of the grid): the fields eta10 ... li7_h,
        y_n ... y_Be7 (the abundances per baryon), steps and status."""
        n = int(np.asarray(self["eta10"]).size)
        numbers = _SCAN_KEYS[:_SCAN_KEYS.index("y")]
        fields = [(k, np.float64) for k in numbers]
        fields += [(f"y_{name}", np.float64) for name in NUCLIDES]
        status = np.asarray(self["status"]).reshape(n)
        fields += [("steps", np.int32), ("status", status.dtype if n else "<U2")]
        rec = np.empty(n, dtype=fields)
        for k in numbers:
            rec[k] = np.asarray(self[k]).reshape(n)
        y = np.asarray(self["y"]).reshape(n, len(NUCLIDES))
        for j, name in enumerate(NUCLIDES):
            rec[f"y_{name}"] = y[:, j]
        rec["steps"] = np.asarray(self["steps"]).reshape(n)
        rec["status"] = status
        return rec

    def to_dataframe(self) -> Any:
        """A pandas DataFrame with one row per point and the columns of
        :meth:`to_records`; for a grid of more than one dimension the index is a
        MultiIndex of the grid positions (levels i0, i1, ...). Needs pandas."""
        try:
            import pandas as pd
        except ImportError as e:  # pragma: no cover - depends on the environment
            raise ImportError("to_dataframe needs pandas (pip install pandas)") from e
        shape = np.asarray(self["eta10"]).shape
        frame = pd.DataFrame.from_records(self.to_records())
        if len(shape) > 1:
            frame.index = pd.MultiIndex.from_tuples(list(np.ndindex(*shape)),
                                                    names=[f"i{k}" for k in range(len(shape))])
        return frame


def _progress_arg(progress: Any, what: str) -> Any:
    """The progress reporter of a call: None, or a callable(done, total)."""
    if progress is None or progress is False:
        return None
    if progress is True:
        return _progress.reporter(what)
    if callable(progress):
        return progress
    raise TypeError(f"progress expects True, False or a callable(done, total), got {progress!r}")


def _closed(reporter: Any) -> None:
    close = getattr(reporter, "close", None)
    if close is not None:
        close()


class Context:
    """Worker threads and tables kept from call to call.

    A context keeps a pool of ``threads`` worker threads (None: the machine's cores,
    1 to 1024 otherwise) and the tables runs share: the plasma tables by N_nu and
    the weak-rate integrals, which depend on neither the baryon density nor tau_n.
    After the first call, :meth:`run` costs what one point of a scan costs, and a
    context of one thread uses one core (one context per chain of a sampler).

    The methods are those of the module, with the same arguments and exactly the
    same doubles: every point still runs from a fresh state, and a table found in
    the cache is the table computing it again would give. Each method takes
    ``threads`` (None: the context's own threads); a call that asks for another
    count, or that finds the context's pool busy with a call from another Python
    thread, runs on a pool of its own with the same tables. A context may be used
    from several threads at once.

    The module functions (:func:`run`, :func:`scan`, ...) use
    :func:`default_context`, which :func:`set_default_context` replaces.
    """

    def __init__(self, threads: Optional[int] = None) -> None:
        self._ctx = _talven._Context(_threads(threads))

    @property
    def threads(self) -> int:
        """The number of worker threads of the context."""
        return int(self._ctx.threads)

    @property
    def tables_computed(self) -> Tuple[int, int]:
        """How many (plasma tables, weak-rate tables) the context has computed so far."""
        return int(self._ctx.plasma_computed), int(self._ctx.weak_computed)

    def __repr__(self) -> str:
        return f"talven.Context(threads={self.threads})"

    def __reduce__(self) -> Tuple[Any, Tuple[int]]:
        # A copy in another process gets its own threads and an empty cache.
        return (Context, (self.threads,))

    def run(self, eta10: Optional[float] = None, omega_b_h2: Optional[float] = None, n_nu: float = _N_NU_DEFAULT,
            tau_n: float = _TAU_N_DEFAULT, accuracy: str = "high", rate_factors: Optional[Mapping[str, float]] = None,
            evolution: bool = False, rates: Any = None, history: str = "reference", delta_n_eff: float = 0.0,
            threads: Optional[int] = None) -> RunResult:
        return self._run(eta10, omega_b_h2, n_nu, tau_n, accuracy, rate_factors, evolution, rates, history,
                         delta_n_eff, threads)

    def _run(self, eta10: Any, omega_b_h2: Any, n_nu: Any, tau_n: Any, accuracy: Any, rate_factors: Any,
             evolution: Any, rates: Any, history: Any, delta_n_eff: Any, threads: Any) -> RunResult:
        quote, baryon = _baryon(eta10, omega_b_h2)
        name = "eta10" if quote == _ETA10 else "omega_b_h2"
        d = self._ctx._run(quote, _scalar(name, baryon), _scalar("n_nu", n_nu), _scalar("tau_n", tau_n),
                           _checks.text("accuracy", accuracy), _checks.rate_factors(rate_factors),
                           _checks.flag("evolution", evolution), _threads(threads), _rates(rates),
                           _checks.text("history", history), _scalar("delta_n_eff", delta_n_eff))
        if d["stopped"]:
            raise StopError(f"STOP {d['stop_text']}", d["stop_text"], tuple(d["console_lines"]))
        _warn_lines(d["console_lines"], "", 3)
        return RunResult(d)

    def scan(self, eta10: Any = None, omega_b_h2: Any = None, n_nu: Any = _N_NU_DEFAULT, tau_n: Any = _TAU_N_DEFAULT,
             accuracy: str = "high", rate_factors: Optional[Mapping[str, float]] = None,
             threads: Optional[int] = None, rates: Any = None, history: str = "reference", delta_n_eff: Any = 0.0,
             progress: Any = False) -> ScanResult:
        return self._scan(eta10, omega_b_h2, n_nu, tau_n, accuracy, rate_factors, threads, rates, history,
                          delta_n_eff, progress)

    def _scan(self, eta10: Any, omega_b_h2: Any, n_nu: Any, tau_n: Any, accuracy: Any, rate_factors: Any,
              threads: Any, rates: Any, history: Any, delta_n_eff: Any, progress: Any) -> ScanResult:
        nthreads = _threads(threads)
        accuracy = _checks.text("accuracy", accuracy)
        factors = _checks.rate_factors(rate_factors)
        rates = _rates(rates)
        grid = _grid(eta10, omega_b_h2, n_nu, tau_n, accuracy, factors, rates, _checks.text("history", history),
                     delta_n_eff)
        reporter = _progress_arg(progress, "scan")
        try:
            flat = self._ctx._scan(grid.quote, grid.baryon, grid.n_nu, grid.tau_n, accuracy, factors, nthreads,
                                   rates, grid.history, grid.delta_n_eff, reporter)
        finally:
            _closed(reporter)
        return _assemble(grid, flat, 4)

    def sensitivities(self, eta10: Optional[float] = None, omega_b_h2: Optional[float] = None, n_nu: float = _N_NU_DEFAULT,
                      tau_n: float = _TAU_N_DEFAULT, rate_factors: Optional[Mapping[str, float]] = None,
                      threads: Optional[int] = None, rates: Any = None, history: str = "reference",
                      delta_n_eff: float = 0.0, progress: Any = False) -> Dict[str, np.ndarray]:
        return self._sensitivities(eta10, omega_b_h2, n_nu, tau_n, rate_factors, threads, rates, history,
                                   delta_n_eff, progress)

    def _sensitivities(self, eta10: Any, omega_b_h2: Any, n_nu: Any, tau_n: Any, rate_factors: Any, threads: Any,
                       rates: Any, history: Any, delta_n_eff: Any, progress: Any) -> Dict[str, np.ndarray]:
        quote, baryon = _baryon(eta10, omega_b_h2)
        name = "eta10" if quote == _ETA10 else "omega_b_h2"
        args = (quote, _scalar(name, baryon), _scalar("n_nu", n_nu), _scalar("tau_n", tau_n),
                _checks.rate_factors(rate_factors), _threads(threads), _rates(rates),
                _checks.text("history", history), _scalar("delta_n_eff", delta_n_eff))
        reporter = _progress_arg(progress, "sensitivities")
        try:
            d = self._ctx._sensitivities(*args, reporter)
        finally:
            _closed(reporter)
        if d["stop"] is not None:
            _raise_stop(d["stop"])
        out: Dict[str, np.ndarray] = {}
        for row_name, row in zip(d["names"], d["d"]):
            out[row_name] = row.copy()
        out["dN_nu"] = d["dx_dn_nu"]
        return out

    def monte_carlo(self, n: int, rate_sigma: Union[None, Mapping[str, float], str, "os.PathLike[str]"] = None,
                    seed: int = DEFAULT_SEED, eta10: Optional[float] = None, omega_b_h2: Optional[float] = None,
                    n_nu: float = _N_NU_DEFAULT, tau_n: float = _TAU_N_DEFAULT, rate_factors: Optional[Mapping[str, float]] = None,
                    threads: Optional[int] = None, rates: Any = None, history: str = "reference",
                    delta_n_eff: float = 0.0, progress: Any = False) -> Dict[str, Any]:
        return self._monte_carlo(n, rate_sigma, seed, eta10, omega_b_h2, n_nu, tau_n, rate_factors, threads, rates,
                                 history, delta_n_eff, progress)

    def _monte_carlo(self, n: Any, rate_sigma: Any, seed: Any, eta10: Any, omega_b_h2: Any, n_nu: Any, tau_n: Any,
                     rate_factors: Any, threads: Any, rates: Any, history: Any, delta_n_eff: Any,
                     progress: Any) -> Dict[str, Any]:
        draws = _count("n", n, _DRAWS_MIN, _DRAWS_MAX, "the number of draws")
        quote, baryon = _baryon(eta10, omega_b_h2)
        name = "eta10" if quote == _ETA10 else "omega_b_h2"
        args = (quote, _scalar(name, baryon), _scalar("n_nu", n_nu), _scalar("tau_n", tau_n),
                _checks.rate_factors(rate_factors), _threads(threads), _rates(rates),
                _checks.text("history", history), _scalar("delta_n_eff", delta_n_eff))
        seed = _seed(seed)
        sigma = None if rate_sigma is None else _rate_sigma(rate_sigma)
        reporter = _progress_arg(progress, "monte_carlo")
        try:
            d = self._ctx._monte_carlo(draws, sigma, seed, *args, reporter)
        finally:
            _closed(reporter)
        if d["stop"] is not None:
            _raise_stop(d["stop"])
        return {"mean": d["mean"], "sd": d["sd"], "cov": d["cov"], "corr": d["corr"], "draws": int(d["draws"]),
                "x": d["x"], "z": d["z"], "tau_n": d["tau_n"]}

    def cmb_table(self, path: Union[str, "os.PathLike[str]"], grid_ombh2: Any = None, grid_dn: Any = None,
                  tau_n: float = _TAU_N_DEFAULT, rate_factors: Optional[Mapping[str, float]] = None, mc: int = 0,
                  rate_sigma: Union[None, Mapping[str, float], str, "os.PathLike[str]"] = None,
                  seed: int = DEFAULT_SEED, threads: Optional[int] = None, rates: Any = None,
                  history: str = "reference", table_format: str = "camb",
                  progress: Any = False) -> Dict[str, np.ndarray]:
        return self._cmb_table(path, grid_ombh2, grid_dn, tau_n, rate_factors, mc, rate_sigma, seed, threads,
                               rates, history, table_format, progress)

    def _cmb_table(self, path: Any, grid_ombh2: Any, grid_dn: Any, tau_n: Any, rate_factors: Any, mc: Any,
                   rate_sigma: Any, seed: Any, threads: Any, rates: Any, history: Any, table_format: Any,
                   progress: Any) -> Dict[str, np.ndarray]:
        if not isinstance(path, (str, os.PathLike)):
            raise TypeError(f"path expects a file name (str or os.PathLike), got {type(path).__name__}")
        target = os.fspath(path)
        draws = 0 if (isinstance(mc, int) and not isinstance(mc, bool) and mc == 0) else _count(
            "mc", mc, _DRAWS_MIN, _DRAWS_MAX, "the draws per grid point, or 0")
        sigma = None if rate_sigma is None else _rate_sigma(rate_sigma)
        seed = _seed(seed)
        nthreads = _threads(threads)
        tau = _scalar("tau_n", tau_n)
        factors = _checks.rate_factors(rate_factors)
        fmt = _checks.text("table_format", table_format)
        if fmt == "class" and draws > 0:
            raise ValueError("mc cannot be combined with table_format 'class' (its layout has no uncertainty columns)")
        axes = (_axis(grid_ombh2, "grid_ombh2"), _axis(grid_dn, "grid_dn"))
        rates = _rates(rates)
        reporter = _progress_arg(progress, "cmb_table")
        # Checked and created before anything runs (not the rate-sigma file, a
        # directory or a read-only file), so that a path that cannot be written
        # is found at once; put in place when complete, removed otherwise.
        inputs = [os.fspath(rate_sigma)] if isinstance(rate_sigma, (str, os.PathLike)) else []
        out = _talven._ResultFile(target, inputs)
        try:
            try:
                d = self._ctx._cmb_table(axes[0], axes[1], tau, factors, draws, sigma, seed, nthreads, rates,
                                         _checks.text("history", history), fmt, reporter)
            finally:
                _closed(reporter)
            if d["stop"] is not None:
                _raise_stop(d["stop"])
            out.write(d["text"])
            out.commit()
        finally:
            out.discard()
        return dict(d["rows"])


def _axis(g: Any, name: str) -> Any:
    """A grid axis of cmb_table with its types checked: None, (FROM, TO, COUNT) or
    an array of numbers (the ranges are checked by the extension)."""
    if g is None:
        return None
    if isinstance(g, (tuple, list)) and len(g) == 3:
        lo, hi, count = g
        if isinstance(count, (bool, np.bool_)) or not isinstance(count, numbers.Integral):
            raise TypeError(f"{name} expects (FROM, TO, COUNT) with COUNT an integer, got {g!r}")
        return (_scalar(f"{name} FROM", lo), _scalar(f"{name} TO", hi), int(count))
    return _checks.number_array(name, g)


_default_lock = threading.Lock()
_default: Optional[Context] = None


def default_context() -> Context:
    """The context of the module functions: made on first use with the machine's
    cores, or the one given to :func:`set_default_context`."""
    global _default
    with _default_lock:
        if _default is None:
            _default = Context()
        return _default


def set_default_context(context: Optional[Context]) -> Optional[Context]:
    """Makes context the one the module functions use (None: a new one with the
    machine's cores on next use); returns the one it replaces (None if none was made)."""
    global _default
    if context is not None and not isinstance(context, Context):
        raise TypeError(f"set_default_context expects a talven.Context or None, got {type(context).__name__}")
    with _default_lock:
        old, _default = _default, context
    return old


def run(eta10: Optional[float] = None, omega_b_h2: Optional[float] = None, n_nu: float = _N_NU_DEFAULT,
        tau_n: float = _TAU_N_DEFAULT, accuracy: str = "high", rate_factors: Optional[Mapping[str, float]] = None,
        evolution: bool = False, rates: Any = None, history: str = "reference", delta_n_eff: float = 0.0,
        threads: Optional[int] = None) -> RunResult:
    return default_context()._run(eta10, omega_b_h2, n_nu, tau_n, accuracy, rate_factors, evolution, rates, history,
                                  delta_n_eff, threads)


def scan(eta10: Any = None, omega_b_h2: Any = None, n_nu: Any = _N_NU_DEFAULT, tau_n: Any = _TAU_N_DEFAULT,
         accuracy: str = "high", rate_factors: Optional[Mapping[str, float]] = None,
         threads: Optional[int] = None, rates: Any = None, history: str = "reference", delta_n_eff: Any = 0.0,
         progress: Any = False) -> ScanResult:
    return default_context()._scan(eta10, omega_b_h2, n_nu, tau_n, accuracy, rate_factors, threads, rates, history,
                                   delta_n_eff, progress)


def sensitivities(eta10: Optional[float] = None, omega_b_h2: Optional[float] = None, n_nu: float = _N_NU_DEFAULT,
                  tau_n: float = _TAU_N_DEFAULT, rate_factors: Optional[Mapping[str, float]] = None,
                  threads: Optional[int] = None, rates: Any = None, history: str = "reference",
                  delta_n_eff: float = 0.0, progress: Any = False) -> Dict[str, np.ndarray]:
    return default_context()._sensitivities(eta10, omega_b_h2, n_nu, tau_n, rate_factors, threads, rates, history,
                                            delta_n_eff, progress)


def monte_carlo(n: int, rate_sigma: Union[None, Mapping[str, float], str, "os.PathLike[str]"] = None,
                seed: int = DEFAULT_SEED, eta10: Optional[float] = None, omega_b_h2: Optional[float] = None,
                n_nu: float = _N_NU_DEFAULT, tau_n: float = _TAU_N_DEFAULT, rate_factors: Optional[Mapping[str, float]] = None,
                threads: Optional[int] = None, rates: Any = None, history: str = "reference",
                delta_n_eff: float = 0.0, progress: Any = False) -> Dict[str, Any]:
    return default_context()._monte_carlo(n, rate_sigma, seed, eta10, omega_b_h2, n_nu, tau_n, rate_factors,
                                          threads, rates, history, delta_n_eff, progress)


def cmb_table(path: Union[str, "os.PathLike[str]"], grid_ombh2: Any = None, grid_dn: Any = None,
              tau_n: float = _TAU_N_DEFAULT, rate_factors: Optional[Mapping[str, float]] = None, mc: int = 0,
              rate_sigma: Union[None, Mapping[str, float], str, "os.PathLike[str]"] = None,
              seed: int = DEFAULT_SEED, threads: Optional[int] = None, rates: Any = None,
              history: str = "reference", table_format: str = "camb",
              progress: Any = False) -> Dict[str, np.ndarray]:
    return default_context()._cmb_table(path, grid_ombh2, grid_dn, tau_n, rate_factors, mc, rate_sigma, seed,
                                        threads, rates, history, table_format, progress)


run.__doc__ = """One run of the pipeline from a fresh state (the tables from the context's cache); returns a :class:`RunResult`.

    Args:
        eta10: baryon-to-photon ratio eta10 = 1e10 n_b/n_gamma, 0.5 to 20; the run uses
            Omega_b h^2 (CMB) = eta10 * 3.65277e-3: eta10 is the run's 1e10 n_b/n_gamma.
        omega_b_h2: Omega_b h^2 as quoted from the microwave background, 0.0018 to 0.0731;
            the run uses 0.99398 times it (as single_run and ``bbn --omega-b-h2``).
            Give at most one of eta10 and omega_b_h2; with neither, Omega_b h^2 = 0.02225
            (eta10 = 6.0913), single_run's point.
        n_nu: effective number of neutrino species, 0 to 10.
        tau_n: neutron lifetime in seconds, 800 to 1000.
        accuracy: ``"high"`` (the default: converged abundances, backward differentiation
            formulas with their variable-step error constants, Gear tolerance 1e-13 with
            error-weight floor 1e-7) or ``"reference"`` (the programs' integration, bit for bit).
        rate_factors: dict {code: factor} multiplying the forward rate of a reaction (the
            reverse follows by detailed balance), codes as in :data:`RATE_CODES`, factors
            from 0.001 to 1000.
        evolution: also return the abundance evolution (``RunResult.evolution``), the
            columns of ``bbn --evolution``, one entry per accepted step.
        rates: the thermonuclear rate tables: None or ``"reference"`` (the built-in ones),
            ``"primat-2023"``, a folder, or a :class:`RateSet` (:func:`rate_set`);
            rate_factors apply on top.
        history: the thermal history, ``"reference"`` (the programs' own: ideal plasma,
            neutrinos decoupled instantaneously) or ``"standard-model"`` (QED corrections of
            the plasma and non-instantaneous decoupling of three flavours, N_eff = 3.044;
            n_nu must then be 3), as ``bbn --history``.
        delta_n_eff: extra free-streaming radiation of the standard-model history, in
            neutrino species decoupled at 10 MeV, -3 to 7 (``bbn --delta-n-eff``).
        threads: threads for the tables of the run (None: the context's; 1 to 1024).
            The tables are kept by the context: a second run with the same N_nu costs
            only its network run.

    The defaults give single_run's point at accuracy high; ``accuracy="reference"`` gives
    exactly single_run's results (Yp 0.24704, D/H 2.4452e-05, ...).

    Raises:
        TypeError: an argument of the wrong type (text or a boolean for a number, a
            float for a count, ...).
        ValueError: a value outside its range (the message of bbn, e.g.
            ``"eta10 expects a number from 0.5 to 20, got 25"``), an unknown rate code or
            accuracy, or both eta10 and omega_b_h2.
        StopError: a stop inside a stage (e.g. text ``"Baryon"`` when baryon number drifts
            beyond the check).
    """
Context.run.__doc__ = run.__doc__


scan.__doc__ = """Many runs, each from a fresh state, on the NumPy broadcast of the inputs.

    Any of eta10 (1e10 n_b/n_gamma), omega_b_h2 (CMB-quoted Omega_b h^2), n_nu (species)
    and tau_n (s) may be an array; they are broadcast as ``np.broadcast_arrays`` does and
    every element is one run, in parallel in C++ on ``threads`` threads (None: the
    context's, 1 to 1024) with the interpreter lock released. ``progress=True`` shows a
    progress bar (tqdm when installed, else one line on standard error); a callable
    is called as progress(done, total). Ranges, accuracy,
    rate_factors and rates as in :func:`run`. The results do not depend on ``threads``.

    Returns a :class:`ScanResult`, a dict of NumPy arrays of the broadcast shape
    (``to_dataframe()`` and ``to_records()`` give one row per point):
        eta10, omega_b_h2 (CMB-quoted), omega_b_h2_run (used by the run), n_nu, tau_n (s); yp (4 y(4He)), yp_mass
        (true mass fraction), d_h, he3_h, li7_h (number ratios); y (shape + (8,), the
        abundances per baryon in the order of :data:`NUCLIDES`); steps (accepted
        network steps, 0 for a stopped point); status (str: ``"ok"``, ``"gave_up"``, or
        ``"STOP <text>"`` as bbn's status column).

    A point that stops does not lose the others: its abundances are NaN and its status
    holds the stop. Lines the stages print are issued as :class:`StageWarning`.

    Raises:
        TypeError: an argument of the wrong type (text or a boolean for a number, a
            float for a count, ...).
        ValueError: a value outside its range (bbn's message and the index of the point).
    """
Context.scan.__doc__ = scan.__doc__


sensitivities.__doc__ = """d ln X / d ln p at one point for X = Yp, D/H, 3He/H, 7Li/H (``bbn --sensitivities``).

    Central differences with factors exp(+-0.02) on each rate, tau_n and the baryon
    density, N_nu moved by +-0.02 max(N_nu, 1) (one-sided near 0); every run at accuracy
    high, on ``threads`` threads (None: the context's). Point arguments as in
    :func:`run`.

    Returns a dict {parameter: NumPy array of 4 values in the order of :data:`ABUNDANCES`}
    with the parameters npg ... tpg (the rate codes), tau_n, eta10 and N_nu (the
    logarithmic derivatives d ln X / d ln p), then ``"dN_nu"``: the plain derivatives
    dX/dN_nu (per species). The same numbers as ``bbn --sensitivities --format csv``.

    Raises:
        ValueError: bad input, as :func:`run`.
        StopError: a run stopped (the message names the run).
    """
Context.sensitivities.__doc__ = sensitivities.__doc__


monte_carlo.__doc__ = """Mean and standard deviation of the abundances over n random draws (``bbn --mc``).

    Each draw multiplies every rate named in ``rate_sigma`` by exp(sigma z) (z standard
    normal) and moves tau_n by sigma_s z; every run at accuracy high, on ``threads``
    threads (None: the context's). The draws depend on ``seed`` alone, not on the
    thread count.

    Args:
        n: the number of draws, 2 to 100000.
        rate_sigma: dict {code: sigma of ln rate (0 to 1), "tau_n": sigma in s (0 to 20)},
            or the path of a rate-sigma file (lines ``CODE SIGMA``, as ``bbn --rate-sigma``);
            None: every rate from the 1-sigma factors f(T9) of ``rates`` (the curve
            rate(T9) f(T9)^z) and tau_n with sigma 0.5 s. A reaction the dict or file does
            not name draws from the set's factors too, where it has them.
        threads: as in :func:`scan`; progress: as in :func:`scan`.
        seed: seed of the draws, 0 to 2**64 - 1.
        eta10, omega_b_h2, n_nu, tau_n, rate_factors, rates: the point, as in :func:`run`.

    Returns a dict: ``"mean"`` and ``"sd"`` (NumPy arrays of 4 values in the order of
    :data:`ABUNDANCES`; sd with n - 1 in the denominator), ``"cov"`` and ``"corr"``
    (4 x 4), ``"draws"`` (n), and the draws themselves: ``"x"`` (n x 4 abundances),
    ``"z"`` (n x 12 standard normals by reaction in the order of :data:`RATE_CODES`, 0
    where a reaction is not varied) and ``"tau_n"`` (n). The same numbers as
    ``bbn --mc N [--rate-sigma FILE] --format csv`` and its ``--mc-draws`` file.

    Raises:
        ValueError: bad input (a malformed rate-sigma file with bbn's line).
        OSError: the rate-sigma file cannot be read.
        StopError: a draw stopped (the message names the draw).
    """
Context.monte_carlo.__doc__ = monte_carlo.__doc__


cmb_table.__doc__ = """Writes the table of Yp and D/H for CMB codes to ``path`` (``bbn --cmb-table``).

    One run at accuracy high per grid point, Omega_b h^2 (CMB-quoted, ``ombh2``) varying
    fastest, N_nu = 3 + DeltaN. The file holds comment lines saying how it was made, the
    last naming the columns ``ombh2 eta10 DeltaN Yp Yp^BBN sig(Yp^BBN) D/H sig(D/H)``,
    then one line per grid point: the same bytes as bbn writes. It is written whole
    (a temporary file, renamed) or not at all.

    Args:
        path: the file to write.
        grid_ombh2: (FROM, TO, COUNT) as bbn's --grid-ombh2 (FROM < TO in 0.0018 .. 0.0731,
            COUNT 4 to 1000; the values FROM + i STEP rounded to the decimals of the step),
            or an array of at least 4 increasing values; None: the default grid (0.005 to
            0.040 every 0.001, every 0.0002 from 0.020 to 0.024). CAMB's and CLASS's
            splines need at least 4 values on each axis.
        grid_dn: DeltaN axis, (FROM, TO, COUNT) in -3 .. 7 or an array; None: -3 to 7 every 0.5.
        tau_n: neutron lifetime, s (800 to 1000).
        rate_factors: as in :func:`run`.
        mc: Monte Carlo draws per grid point for the sig columns (0: none, else 2 to 100000).
        rate_sigma: the uncertainties of the draws, as in :func:`monte_carlo` (None: the
            factors of ``rates``).
        rates: the rate tables, as in :func:`run` (named in the file's comment lines).
        seed: seed of the draws (the same draws at every grid point).
        threads: threads for the runs (None: the context's); the file does not depend on it.
        table_format: ``"camb"`` (the layout above, for ``camb.bbn.BBN_table_interpolator``;
            give CAMB a path with a slash, e.g. ``./talven_bbn.dat``: a bare name is looked
            for in CAMB's own folder) or ``"class"`` (the two grid sizes on the first line,
            then omega_b DeltaN YHe with YHe = Yp, the layout of CLASS's ``sBBN file``;
            not with mc).
        progress: as in :func:`scan`.

    Returns the rows as a dict of NumPy arrays: ombh2, eta10, delta_n, yp (true mass
    fraction), yp_bbn (4 y(4He)), sig_yp_bbn, d_h (D/H), sig_d_h.

    Raises:
        ValueError: bad input. OSError: the file cannot be written.
        StopError: a run stopped (the message names the grid point); no file is written.
    """
Context.cmb_table.__doc__ = cmb_table.__doc__
