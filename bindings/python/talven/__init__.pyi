# Types of the package talven (see the docstrings for units and meanings).
import os
from typing import Any, Callable, Dict, List, Mapping, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, os.PathLike[str]]
_ArrayLike = npt.ArrayLike
_RateSigma = Union[Mapping[str, float], _Path]
_Progress = Union[bool, Callable[[int, int], Any]]

NUCLIDES: Tuple[str, ...]  # n, p, D, T, He3, He4, Li7, Be7: the order of y
ABUNDANCES: Tuple[str, ...]  # Yp, D_H, He3_H, Li7_H: the order of the rows of sensitivities, monte_carlo
RATE_CODES: Tuple[str, ...]  # npg ... tpg: the keys of rate_factors
DEFAULT_OMEGA_B_H2: float  # CMB-quoted Omega_b h^2 of single_run, 0.02225
DEFAULT_SEED: int  # seed of the Monte Carlo draws, 20190327
VERSION: str  # the version line of the library
__version__: str  # the version number, as bbn --version prints it
ETA10_RANGE: Tuple[float, float]  # accepted eta10 (1e10 n_b/n_gamma)
OMEGA_B_H2_RANGE: Tuple[float, float]  # accepted CMB-quoted Omega_b h^2
N_NU_RANGE: Tuple[float, float]  # accepted N_nu (species)
TAU_N_RANGE: Tuple[float, float]  # accepted tau_n (s)
# The parameter table: one dict per parameter (name, option, column, unit, kind, lo, hi,
# count_max, default, default_text, accepted, summary).
parameter_table: Callable[[], List[Dict[str, Any]]]

RATE_SETS: Tuple[str, ...]  # reference, primat-2023: the built-in rate sets

class RateSet:
    name: str  # "reference", "primat-2023" or the folder
    has_factors: bool  # every table has its 1-sigma factors
    codes_without_factors: str  # the reactions without, separated by blanks
    def table(self, code: str) -> Dict[str, Any]: ...  # t9, rate (cm^3 mol^-1 s^-1), factor (or None)

_Rates = Union[None, RateSet, str, os.PathLike[str]]

def rate_set(name: _Path, base: str = "reference") -> RateSet: ...

class StopError(RuntimeError):
    text: str  # the stop text, e.g. "Baryon"
    lines: Tuple[str, ...]  # console lines the stage wrote before it stopped
    def __init__(self, message: str, text: str, lines: Tuple[str, ...] = ...) -> None: ...

class StageWarning(UserWarning): ...

class RunResult:
    eta10: float  # 1e10 n_b/n_gamma
    omega_b_h2: float  # Omega_b h^2 as quoted from the CMB
    omega_b_h2_run: float  # Omega_b h^2 used by the run
    n_nu: float  # species
    tau_n: float  # s
    n_eff: float  # N_eff after e+- annihilation
    yp: float  # 4 y(4He)
    yp_mass: float  # true 4He mass fraction
    d_h: float  # D/H by number
    he3_h: float  # (3He + T)/H by number
    li7_h: float  # (7Li + 7Be)/H by number
    y: np.ndarray  # 8 abundances per baryon, order NUCLIDES
    steps: int  # accepted network steps
    give_ups: int  # steps given up on
    status: str  # "ok" or "gave_up"
    cpu_time: float  # processor time of the network run, s
    console_lines: Tuple[str, ...]  # lines the stages printed
    evolution: Optional[Dict[str, np.ndarray]]  # columns of bbn --evolution, with evolution=True
    def __init__(self, d: Mapping[str, Any]) -> None: ...

class ScanResult(Dict[str, np.ndarray]):
    def to_records(self) -> np.ndarray: ...  # one record per point
    def to_dataframe(self) -> Any: ...  # pandas.DataFrame, one row per point

class Context:
    threads: int  # worker threads of the context
    tables_computed: Tuple[int, int]  # (plasma, weak-rate) tables computed so far
    def __init__(self, threads: Optional[int] = None) -> None: ...
    def run(
        self,
        eta10: Optional[float] = None,
        omega_b_h2: Optional[float] = None,
        n_nu: float = 3.0,
        tau_n: float = 879.5,
        accuracy: str = "high",
        rate_factors: Optional[Mapping[str, float]] = None,
        evolution: bool = False,
        rates: _Rates = None,
        history: str = "reference",
        delta_n_eff: float = 0.0,
        threads: Optional[int] = None,
    ) -> RunResult: ...
    def scan(
        self,
        eta10: Optional[_ArrayLike] = None,
        omega_b_h2: Optional[_ArrayLike] = None,
        n_nu: _ArrayLike = 3.0,
        tau_n: _ArrayLike = 879.5,
        accuracy: str = "high",
        rate_factors: Optional[Mapping[str, float]] = None,
        threads: Optional[int] = None,
        rates: _Rates = None,
        history: str = "reference",
        delta_n_eff: _ArrayLike = 0.0,
        progress: _Progress = False,
    ) -> ScanResult: ...
    def sensitivities(
        self,
        eta10: Optional[float] = None,
        omega_b_h2: Optional[float] = None,
        n_nu: float = 3.0,
        tau_n: float = 879.5,
        rate_factors: Optional[Mapping[str, float]] = None,
        threads: Optional[int] = None,
        rates: _Rates = None,
        history: str = "reference",
        delta_n_eff: float = 0.0,
        progress: _Progress = False,
    ) -> Dict[str, np.ndarray]: ...
    def monte_carlo(
        self,
        n: int,
        rate_sigma: Optional[_RateSigma] = None,
        seed: int = 20190327,
        eta10: Optional[float] = None,
        omega_b_h2: Optional[float] = None,
        n_nu: float = 3.0,
        tau_n: float = 879.5,
        rate_factors: Optional[Mapping[str, float]] = None,
        threads: Optional[int] = None,
        rates: _Rates = None,
        history: str = "reference",
        delta_n_eff: float = 0.0,
        progress: _Progress = False,
    ) -> Dict[str, Any]: ...
    def cmb_table(
        self,
        path: _Path,
        grid_ombh2: Union[None, Tuple[float, float, int], _ArrayLike] = None,
        grid_dn: Union[None, Tuple[float, float, int], _ArrayLike] = None,
        tau_n: float = 879.5,
        rate_factors: Optional[Mapping[str, float]] = None,
        mc: int = 0,
        rate_sigma: Optional[_RateSigma] = None,
        seed: int = 20190327,
        threads: Optional[int] = None,
        rates: _Rates = None,
        history: str = "reference",
        table_format: str = "camb",
        progress: _Progress = False,
    ) -> Dict[str, np.ndarray]: ...

def default_context() -> Context: ...
def set_default_context(context: Optional[Context]) -> Optional[Context]: ...
def run(
    eta10: Optional[float] = None,
    omega_b_h2: Optional[float] = None,
    n_nu: float = 3.0,
    tau_n: float = 879.5,
    accuracy: str = "high",
    rate_factors: Optional[Mapping[str, float]] = None,
    evolution: bool = False,
    rates: _Rates = None,
    history: str = "reference",
    delta_n_eff: float = 0.0,
    threads: Optional[int] = None,
) -> RunResult: ...
def scan(
    eta10: Optional[_ArrayLike] = None,
    omega_b_h2: Optional[_ArrayLike] = None,
    n_nu: _ArrayLike = 3.0,
    tau_n: _ArrayLike = 879.5,
    accuracy: str = "high",
    rate_factors: Optional[Mapping[str, float]] = None,
    threads: Optional[int] = None,
    rates: _Rates = None,
    history: str = "reference",
    delta_n_eff: _ArrayLike = 0.0,
    progress: _Progress = False,
) -> ScanResult: ...
def sensitivities(
    eta10: Optional[float] = None,
    omega_b_h2: Optional[float] = None,
    n_nu: float = 3.0,
    tau_n: float = 879.5,
    rate_factors: Optional[Mapping[str, float]] = None,
    threads: Optional[int] = None,
    rates: _Rates = None,
    history: str = "reference",
    delta_n_eff: float = 0.0,
    progress: _Progress = False,
) -> Dict[str, np.ndarray]: ...
def monte_carlo(
    n: int,
    rate_sigma: Optional[_RateSigma] = None,
    seed: int = 20190327,
    eta10: Optional[float] = None,
    omega_b_h2: Optional[float] = None,
    n_nu: float = 3.0,
    tau_n: float = 879.5,
    rate_factors: Optional[Mapping[str, float]] = None,
    threads: Optional[int] = None,
    rates: _Rates = None,
    history: str = "reference",
    delta_n_eff: float = 0.0,
    progress: _Progress = False,
) -> Dict[str, Any]: ...
def cmb_table(
    path: _Path,
    grid_ombh2: Union[None, Tuple[float, float, int], _ArrayLike] = None,
    grid_dn: Union[None, Tuple[float, float, int], _ArrayLike] = None,
    tau_n: float = 879.5,
    rate_factors: Optional[Mapping[str, float]] = None,
    mc: int = 0,
    rate_sigma: Optional[_RateSigma] = None,
    seed: int = 20190327,
    threads: Optional[int] = None,
    rates: _Rates = None,
    history: str = "reference",
    table_format: str = "camb",
    progress: _Progress = False,
) -> Dict[str, np.ndarray]: ...
