"""talven.sensitivities and talven.monte_carlo against bbn --sensitivities and --mc."""

import subprocess

import numpy as np
import pytest

import talven
from conftest import csv_rows, run_program, same_double

SIGMA_FILE = "# 1-sigma of ln rate\ndpg 0.05\nddn 0.03   # comment\n\ntau_n 0.5\n"
SIGMA_DICT = {"dpg": 0.05, "ddn": 0.03, "tau_n": 0.5}


def test_sensitivities_give_the_table_of_bbn(bbn_program, tmp_path):
    # bbn on one thread, talven on several: the same doubles.
    rows = csv_rows(run_program(bbn_program, ["--sensitivities", "--format", "csv", "--eta10", "5.5", "--n-nu", "3.2",
                                              "--tau-n", "880", "--rate-factor", "dpg=1.05", "--threads", "1"],
                                tmp_path))
    s = talven.sensitivities(eta10=5.5, n_nu=3.2, tau_n=880.0, rate_factors={"dpg": 1.05}, threads=3)
    assert list(s) == [row["parameter"] for row in rows]
    assert list(s)[:12] == list(talven.RATE_CODES) and list(s)[12:] == ["tau_n", "eta10", "N_nu", "dN_nu"]
    for row in rows:
        values = s[row["parameter"]]
        assert values.shape == (4,)
        for k, column in enumerate(talven.ABUNDANCES):
            assert same_double(row[column], values[k]), (row["parameter"], column)


@pytest.mark.parametrize("sigma", ["file", "dict"])
def test_monte_carlo_gives_the_spread_of_bbn(bbn_program, tmp_path, sigma):
    (tmp_path / "sig.txt").write_text(SIGMA_FILE)
    rows = csv_rows(run_program(bbn_program, ["--mc", "6", "--rate-sigma", "sig.txt", "--seed", "7", "--eta10", "6",
                                              "--format", "csv", "--threads", "1"], tmp_path))
    rate_sigma = str(tmp_path / "sig.txt") if sigma == "file" else SIGMA_DICT
    m = talven.monte_carlo(6, rate_sigma, seed=7, eta10=6.0, threads=4)
    assert m["draws"] == 6
    matrices = [f"{m}_{a}" for m in ("cov", "corr") for a in talven.ABUNDANCES]
    assert [row["statistic"] for row in rows] == ["mean", "sd"] + matrices
    for row in rows:
        stat = row["statistic"]
        for k, column in enumerate(talven.ABUNDANCES):
            if stat in ("mean", "sd"):
                assert same_double(row[column], m[stat][k]), (stat, column)
            else:
                kind, abundance = stat.split("_", 1)
                assert same_double(row[column], m[kind][talven.ABUNDANCES.index(abundance), k]), (stat, column)


def test_monte_carlo_draws_follow_the_seed():
    a = talven.monte_carlo(3, {"hdp": 0.1}, seed=1, threads=1)
    b = talven.monte_carlo(3, {"hdp": 0.1}, seed=2, threads=1)
    assert not np.array_equal(a["mean"], b["mean"])
    assert np.all(a["sd"] > 0)


@pytest.mark.parametrize("args,message", [
    ((1, SIGMA_DICT), "n expects an integer from 2 to 100000 (the number of draws), got 1"),
    ((4, {"xyz": 0.1}), "rate_sigma: unknown code 'xyz' (expects one of npg dpg ddn ddp tdn tag hnp hdp hag lpa bnp tpg or tau_n)"),
    ((4, {"dpg": 1.5}), "rate_sigma: dpg expects a number from 0 to 1 (1-sigma of ln rate), got 1.5"),
    ((4, {"tau_n": -1.0}), "rate_sigma: tau_n expects a number from 0 to 20 (seconds), got -1"),
    ((4, {}), "rate_sigma: no entries (a dict {code: sigma})"),
])
def test_bad_monte_carlo_input_is_a_value_error(args, message):
    with pytest.raises(ValueError) as e:
        talven.monte_carlo(*args)
    assert str(e.value) == message


def test_a_malformed_sigma_file_gives_the_line_of_bbn(bbn_program, tmp_path):
    bad = str(tmp_path / "bad.txt")
    (tmp_path / "bad.txt").write_text("dpg 0.05\nddn 0.03 0.04\n")
    p = subprocess.run([bbn_program, "--mc", "4", "--rate-sigma", bad], cwd=tmp_path, capture_output=True, text=True)
    assert p.returncode == 2
    with pytest.raises(ValueError) as e:
        talven.monte_carlo(4, bad)
    # The same line without the program's name.
    assert "bbn: " + str(e.value) == p.stderr.strip()
    with pytest.raises(FileNotFoundError):
        talven.monte_carlo(4, str(tmp_path / "missing.txt"))


@pytest.mark.parametrize("kwargs,message", [
    ({"eta10": 30.0}, "eta10 expects a number from 0.5 to 20, got 30"),
    ({"rate_factors": {"bnp": -1.0}}, "rate factor bnp expects a number from 0.001 to 1000, got -1"),
    ({"threads": 5000}, "threads expects an integer from 1 to 1024 (or None), got 5000"),
])
def test_bad_sensitivity_input_is_a_value_error(kwargs, message):
    with pytest.raises(ValueError) as e:
        talven.sensitivities(**kwargs)
    assert str(e.value) == message


def test_monte_carlo_from_the_rate_set_gives_the_draws_of_bbn(bbn_program, tmp_path):
    # No rate_sigma: every rate from the factors of primat-2023, tau_n 0.5 s.
    run_program(bbn_program, ["--mc", "5", "--rates", "primat-2023", "--seed", "3", "--mc-draws", "d.csv",
                              "--threads", "1"], tmp_path)
    rows = csv_rows((tmp_path / "d.csv").read_text())
    m = talven.monte_carlo(5, seed=3, rates="primat-2023", threads=3)
    assert m["x"].shape == (5, 4) and m["z"].shape == (5, 12) and m["tau_n"].shape == (5,)
    for i, row in enumerate(rows):
        assert same_double(row["tau_n_s"], m["tau_n"][i])
        for k, code in enumerate(talven.RATE_CODES):
            assert same_double(row["z_" + code], m["z"][i, k])
        for k, column in enumerate(talven.ABUNDANCES):
            assert same_double(row[column], m["x"][i, k])
    assert np.allclose(m["cov"], np.cov(m["x"].T), rtol=1e-9, atol=0)
    assert np.allclose(m["corr"], np.corrcoef(m["x"].T), rtol=1e-9, atol=1e-12)


def test_monte_carlo_refuses_a_set_without_factors():
    with pytest.raises(ValueError, match="the set 'reference' has none for npg dpg"):
        talven.monte_carlo(4)
    with pytest.raises(ValueError, match="no rate set of that name and no folder"):
        talven.monte_carlo(4, rates="nowhere")


def test_rates_give_the_results_of_bbn(bbn_program, tmp_path):
    rows = csv_rows(run_program(bbn_program, ["--rates", "primat-2023", "--eta10", "6", "--format", "csv"], tmp_path))
    assert rows[0]["rates"] == "primat-2023"
    primat = talven.rate_set("primat-2023")
    assert primat.has_factors and primat.name == "primat-2023"
    r = talven.run(eta10=6.0, rates=primat)
    assert same_double(rows[0]["D_H"], r.d_h) and same_double(rows[0]["Yp"], r.yp)
    plain = talven.run(eta10=6.0)
    assert talven.run(eta10=6.0, rates="reference").d_h == plain.d_h
    assert r.d_h != plain.d_h
    s = talven.scan(eta10=[6.0, 6.0], rates=primat)
    assert s["d_h"][0] == r.d_h
