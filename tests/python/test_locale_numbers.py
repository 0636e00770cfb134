"""Numbers of the input files read the same whatever locale the process set.

A process that sets a locale with a decimal comma (here de_DE.UTF-8, made
with localedef into a temporary folder) reads a rate-sigma file with decimal
points as before: the C library's strtod would have stopped at the point.
"""

import os
import shutil
import subprocess
import sys

import pytest

CHILD = r"""
import locale, sys
import talven
locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
assert locale.localeconv()["decimal_point"] == ",", locale.localeconv()["decimal_point"]
s = talven.monte_carlo(3, rate_sigma=sys.argv[1], threads=1)
print(s["draws"], s["mean"][0] > 0.2)
"""


def test_a_comma_locale_reads_decimal_points(tmp_path):
    if shutil.which("localedef") is None:
        pytest.skip("no localedef to make a locale with a decimal comma")
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(tmp_path / "de_DE.UTF-8")],
                          capture_output=True)
    if made.returncode != 0 or not (tmp_path / "de_DE.UTF-8").exists():
        pytest.skip("localedef cannot make de_DE.UTF-8 here")
    sigma = tmp_path / "sigma.txt"
    sigma.write_text("dpg 0.05\ntau_n 0.9\n")
    env = dict(os.environ, LOCPATH=str(tmp_path))
    done = subprocess.run([sys.executable, "-c", CHILD, str(sigma)], capture_output=True, text=True, env=env,
                          timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["3", "True"]
