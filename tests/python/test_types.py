"""Wrong types raise TypeError in every function; booleans and text are never
numbers, floats never counts, and threads is None or 1 to 1024 everywhere."""

import numpy as np
import pytest

import talven

SIGMA = {"dpg": 0.05}

# (call, what the message names)
CASES = [
    (lambda: talven.run(eta10=True), "eta10"),
    (lambda: talven.run(eta10=np.bool_(True)), "eta10"),
    (lambda: talven.run(eta10="6"), "eta10"),
    (lambda: talven.run(omega_b_h2=[0.022]), "omega_b_h2"),
    (lambda: talven.run(n_nu=False), "n_nu"),
    (lambda: talven.run(tau_n="880"), "tau_n"),
    (lambda: talven.run(tau_n=1 + 2j), "tau_n"),
    (lambda: talven.run(accuracy=1), "accuracy"),
    (lambda: talven.run(rate_factors=[("dpg", 1.0)]), "rate_factors"),
    (lambda: talven.run(rate_factors={"dpg": "1.1"}), "rate factor dpg"),
    (lambda: talven.run(rate_factors={"dpg": True}), "rate factor dpg"),
    (lambda: talven.run(rate_factors={1: 1.0}), "rate_factors"),
    (lambda: talven.run(evolution="yes"), "evolution"),
    (lambda: talven.run(evolution=1), "evolution"),
    (lambda: talven.run(threads=2.0), "threads"),
    (lambda: talven.scan(eta10=["5", "6"]), "eta10"),
    (lambda: talven.scan(eta10=[True, False]), "eta10"),
    (lambda: talven.scan(eta10=[5.0, "6"]), "eta10"),
    (lambda: talven.scan(eta10=[5.0], n_nu=[3 + 1j]), "n_nu"),
    (lambda: talven.scan(eta10=[5.0], tau_n=True), "tau_n"),
    (lambda: talven.scan(eta10=[5.0], threads=True), "threads"),
    (lambda: talven.scan(eta10=[5.0], progress="yes"), "progress"),
    (lambda: talven.sensitivities(eta10="6"), "eta10"),
    (lambda: talven.sensitivities(threads="2"), "threads"),
    (lambda: talven.monte_carlo(2.5, SIGMA), "n"),
    (lambda: talven.monte_carlo(True, SIGMA), "n"),
    (lambda: talven.monte_carlo(4, 0.05), "rate_sigma"),
    (lambda: talven.monte_carlo(4, {"dpg": True}), "rate_sigma: dpg"),
    (lambda: talven.monte_carlo(4, {"dpg": "0.05"}), "rate_sigma: dpg"),
    (lambda: talven.monte_carlo(4, {3: 0.05}), "rate_sigma"),
    (lambda: talven.monte_carlo(4, SIGMA, seed=1.0), "seed"),
    (lambda: talven.monte_carlo(4, SIGMA, seed=True), "seed"),
    (lambda: talven.monte_carlo(4, SIGMA, n_nu="3"), "n_nu"),
    (lambda: talven.cmb_table(5, grid_ombh2=(0.02, 0.026, 4)), "path"),
    (lambda: talven.cmb_table("t.dat", grid_ombh2=(0.02, 0.026, 4.0)), "grid_ombh2"),
    (lambda: talven.cmb_table("t.dat", grid_ombh2=(0.02, "0.026", 4)), "grid_ombh2"),
    (lambda: talven.cmb_table("t.dat", grid_dn=["0", "1", "2", "3"]), "grid_dn"),
    (lambda: talven.cmb_table("t.dat", mc=2.0), "mc"),
    (lambda: talven.cmb_table("t.dat", table_format=None), "table_format"),
    (lambda: talven.Context(threads=True), "threads"),
]


@pytest.mark.parametrize("call,name", CASES)
def test_a_wrong_type_is_a_type_error_naming_the_argument(call, name, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value).startswith(name), str(e.value)
    assert list(tmp_path.iterdir()) == []  # nothing written


# threads 0 and above the limit are values out of range in every call.
THREAD_CALLS = [
    lambda t: talven.run(threads=t),
    lambda t: talven.scan(eta10=[5.0], threads=t),
    lambda t: talven.sensitivities(threads=t),
    lambda t: talven.monte_carlo(2, SIGMA, threads=t),
    lambda t: talven.cmb_table("t.dat", grid_ombh2=(0.02, 0.026, 4), grid_dn=(0.0, 1.5, 4), threads=t),
    lambda t: talven.Context(threads=t),
    lambda t: talven.Context(threads=1).run(threads=t),
]


@pytest.mark.parametrize("call", THREAD_CALLS)
@pytest.mark.parametrize("threads", [0, -2, 1025])
def test_threads_outside_1_to_1024_are_refused_everywhere(call, threads, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError, match=rf"^threads expects an integer from 1 to 1024 \(or None\), got {threads}$"):
        call(threads)


def test_numbers_of_numpy_and_integers_are_numbers():
    a = talven.run(eta10=np.float32(6.0), n_nu=np.int64(3), tau_n=880)
    b = talven.run(eta10=6.0, n_nu=3.0, tau_n=880.0)
    assert a.yp == b.yp and a.d_h == b.d_h
    s = talven.scan(eta10=np.array([5, 6]), n_nu=np.array([3], dtype=np.int32), threads=np.int64(2))
    assert s["yp"].shape == (2,)
