"""talven.scan: broadcast grids of fresh runs in parallel, against eta_scan and bbn."""

import threading
import time

import numpy as np
import pytest

import talven
from conftest import csv_rows, run_program, same_double

FLOAT_KEYS = ("eta10", "omega_b_h2", "omega_b_h2_run", "n_nu", "tau_n", "yp", "yp_mass", "d_h", "he3_h", "li7_h", "y")


def assert_same_scan(a, b):
    """Two scan results are the same arrays, byte for byte."""
    assert list(a) == list(b)
    for key in a:
        assert a[key].dtype == b[key].dtype, key
        assert a[key].shape == b[key].shape, key
        if a[key].dtype.kind == "U":
            assert a[key].tolist() == b[key].tolist(), key
        else:
            assert a[key].tobytes() == b[key].tobytes(), key


def test_eta10_one_to_ten_gives_the_lines_of_bbn(bbn_program, tmp_path):
    lines = run_program(bbn_program, ["--scan-eta10", "1:10:10", "--accuracy", "reference"], tmp_path).splitlines()
    header = lines.index("     P1          P2          P3         Yp      D/H        3He/H      7Li/H")
    expected = lines[header + 1:header + 11]
    s = talven.scan(eta10=np.arange(1, 11), accuracy="reference")
    got = [f"{s['eta10'][i]:12.4E}{s['omega_b_h2_run'][i]:12.4E}{s['tau_n'][i]:12.4E}{s['yp'][i]:9.5f}"
           f"{s['d_h'][i]:11.4E}{s['he3_h'][i]:11.4E}{s['li7_h'][i]:11.4E}" for i in range(10)]
    assert got == expected
    assert s["status"].tolist() == ["ok"] * 10


def test_points_give_the_rows_of_bbn_points_with_a_stopped_point(bbn_program, tmp_path):
    # A mix of N_nu and tau_n, and the point that stops in the baryon check.
    eta10 = np.array([[1.1342080112695854, 3.25, 6.0], [12.5, 0.5, 20.0]])
    n_nu = np.array([[3.0], [2.2]])
    tau_n = np.array([879.5, 885.25, 879.5])
    lines = ["eta10,N_nu,tau_n_s"]
    for e, n, t in zip(*(a.ravel() for a in np.broadcast_arrays(eta10, n_nu, tau_n))):
        lines.append(f"{float(e)!r},{float(n)!r},{float(t)!r}")  # NumPy 2 shows np.float64(...)
    (tmp_path / "points.csv").write_text("\n".join(lines) + "\n")
    rows = csv_rows(run_program(bbn_program, ["--points", "points.csv", "--format", "csv", "--threads", "3",
                                              "--accuracy", "reference"], tmp_path, statuses=(1,)))
    # The stage's line before the stop reaches the caller as a warning.
    with pytest.warns(talven.StageWarning, match=r"talven \(point \(0, 0\)\):  Baryon number"):
        s = talven.scan(eta10=eta10, n_nu=n_nu, tau_n=tau_n, threads=2, accuracy="reference")
    assert s["yp"].shape == (2, 3) and s["y"].shape == (2, 3, 8)
    assert_rows_match(rows, s, (2, 3))
    assert s["status"][0, 0] == "STOP Baryon"
    assert np.isnan(s["y"][0, 0]).all() and np.isnan(s["yp_mass"][0, 0]) and s["steps"][0, 0] == 0
    assert (s["status"].ravel()[1:] == "ok").all() and (s["steps"].ravel()[1:] > 1000).all()


def test_rate_factors_and_accuracy_reach_every_point(bbn_program, tmp_path):
    rows = csv_rows(run_program(bbn_program, ["--scan-eta10", "4:8:3", "--n-nu", "3.4", "--accuracy", "reference",
                                              "--rate-factor", "hag=1.3", "--rate-factor", "ddn=0.9",
                                              "--format", "csv"], tmp_path))
    s = talven.scan(eta10=[4.0, 6.0, 8.0], n_nu=3.4, accuracy="reference", rate_factors={"hag": 1.3, "ddn": 0.9})
    assert_rows_match(rows, s, (3,))


def assert_rows_match(rows, s, shape):
    """The csv rows of bbn hold the doubles and status of the scan s."""
    assert len(rows) == int(np.prod(shape))
    columns = [("eta10", "eta10"), ("omega_b_h2", "omega_b_h2"), ("omega_b_h2_run", "omega_b_h2_run"),
               ("N_nu", "n_nu"), ("tau_n_s", "tau_n"), ("Yp", "yp"), ("yp_mass", "yp_mass"), ("D_H", "d_h"),
               ("He3_H", "he3_h"), ("Li7_H", "li7_h")]
    for k, row in enumerate(rows):
        i = np.unravel_index(k, shape)
        for column, key in columns:
            assert same_double(row[column], s[key][i]), (k, column)
        assert row["status"] == s["status"][i]


def test_results_do_not_depend_on_the_thread_count():
    kwargs = dict(omega_b_h2=np.linspace(0.019, 0.025, 4), n_nu=np.array([[2.0], [3.0], [4.5]]),
                  tau_n=879.5, accuracy="reference")
    one = talven.scan(threads=1, **kwargs)
    assert one["yp"].shape == (3, 4)
    for threads in (3, None):
        assert_same_scan(one, talven.scan(threads=threads, **kwargs))


def test_a_scan_leaves_other_python_threads_running():
    ticks = []
    stop = threading.Event()

    def counter():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.001)

    span = []

    def scanner():
        t0 = time.monotonic()
        talven.scan(eta10=np.linspace(3.0, 7.0, 100), threads=1)
        span.extend([t0, time.monotonic()])

    c = threading.Thread(target=counter)
    c.start()
    try:
        s = threading.Thread(target=scanner)
        s.start()
        s.join()
    finally:
        stop.set()
        c.join()
    t0, t1 = span
    during = sum(1 for t in ticks if t0 < t < t1)
    # The counter ticks about once a millisecond while the scan runs: at least
    # a few dozen in a scan that takes far longer than 50 ms.
    assert t1 - t0 > 0.1
    assert during > 20


def test_scalars_give_zero_dimensional_arrays_and_empty_arrays_run_nothing():
    s = talven.scan()
    assert s["yp"].shape == () and s["y"].shape == (8,)
    assert s["yp"] == talven.run().yp
    e = talven.scan(eta10=np.zeros(0))
    assert all(v.size == 0 for v in e.values())
    assert e["y"].shape == (0, 8)


@pytest.mark.parametrize("kwargs,message", [
    ({"eta10": [[5.0, 6.0], [7.0, 25.0]]}, "eta10 expects a number from 0.5 to 20, got 25 (at index (1, 1))"),
    ({"eta10": [5.0, 6.0], "tau_n": [880.0, 700.0]}, "tau_n expects a number from 800 to 1000, got 700 (at index (1,))"),
    ({"omega_b_h2": [0.02, 0.022], "n_nu": 11.0}, "n_nu expects a number from 0 to 10, got 11 (at index (0,))"),
    ({"eta10": [5.0], "rate_factors": {"tpg": 2000.0}}, "rate factor tpg expects a number from 0.001 to 1000, got 2000"),
    ({"eta10": [5.0], "threads": -1}, "threads expects an integer from 1 to 1024 (or None), got -1"),
    ({"eta10": [5.0], "threads": 0}, "threads expects an integer from 1 to 1024 (or None), got 0"),
    ({"eta10": [5.0, 6.0], "n_nu": [3.0, 3.0, 3.0]}, "the arrays of a scan do not broadcast together (shapes (2,), (3,), (), ())"),
])
def test_bad_points_name_their_index(kwargs, message):
    with pytest.raises(ValueError) as e:
        talven.scan(**kwargs)
    assert str(e.value) == message


def test_arrays_that_do_not_broadcast_are_refused():
    with pytest.raises(ValueError):
        talven.scan(eta10=[5.0, 6.0, 7.0], n_nu=[2.0, 3.0])


def test_a_multi_dimensional_scan_as_records_and_as_a_data_frame():
    s = talven.scan(eta10=[3.0, 6.0, 9.0], n_nu=[[2.5], [3.5]], threads=2)
    rec = s.to_records()
    assert rec.shape == (6,)
    assert rec["eta10"].tolist() == s["eta10"].ravel().tolist()
    assert rec["y_He4"].tobytes() == s["y"][..., 5].ravel().tobytes()
    assert rec["status"].tolist() == ["ok"] * 6
    pd = pytest.importorskip("pandas")
    frame = s.to_dataframe()
    assert isinstance(frame, pd.DataFrame) and len(frame) == 6
    assert frame.index.names == ["i0", "i1"]
    assert frame.loc[(1, 2), "d_h"] == s["d_h"][1, 2]
    assert frame.loc[(0, 1), "n_nu"] == 2.5
    assert list(frame.columns[:6]) == ["eta10", "omega_b_h2", "omega_b_h2_run", "n_nu", "n_eff", "tau_n"]
    one = talven.scan(eta10=[5.0, 6.0], threads=1).to_dataframe()
    assert list(one.index) == [0, 1]
