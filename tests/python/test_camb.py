"""CAMB takes talven.camb.BBNPredictor, and its own table interpolator reads bbn --cmb-table."""

import os

import numpy as np
import pytest

camb = pytest.importorskip("camb", reason="CAMB is not installed (pip install camb)")

import talven  # noqa: E402
import talven.camb  # noqa: E402
from conftest import run_program  # noqa: E402


@pytest.fixture(scope="module")
def predictor():
    return talven.camb.BBNPredictor(context=talven.Context(threads=2))


def test_the_predictor_is_a_camb_predictor_with_the_values_of_live_runs(predictor):
    assert isinstance(predictor, camb.bbn.BBNPredictor)
    r = talven.run(omega_b_h2=0.0224, n_nu=3.5, accuracy="high")
    assert predictor.Y_He(0.0224, 0.5) == r.yp_mass
    assert predictor.Y_p(0.0224, 0.5) == r.yp
    assert predictor.DH(0.0224, 0.5) == r.d_h
    assert predictor.get("He3/H", 0.0224, 0.5) == r.he3_h
    assert isinstance(predictor.Y_He(0.0224), np.floating)
    # Arrays broadcast, as CAMB's interpolators take them.
    a = predictor.DH(np.array([0.021, 0.0224]), np.array([[0.0], [0.5]]))
    assert a.shape == (2, 2) and a[1, 1] == r.d_h
    g = predictor.get("D/H", np.array([0.021, 0.0224]), np.array([0.0, 0.5]), grid=True)
    assert np.array_equal(g, a.T)
    with pytest.raises(ValueError, match="Unknown BBN table column"):
        predictor.get("sig(D/H)", 0.0224)


def test_a_rate_set_reaches_the_runs():
    p = talven.camb.BBNPredictor(rates="primat-2023")
    r = talven.run(omega_b_h2=0.0224, accuracy="high", rates="primat-2023")
    assert p.Y_He(0.0224) == r.yp_mass and p.DH(0.0224) == r.d_h
    assert r.d_h != talven.run(omega_b_h2=0.0224, accuracy="high").d_h


def test_the_uncertainties_come_from_a_monte_carlo_at_the_point():
    sigma = {"dpg": 0.05, "ddn": 0.03, "tau_n": 0.5}
    p = talven.camb.BBNPredictor(context=talven.Context(threads=4), sigma=(4, sigma))
    mc = talven.monte_carlo(4, sigma, omega_b_h2=0.0224, n_nu=3.25, threads=2)
    assert p.get("sig(Yp^BBN)", 0.0224, 0.25) == mc["sd"][0]
    assert p.get("sig(D/H)", 0.0224, 0.25) == mc["sd"][1]
    assert p.get("sig(D/H)", 0.0224, 0.25) / p.DH(0.0224, 0.25) > 0.005


@pytest.mark.parametrize("ombh2,nnu", [(0.0224, 3.044), (0.0213, 3.544), (0.0236, 2.744)])
def test_camb_takes_its_helium_fraction_from_the_predictor(predictor, ombh2, nnu):
    pars = camb.set_params(H0=67.5, ombh2=ombh2, omch2=0.12, nnu=nnu, bbn_predictor=predictor)
    results = camb.get_background(pars)
    delta = nnu - camb.constants.default_nnu
    expected = predictor.Y_He(ombh2 * (camb.constants.COBE_CMBTemp / pars.TCMB) ** 3, delta)
    assert pars.YHe == expected
    assert results.Params.YHe == expected
    assert pars.get_DH() == predictor.DH(ombh2, pars.N_eff - camb.constants.default_nnu)
    # A direct run at N_nu = 3 + (N_eff - 3.044). (CAMB's N_eff and nnu - 3.044
    # differ in the last bits, and so, by far less than the accuracy of the
    # integration, do the runs.)
    direct = talven.run(omega_b_h2=ombh2, n_nu=3.0 + delta, accuracy="high")
    assert pars.YHe == pytest.approx(direct.yp_mass, rel=1e-6)
    assert pars.get_DH() == pytest.approx(direct.d_h, rel=1e-6)
    # A CMB code's helium: about 0.245 at the Planck baryon density.
    assert 0.23 < pars.YHe < 0.26


def test_camb_interpolates_a_bbn_table_as_the_live_predictor_gives(predictor, bbn_program, tmp_path):
    run_program(bbn_program, ["--cmb-table", "talven_bbn.dat", "--grid-ombh2", "0.02:0.025:11", "--grid-dn",
                              "-1:2:7"], tmp_path)
    # CAMB looks for a bare file name in its own folder: the path has a slash.
    table = camb.bbn.BBN_table_interpolator(os.path.join(str(tmp_path), "talven_bbn.dat"))
    assert table.ombh2s[:3] == [0.02, 0.0205, 0.021] and table.deltans[:3] == [-1.0, -0.5, 0.0]
    # At a grid point the spline passes through the table's value: the live run.
    assert table.Y_p(0.0225, 0.5) == pytest.approx(predictor.Y_p(0.0225, 0.5), rel=1e-12)
    assert table.DH(0.0225, 0.5) == pytest.approx(predictor.DH(0.0225, 0.5), rel=1e-12)
    # Between the grid points, to the accuracy of a bicubic spline on steps of 0.0005 and 0.5.
    for ob, dn in ((0.02237, 0.044), (0.02112, -0.3), (0.02461, 1.37)):
        assert table.Y_p(ob, dn) == pytest.approx(predictor.Y_p(ob, dn), rel=2e-5)
        assert table.get("Yp", ob, dn) == pytest.approx(predictor.Y_He(ob, dn), rel=2e-5)
        assert table.DH(ob, dn) == pytest.approx(predictor.DH(ob, dn), rel=2e-4)
    # And CAMB itself with the table gives the helium of the live predictor.
    pars = camb.set_params(H0=67.5, ombh2=0.02237, omch2=0.12, nnu=3.044, bbn_predictor=table)
    assert pars.YHe == pytest.approx(predictor.Y_He(0.02237, 0.0), rel=2e-5)


def test_camb_refuses_no_table_bbn_writes_and_bbn_refuses_what_camb_cannot_read(bbn_program, tmp_path):
    import subprocess
    p = subprocess.run([bbn_program, "--cmb-table", "t.dat", "--grid-ombh2", "0.02:0.024:3"], cwd=tmp_path,
                       capture_output=True, text=True)
    assert p.returncode == 2 and "COUNT an integer from 4 to 1000" in p.stderr
    assert not (tmp_path / "t.dat").exists()
