"""talven.run: one fresh run, against the programs' own output."""

import numpy as np
import pytest

import talven
from conftest import csv_rows, run_program, same_double


def results_line_of(r):
    """The results line of single_run for r, processor time masked (P3)."""
    return f"{r.omega_b_h2_run:12.4E}{r.tau_n:12.4E}{'':12}{r.yp:9.5f}{r.d_h:11.4E}{r.he3_h:11.4E}{r.li7_h:11.4E}"


def test_the_reference_accuracy_gives_the_digits_of_single_run(single_run_program, tmp_path):
    out = run_program(single_run_program, [], tmp_path).splitlines()
    header = out.index("     P1          P2          P3         Yp      D/H        3He/H      7Li/H")
    line = out[header + 1]
    masked = line[:24] + " " * 12 + line[36:]
    r = talven.run(accuracy="reference")
    assert results_line_of(r) == masked
    assert f"{r.yp:.5f}" == "0.24704"
    assert r.status == "ok" and r.give_ups == 0 and r.evolution is None
    # The defaults are the same point at accuracy high.
    d = talven.run()
    h = talven.run(omega_b_h2=0.02225, accuracy="high")
    assert d.y.tobytes() == h.y.tobytes() and d.steps == h.steps > 2 * r.steps
    assert d.omega_b_h2 == 0.02225 and d.omega_b_h2_run == r.omega_b_h2_run


# (arguments of talven.run, the same point as bbn options)
CASES = [
    ({}, []),
    ({"eta10": 4.5, "n_nu": 2.5, "tau_n": 890.0, "accuracy": "reference"},
     ["--eta10", "4.5", "--n-nu", "2.5", "--tau-n", "890", "--accuracy", "reference"]),
    ({"omega_b_h2": 0.0224, "accuracy": "high", "rate_factors": {"dpg": 1.1, "npg": 0.95}},
     ["--omega-b-h2", "0.0224", "--accuracy", "high", "--rate-factor", "dpg=1.1", "--rate-factor", "npg=0.95"]),
]


@pytest.mark.parametrize("kwargs,args", CASES)
def test_run_gives_the_doubles_of_bbn(bbn_program, tmp_path, kwargs, args):
    (row,) = csv_rows(run_program(bbn_program, args + ["--format", "csv", "--threads", "2"], tmp_path))
    r = talven.run(**kwargs)
    pairs = [("eta10", r.eta10), ("omega_b_h2", r.omega_b_h2), ("omega_b_h2_run", r.omega_b_h2_run),
             ("N_nu", r.n_nu), ("tau_n_s", r.tau_n), ("Yp", r.yp), ("yp_mass", r.yp_mass), ("D_H", r.d_h),
             ("He3_H", r.he3_h), ("Li7_H", r.li7_h)]
    for column, value in pairs:
        assert same_double(row[column], value), column
    assert row["status"] == r.status
    # The derived fields from the final abundances.
    assert r.y.shape == (8,) and r.y.dtype == np.float64
    assert r.yp == 4.0 * r.y[5]
    assert r.d_h == r.y[2] / r.y[1]
    assert 0.0 < r.yp - r.yp_mass < 0.002


def test_evolution_has_the_rows_of_bbn_evolution(bbn_program, tmp_path):
    run_program(bbn_program, ["--eta10", "5", "--n-nu", "3.5", "--evolution", "evo.csv"], tmp_path)
    lines = (tmp_path / "evo.csv").read_text().splitlines()
    names = lines[0].split(",")
    r = talven.run(eta10=5.0, n_nu=3.5, evolution=True)
    assert list(r.evolution) == names
    rows = [line.split(",") for line in lines[1:]]
    assert len(rows) == r.steps == len(r.evolution["time_s"])
    for j, name in enumerate(names):
        column = r.evolution[name]
        expected = np.array([float(row[j]) for row in rows])
        assert column.shape == expected.shape
        assert np.array_equal(column, expected), name
    assert r.evolution["X_He4"][-1] == r.yp


@pytest.mark.parametrize("kwargs,message", [
    ({"eta10": 25}, "eta10 expects a number from 0.5 to 20, got 25"),
    ({"eta10": float("nan")}, "eta10 expects a number from 0.5 to 20, got nan"),
    ({"omega_b_h2": 0.1}, "omega_b_h2 expects a number from 0.0018 to 0.0731, got 0.1"),
    ({"n_nu": -0.5}, "n_nu expects a number from 0 to 10, got -0.5"),
    ({"tau_n": 1000.5}, "tau_n expects a number from 800 to 1000, got 1000.5"),
    ({"rate_factors": {"dpg": 0.0}}, "rate factor dpg expects a number from 0.001 to 1000, got 0"),
    ({"rate_factors": {"xyz": 1.0}}, "rate_factors: unknown code 'xyz' (expects one of npg dpg ddn ddp tdn tag hnp hdp hag lpa bnp tpg)"),
    ({"accuracy": "fast"}, "accuracy expects reference or high, got 'fast'"),
    # A NUL inside a name must not end it early.
    ({"accuracy": "high\x00x"}, "accuracy expects reference or high, got 'high?x'"),
    ({"rate_factors": {"dpg\x00x": 1.0}}, "rate_factors: unknown code 'dpg?x' (expects one of npg dpg ddn ddp tdn tag hnp hdp hag lpa bnp tpg)"),
    ({"eta10": 6.0, "omega_b_h2": 0.022}, "eta10 and omega_b_h2 both give the baryon density; give one of them"),
])
def test_bad_input_is_a_value_error_with_the_message_of_bbn(kwargs, message):
    with pytest.raises(ValueError) as e:
        talven.run(**kwargs)
    assert str(e.value) == message


def test_a_stop_is_a_stop_error_and_the_interpreter_goes_on():
    with pytest.raises(talven.StopError) as e:
        talven.run(eta10=1.1342080112695854, accuracy="reference")
    assert isinstance(e.value, RuntimeError)
    assert e.value.text == "Baryon"
    assert str(e.value) == "STOP Baryon"
    assert e.value.lines and e.value.lines[0].startswith(" Baryon number")
    # The same point runs at accuracy high (the default), and the next run is sound.
    assert talven.run(eta10=1.1342080112695854).status == "ok"
    assert f"{talven.run(accuracy='reference').yp:.5f}" == "0.24704"

