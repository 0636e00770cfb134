"""talven.scan spread over a Dask cluster.

The broadcast grid is cut into chunks of points that share one (N_nu, tau_n),
so that each chunk computes its plasma table and weak rates once and every
other point of the chunk finds them in its cache. The chunks are mapped with
the client, gathered and put back in place. Every point runs from a fresh
state, so the result is bit for bit that of :func:`talven.scan`, whatever the
cluster, the chunk size or the order in which the chunks run.

Only the client's ``map`` and ``gather`` are used (a ``distributed.Client``);
this module imports nothing of Dask itself.
"""

from __future__ import annotations

from typing import Any, Dict, List, Mapping, Optional, Tuple

import numpy as np

import talven
from talven import _talven

__all__ = ["scan", "chunks"]

# One chunk: (quote, baryon values, N_nu, tau_n, accuracy, rate factors, threads).
_Chunk = Tuple[int, np.ndarray, float, float, str, Optional[Dict[str, float]], int]


def chunks(n_nu: np.ndarray, tau_n: np.ndarray, chunk_size: int) -> List[np.ndarray]:
    """The flat positions of the points cut into chunks of at most chunk_size
    positions that share one (N_nu, tau_n), bit for bit; groups in the order of
    their first point, positions increasing within a chunk."""
    groups: Dict[bytes, List[int]] = {}
    for i in range(n_nu.size):
        key = np.array([n_nu[i], tau_n[i]], dtype=float).tobytes()
        groups.setdefault(key, []).append(i)
    out: List[np.ndarray] = []
    for positions in groups.values():
        for start in range(0, len(positions), chunk_size):
            out.append(np.array(positions[start:start + chunk_size], dtype=np.intp))
    return out


def _run_chunk(chunk: _Chunk) -> Dict[str, Any]:
    """The flat results of one chunk (on a worker)."""
    quote, baryon, n_nu, tau_n, accuracy, rate_factors, threads = chunk
    n = baryon.size
    return _talven._scan(quote, baryon, np.full(n, n_nu), np.full(n, tau_n), accuracy, rate_factors, threads)


def scan(client: Any, eta10: Any = None, omega_b_h2: Any = None, n_nu: Any = 3.0, tau_n: Any = 879.5,
         accuracy: str = "high", rate_factors: Optional[Mapping[str, float]] = None,
         threads: Optional[int] = 1, chunk_size: int = 64) -> Dict[str, np.ndarray]:
    """:func:`talven.scan` with the chunks of the grid run as tasks of a Dask client.

    Args:
        client: a ``distributed.Client`` (anything with ``map`` and ``gather``).
        eta10, omega_b_h2, n_nu, tau_n, accuracy, rate_factors: as :func:`talven.scan`
            (units: eta10 = 1e10 n_b/n_gamma, CMB-quoted Omega_b h^2, species, s).
        threads: C++ threads per task (default 1, as the cluster runs tasks side by side;
            None: the worker machine's cores).
        chunk_size: at most this many points per task, 1 or more.

    Returns the dict of :func:`talven.scan`, the same arrays bit for bit.

    Raises:
        ValueError: bad input, found before any task is sent.
    """
    if isinstance(chunk_size, bool) or not isinstance(chunk_size, int) or chunk_size < 1:
        raise ValueError(f"chunk_size expects an integer of 1 or more, got {chunk_size!r}")
    nthreads = talven._threads(threads)
    grid = talven._grid(eta10, omega_b_h2, n_nu, tau_n, accuracy, rate_factors)
    factors = None if rate_factors is None else dict(rate_factors)
    parts = chunks(grid.n_nu, grid.tau_n, chunk_size)
    tasks: List[_Chunk] = [
        (grid.quote, grid.baryon[p].copy(), float(grid.n_nu[p[0]]), float(grid.tau_n[p[0]]), str(accuracy), factors,
         nthreads)
        for p in parts
    ]
    results = client.gather(client.map(_run_chunk, tasks)) if tasks else []

    m = grid.baryon.size
    flat: Dict[str, Any] = {}
    for key in talven._SCAN_KEYS:
        if key == "status":
            flat[key] = [""] * m
        elif key == "y":
            flat[key] = np.empty((m, len(talven.NUCLIDES)))
        elif key == "steps":
            flat[key] = np.empty(m, dtype=np.int32)
        else:
            flat[key] = np.empty(m)
    console: List[Tuple[int, str]] = []
    for p, r in zip(parts, results):
        for key in talven._SCAN_KEYS:
            if key == "status":
                for i, s in zip(p, r[key]):
                    flat[key][i] = s
            else:
                flat[key][p] = r[key]
        console.extend((int(p[i]), line) for i, line in r["console_lines"])
    console.sort(key=lambda c: c[0])
    flat["console_lines"] = console
    return talven._assemble(grid, flat)
