"""The checks of the arguments every function of talven shares.

Wrong types raise TypeError (booleans and text are never numbers, floats are
never counts); a value of the right type outside its range raises ValueError
with the message bbn gives for the same value.
"""

from __future__ import annotations

import numbers
from typing import Any, Dict, Mapping, Optional

import numpy as np

from . import _talven

#: The most threads a call takes (the parameter table's, as bbn --threads).
THREADS_MAX: int = int(next(p for p in _talven.parameter_table() if p["name"] == "threads")["hi"])


def _is_bool(v: Any) -> bool:
    return isinstance(v, (bool, np.bool_))


def number(name: str, v: Any) -> float:
    """v as a float: an int, a float or a 0-d array of numbers; TypeError for
    anything else (booleans and text included)."""
    if _is_bool(v) or isinstance(v, (str, bytes)):
        raise TypeError(f"{name} expects a number, got {v!r}")
    if isinstance(v, numbers.Real):
        return float(v)
    if isinstance(v, np.ndarray) and v.ndim == 0 and v.dtype.kind in "iuf":
        return float(v)
    if isinstance(v, np.ndarray) or isinstance(v, (list, tuple)):
        raise TypeError(f"{name} expects one number, got {type(v).__name__} (talven.scan takes arrays)")
    raise TypeError(f"{name} expects a number, got {v!r}")


def number_array(name: str, v: Any) -> np.ndarray:
    """v as a float array (a number, a sequence or an array of numbers);
    TypeError for booleans, text, complex numbers and other objects."""
    if _is_bool(v) or isinstance(v, (str, bytes)):
        raise TypeError(f"{name} expects a number or an array of numbers, got {v!r}")
    try:
        a = np.asarray(v)
    except (TypeError, ValueError):
        raise TypeError(f"{name} expects a number or an array of numbers, got {v!r}") from None
    kind = a.dtype.kind
    if kind == "O":
        for x in a.flat:
            if _is_bool(x) or not isinstance(x, numbers.Real):
                raise TypeError(f"{name} expects numbers, got {x!r} in the array")
    elif kind not in "iuf":
        what = {"b": "booleans", "U": "text", "S": "bytes", "c": "complex numbers"}.get(kind, f"dtype {a.dtype}")
        raise TypeError(f"{name} expects numbers, got an array of {what}")
    return a.astype(float)


def integer(name: str, v: Any, lo: int, hi: int, what: str) -> int:
    """v as an int in lo .. hi: TypeError for what is not an integer (a bool
    or a float included), ValueError outside the range."""
    if _is_bool(v) or not isinstance(v, numbers.Integral):
        raise TypeError(f"{name} expects an integer from {lo} to {hi} ({what}), got {v!r}")
    if not lo <= int(v) <= hi:
        raise ValueError(f"{name} expects an integer from {lo} to {hi} ({what}), got {v!r}")
    return int(v)


def threads(v: Any) -> int:
    """The thread count of a call: 0 for None (the context's own), else 1 .. THREADS_MAX."""
    if v is None:
        return 0
    return integer("threads", v, 1, THREADS_MAX, "or None")


def flag(name: str, v: Any) -> bool:
    """v as a bool; TypeError for anything but True and False."""
    if not _is_bool(v):
        raise TypeError(f"{name} expects True or False, got {v!r}")
    return bool(v)


def text(name: str, v: Any) -> str:
    """v, which must be a str."""
    if not isinstance(v, str):
        raise TypeError(f"{name} expects text, got {v!r}")
    return v


def rate_factors(v: Any) -> Optional[Dict[str, float]]:
    """The rate factors as a plain dict {code: float}; the codes and the
    ranges are checked by the extension with the rest of the point."""
    if v is None:
        return None
    if not isinstance(v, Mapping):
        raise TypeError(f"rate_factors expects a dict {{code: factor}}, got {type(v).__name__}")
    out: Dict[str, float] = {}
    for code, factor in v.items():
        if not isinstance(code, str):
            raise TypeError(f"rate_factors: a code is text, got {code!r}")
        out[code] = number(f"rate factor {code}", factor)
    return out


def seed(v: Any) -> int:
    return integer("seed", v, 0, 2**64 - 1, "the seed of the draws")
