"""talven.scan spread over a Dask cluster.

The flat points of the broadcast grid are cut into chunks of ``chunk_size``
consecutive points, whatever their N_nu and tau_n: the tables a worker keeps
(in the context of its process) depend on neither the baryon density nor
tau_n, and a worker computes the plasma table of an N_nu once. Every point
runs from a fresh state, so the result is bit for bit that of
:func:`talven.scan`, whatever the cluster, the chunk size or the order in
which the chunks run.

- :func:`scan` with a client (a ``distributed.Client``, or anything with
  ``map`` and ``gather``) runs the chunks as tasks and returns NumPy arrays;
- :func:`scan` with ``lazy=True`` returns dask arrays of the same shapes,
  one block per chunk, computed when asked for (needs ``dask.array``).
"""

from __future__ import annotations

import os
import threading
from typing import Any, Dict, List, Mapping, Optional, Tuple

import numpy as np

import talven
from talven import _checks

__all__ = ["scan", "chunks"]

# One chunk: (quote, baryon, N_nu, tau_n values, accuracy, rate factors, threads,
# rate set name or folder or None, history, DeltaN_eff values).
_Chunk = Tuple[int, np.ndarray, np.ndarray, np.ndarray, str, Optional[Dict[str, float]], int, Optional[str], str,
               np.ndarray]

_worker_lock = threading.Lock()
_worker_contexts: Dict[int, "talven.Context"] = {}
_worker_rates: Dict[str, Any] = {}


def chunks(n: int, chunk_size: int) -> List[slice]:
    """The flat positions 0 .. n-1 cut into consecutive slices of at most chunk_size."""
    return [slice(start, min(start + chunk_size, n)) for start in range(0, n, chunk_size)]


def _context(threads: int) -> "talven.Context":
    """The context of this worker process for the thread count of the tasks
    (its tables serve every task that runs here)."""
    with _worker_lock:
        ctx = _worker_contexts.get(threads)
        if ctx is None:
            ctx = _worker_contexts[threads] = talven.Context(threads if threads > 0 else None)
        return ctx


def _run_chunk(chunk: _Chunk) -> Dict[str, Any]:
    """The flat results of one chunk (on a worker)."""
    quote, baryon, n_nu, tau_n, accuracy, rate_factors, threads, rates, history, delta_n_eff = chunk
    return _context(threads)._ctx._scan(quote, baryon, n_nu, tau_n, accuracy, rate_factors, 0,
                                        None if rates is None else _rate_set(rates), history, delta_n_eff, None)


def _rate_set(name: str) -> Any:
    """The rate set of a name or folder, read once per worker process."""
    with _worker_lock:
        rs = _worker_rates.get(name)
        if rs is None:
            rs = _worker_rates[name] = talven.rate_set(name)
        return rs


def scan(client: Any = None, eta10: Any = None, omega_b_h2: Any = None, n_nu: Any = talven._N_NU_DEFAULT, tau_n: Any = talven._TAU_N_DEFAULT,
         accuracy: str = "high", rate_factors: Optional[Mapping[str, float]] = None,
         threads: Optional[int] = 1, chunk_size: int = 64, lazy: bool = False, rates: Any = None,
         history: str = "reference", delta_n_eff: Any = 0.0) -> Dict[str, Any]:
    """:func:`talven.scan` with the chunks of the grid run as Dask tasks.

    Args:
        client: a ``distributed.Client`` (anything with ``map`` and ``gather``); with
            ``lazy=True`` it may be None (the chunks run on whatever scheduler
            computes the arrays).
        eta10, omega_b_h2, n_nu, tau_n, accuracy, rate_factors: as :func:`talven.scan`
            (units: eta10 = 1e10 n_b/n_gamma, CMB-quoted Omega_b h^2, species, s).
        threads: C++ threads per task (default 1, as the cluster runs tasks side by side;
            None: the worker machine's cores; 1 to 1024).
        chunk_size: at most this many consecutive points per task, 1 or more.
        rates: None (the built-in tables), or the name of a built-in rate set or a folder
            (as :func:`talven.rate_set`), read once in each worker process.
        history, delta_n_eff: the thermal history, as :func:`talven.scan`.
        lazy: return dask arrays (``dask.array``) instead of NumPy arrays; nothing runs
            until they are computed. The lines the stages print are not issued as
            warnings then (the status of a stopped point still holds its stop).

    Returns the dict of :func:`talven.scan` (eager: a :class:`talven.ScanResult`, the
    same arrays bit for bit; lazy: dask arrays of the same shapes and dtypes, status
    as text of up to 32 characters).

    Raises:
        TypeError, ValueError: bad input, found before any task is sent.
    """
    chunk_size = _checks.integer("chunk_size", chunk_size, 1, 2**62, "points per task")
    lazy = _checks.flag("lazy", lazy)
    nthreads = _checks.threads(threads)
    accuracy = _checks.text("accuracy", accuracy)
    factors = _checks.rate_factors(rate_factors)
    if rates is not None and not isinstance(rates, (str, os.PathLike)):
        raise TypeError(f"rates expects None, the name of a built-in rate set or a folder, got {type(rates).__name__}")
    rates_name = None if rates is None else os.fspath(rates)
    grid = talven._grid(eta10, omega_b_h2, n_nu, tau_n, accuracy, factors,
                        None if rates_name is None else talven.rate_set(rates_name), _checks.text("history", history),
                        delta_n_eff)
    m = grid.baryon.size
    parts = chunks(m, chunk_size)
    tasks: List[_Chunk] = [
        (grid.quote, grid.baryon[p].copy(), grid.n_nu[p].copy(), grid.tau_n[p].copy(), accuracy, factors, nthreads,
         rates_name, grid.history, grid.delta_n_eff[p].copy())
        for p in parts
    ]
    if lazy:
        return _lazy(grid, parts, tasks)
    if client is None:
        raise TypeError("talven.dask.scan needs a client (a distributed.Client), or lazy=True")
    results = client.gather(client.map(_run_chunk, tasks)) if tasks else []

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
                flat[key][p] = list(r[key])
            else:
                flat[key][p] = r[key]
        console.extend((p.start + int(i), line) for i, line in r["console_lines"])
    flat["console_lines"] = console
    return talven._assemble(grid, flat)


def _lazy(grid: Any, parts: List[slice], tasks: List[_Chunk]) -> Dict[str, Any]:
    """Dask arrays of the scan: one delayed run per chunk, each key a block of it."""
    import dask
    import dask.array as da

    runs = [dask.delayed(_run_chunk, pure=True)(t) for t in tasks]
    out: Dict[str, Any] = {}
    for key in talven._SCAN_KEYS:
        if key == "status":
            dtype: Any = np.dtype("<U32")
        elif key == "steps":
            dtype = np.dtype(np.int32)
        else:
            dtype = np.dtype(float)
        tail = (len(talven.NUCLIDES),) if key == "y" else ()
        blocks = [da.from_delayed(dask.delayed(_pick)(r, key), shape=(p.stop - p.start,) + tail, dtype=dtype)
                  for r, p in zip(runs, parts)]
        flat = da.concatenate(blocks) if blocks else da.zeros((0,) + tail, dtype=dtype)
        out[key] = flat.reshape(grid.shape + tail)
    return out


def _pick(r: Dict[str, Any], key: str) -> np.ndarray:
    v = r[key]
    if key == "status":
        return np.array(list(v), dtype="<U32")
    return np.asarray(v)
