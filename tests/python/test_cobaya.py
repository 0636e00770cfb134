"""Cobaya samples Omega_b h^2 with talven.cobaya.TALVEN under a Gaussian D/H likelihood."""

import numpy as np
import pytest

cobaya = pytest.importorskip("cobaya", reason="Cobaya is not installed (pip install cobaya)")
from cobaya.model import get_model  # noqa: E402
from cobaya.run import run as cobaya_run  # noqa: E402

import talven  # noqa: E402

# D/H from quasar absorbers (Cooke et al. 2018).
DH_MEAN = 2.527e-5
DH_SIGMA = 0.030e-5
LIKELIHOOD = f"lambda DH: -0.5 * ((DH - {DH_MEAN!r}) / {DH_SIGMA!r}) ** 2"


def info(extra_params=None, theory=None):
    params = {"ombh2": {"prior": {"min": 0.019, "max": 0.026}, "ref": 0.0222, "proposal": 0.0002},
              "DH": None, "YHe": None, "Yp": None, "He3H": None, "Li7H": None}
    params.update(extra_params or {"DeltaN": 0.0})
    return {"theory": {"talven.cobaya.TALVEN": theory or {"accuracy": "reference"}},
            "params": params, "likelihood": {"dh": {"external": LIKELIHOOD}}}


@pytest.mark.parametrize("extra,n_nu", [({"DeltaN": 0.4}, 3.4), ({"N_eff": 3.044}, 3.0), ({"N_eff": 2.644}, 2.6)])
def test_evaluate_gives_the_abundances_of_a_direct_run(extra, n_nu):
    model = get_model(info(extra))
    point = model.logposterior({"ombh2": 0.0223})
    r = talven.run(omega_b_h2=0.0223, n_nu=n_nu, accuracy="reference")
    derived = dict(zip(model.parameterization.derived_params(), point.derived))
    assert derived["DH"] == pytest.approx(r.d_h, rel=1e-12)
    assert derived["YHe"] == pytest.approx(r.yp_mass, rel=1e-12)
    assert derived["Yp"] == pytest.approx(r.yp, rel=1e-12)
    assert derived["He3H"] == pytest.approx(r.he3_h, rel=1e-12)
    assert derived["Li7H"] == pytest.approx(r.li7_h, rel=1e-12)
    assert point.loglikes[0] == pytest.approx(-0.5 * ((r.d_h - DH_MEAN) / DH_SIGMA) ** 2, rel=1e-9)


def test_a_rate_set_of_the_theory_block():
    model = get_model(info(theory={"accuracy": "reference", "rates": "primat-2023"}))
    point = model.logposterior({"ombh2": 0.0223})
    derived = dict(zip(model.parameterization.derived_params(), point.derived))
    r = talven.run(omega_b_h2=0.0223, accuracy="reference", rates="primat-2023")
    assert derived["DH"] == pytest.approx(r.d_h, rel=1e-12)


def test_the_evaluate_sampler_runs():
    d = info()
    d["sampler"] = {"evaluate": {"override": {"ombh2": 0.0221}}}
    _, sampler = cobaya_run(d)
    r = talven.run(omega_b_h2=0.0221, accuracy="reference")
    assert sampler.products()["sample"]["DH"].to_numpy()[0] == pytest.approx(r.d_h, rel=1e-12)


def test_a_short_chain_finds_the_baryon_density_of_the_observed_deuterium():
    d = info()
    d["sampler"] = {"mcmc": {"max_samples": 300, "seed": 3, "burn_in": 0}}
    _, sampler = cobaya_run(d)
    sample = sampler.products()["sample"]
    assert len(sample) == 300
    # A direct scan: where D/H crosses the observed value (D/H falls with Omega_b h^2).
    ob = np.linspace(0.0205, 0.0235, 61)
    dh = talven.scan(omega_b_h2=ob, accuracy="reference")["d_h"]
    target = float(np.interp(DH_MEAN, dh[::-1], ob[::-1]))
    # The likelihood's width in Omega_b h^2: D/H goes about as (Omega_b h^2)^-1.6.
    width = target * (DH_SIGMA / DH_MEAN) / 1.6
    mean = float(np.average(sample["ombh2"], weights=sample["weight"]))
    assert abs(mean - target) < 1.5 * width, (mean, target, width)
    # Every sample's D/H is the run at its Omega_b h^2.
    row = sample[["ombh2", "DH"]].to_numpy()[-1]
    assert row[1] == pytest.approx(talven.run(omega_b_h2=float(row[0]), accuracy="reference").d_h, rel=1e-12)


def test_a_point_outside_the_checked_range_has_zero_likelihood():
    d = info({"DeltaN": 7.5})
    model = get_model(d)
    assert model.logposterior({"ombh2": 0.0223}).logpost == -np.inf
