"""Progress of the long calls (progress=True): a tqdm bar when tqdm is
installed, otherwise one line on standard error, rewritten in place on a
terminal and written once at the end elsewhere."""

from __future__ import annotations

import sys
import time
from typing import Any


class _Line:
    """One line on standard error: "talven scan: 120/400 runs"."""

    def __init__(self, what: str) -> None:
        self.what = what
        self.start = time.monotonic()
        self.done = 0
        self.total = 0
        self.tty = bool(getattr(sys.stderr, "isatty", lambda: False)())

    def __call__(self, done: int, total: int) -> None:
        self.done, self.total = done, total
        if self.tty:
            sys.stderr.write(f"\rtalven {self.what}: {done}/{total} runs")
            sys.stderr.flush()

    def close(self) -> None:
        if self.total == 0:
            return
        elapsed = time.monotonic() - self.start
        start = "\r" if self.tty else ""
        sys.stderr.write(f"{start}talven {self.what}: {self.done}/{self.total} runs in {elapsed:.1f} s\n")
        sys.stderr.flush()


class _Bar:
    """A tqdm bar over the runs of the call."""

    def __init__(self, tqdm: Any, what: str) -> None:
        self.tqdm = tqdm
        self.what = what
        self.bar = None

    def __call__(self, done: int, total: int) -> None:
        if self.bar is None:
            self.bar = self.tqdm(total=total, desc=f"talven {self.what}", unit="run")
        self.bar.update(done - self.bar.n)

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()


def reporter(what: str) -> Any:
    """The reporter of progress=True for the call named what."""
    try:
        from tqdm.auto import tqdm
    except ImportError:
        return _Line(what)
    return _Bar(tqdm, what)
