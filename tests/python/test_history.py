"""The standard-model thermal history through the Python package, against bbn."""

import numpy as np
import pytest

import talven
from conftest import csv_rows, run_program


def test_run_gives_the_bits_of_bbn_and_its_n_eff(bbn_program, tmp_path):
    r = talven.run(omega_b_h2=0.0224, tau_n=878.4, history="standard-model", delta_n_eff=0.5)
    rows = csv_rows(run_program(bbn_program, ["--omega-b-h2", "0.0224", "--tau-n", "878.4", "--history",
                                              "standard-model", "--delta-n-eff", "0.5", "--format", "csv"], tmp_path))
    assert rows[0]["history"] == "standard-model"
    assert float(rows[0]["N_eff"]) == r.n_eff
    assert float(rows[0]["Yp"]) == r.yp and float(rows[0]["D_H"]) == r.d_h
    assert 3.54 < r.n_eff < 3.56


def test_reference_history_reports_n_nu_as_n_eff():
    r = talven.run(n_nu=2.5)
    assert r.n_eff == 2.5


@pytest.mark.parametrize("kwargs, message", [
    ({"history": "standard-model", "n_nu": 3.2}, "n_nu cannot be set with the standard-model history"),
    ({"delta_n_eff": 1.0}, "delta_n_eff needs the standard-model history"),
    ({"history": "standard-model", "delta_n_eff": 8.0}, "delta_n_eff expects a number from -3 to 7"),
    ({"history": "sm"}, "history expects reference or standard-model"),
])
def test_bad_history_parameters_are_refused(kwargs, message):
    with pytest.raises(ValueError, match=message):
        talven.run(**kwargs)


def test_scan_takes_the_extra_radiation_per_point():
    s = talven.scan(omega_b_h2=0.0224, history="standard-model", delta_n_eff=1.0, threads=1)
    one = talven.run(omega_b_h2=0.0224, history="standard-model", delta_n_eff=1.0)
    assert float(s["n_eff"]) == one.n_eff and float(s["yp"]) == one.yp


def test_scan_gives_each_point_its_own_extra_radiation():
    s = talven.scan(omega_b_h2=0.0224, history="standard-model", delta_n_eff=np.array([0.0, 1.0]), threads=2)
    assert s["n_eff"].shape == (2,)
    assert s["n_eff"][1] > s["n_eff"][0] + 1.0
    assert s["yp"][1] > s["yp"][0] + 0.01
    alone = talven.run(omega_b_h2=0.0224, history="standard-model", delta_n_eff=1.0)
    assert float(s["yp"][1]) == alone.yp and float(s["n_eff"][1]) == alone.n_eff
