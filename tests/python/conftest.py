"""Shared helpers of the talven tests: the built programs and their csv output.

The programs come from the environment that ctest sets (TALVEN_BBN,
TALVEN_SINGLE_RUN, TALVEN_SOURCE_DIR); a test that needs one that is not set
is skipped. Every program runs in the test's own temporary folder.
"""

import csv
import io
import os
import subprocess

import pytest


def _program(var):
    path = os.environ.get(var)
    if not path or not os.path.exists(path):
        pytest.skip(f"{var} is not set to a built program (run the tests through ctest)")
    return path


@pytest.fixture
def bbn_program():
    """The path of the built bbn program."""
    return _program("TALVEN_BBN")


@pytest.fixture
def single_run_program():
    """The path of the built single_run program."""
    return _program("TALVEN_SINGLE_RUN")


@pytest.fixture
def expected_dir():
    """The folder of the golden files of the programs."""
    src = os.environ.get("TALVEN_SOURCE_DIR")
    if not src:
        pytest.skip("TALVEN_SOURCE_DIR is not set (run the tests through ctest)")
    return os.path.join(src, "tests", "run", "app", "expected")


def run_program(exe, args, cwd, statuses=(0,)):
    """Runs exe with args in cwd; returns its standard output (text). The exit
    status must be one of statuses."""
    p = subprocess.run([exe, *args], cwd=cwd, capture_output=True, text=True, timeout=600)
    assert p.returncode in statuses, f"{exe} {args}: status {p.returncode}\n{p.stderr}"
    return p.stdout


def csv_rows(text):
    """The rows of a csv text as dicts of strings."""
    return list(csv.DictReader(io.StringIO(text)))


def same_double(a, b):
    """a and b are the same double, NaN included."""
    a = float(a)
    b = float(b)
    return (a != a and b != b) or (a == b and repr(a) == repr(b))
