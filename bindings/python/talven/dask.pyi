# Types of talven.dask (see the docstrings for units and meanings).
from typing import Any, Dict, List, Mapping, Optional

import numpy.typing as npt

def chunks(n: int, chunk_size: int) -> List[slice]: ...
def scan(
    client: Any = None,
    eta10: Optional[npt.ArrayLike] = None,
    omega_b_h2: Optional[npt.ArrayLike] = None,
    n_nu: npt.ArrayLike = 3.0,
    tau_n: npt.ArrayLike = 879.5,
    accuracy: str = "high",
    rate_factors: Optional[Mapping[str, float]] = None,
    threads: Optional[int] = 1,
    chunk_size: int = 64,
    lazy: bool = False,
    rates: Optional[str] = None,
    history: str = "reference",
    delta_n_eff: npt.ArrayLike = 0.0,
) -> Dict[str, Any]: ...
