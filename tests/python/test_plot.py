"""talven.plot draws the Schramm plot and the evolution plot headless (Agg)."""

import numpy as np
import pytest

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")

import talven  # noqa: E402
import talven.plot  # noqa: E402


def test_the_schramm_plot_has_the_curves_the_bands_and_both_axes(tmp_path):
    s = talven.scan(eta10=np.geomspace(1.5, 10, 12), threads=4)
    eta = np.array([3.0, 6.0])
    sd = np.array([talven.monte_carlo(4, {"dpg": 0.05, "ddn": 0.03}, eta10=e, threads=4)["sd"] for e in eta])
    fig = talven.plot.schramm(s, theory_bands={"eta10": eta, "sd": sd}, cmb_omega_b_h2=0.0224)
    assert isinstance(fig, matplotlib.figure.Figure)
    top, bottom = fig.axes[:2]
    assert len(top.lines) == 2 and len(bottom.lines) == 4  # Yp + CMB line; three ratios + CMB line
    x, y = bottom.lines[0].get_data()
    assert np.array_equal(y, s["d_h"][np.argsort(s["eta10"])])
    # Observation bands (axhspan) and theory bands (fill_between): four of each.
    assert len(top.patches) + len(bottom.patches) == 4
    assert len(top.collections) + len(bottom.collections) == 4
    assert bottom.get_yscale() == "log"
    fig.savefig(tmp_path / "schramm.png")
    assert (tmp_path / "schramm.png").stat().st_size > 10000


def test_the_evolution_plot_draws_every_nuclide(tmp_path):
    r = talven.run(evolution=True)
    fig = talven.plot.evolution(r)
    ax = fig.axes[0]
    assert [line.get_label() for line in ax.lines] == list(talven.NUCLIDES)
    he4 = ax.lines[talven.NUCLIDES.index("He4")]
    assert he4.get_ydata()[-1] == r.evolution["X_He4"][-1]
    fig.savefig(tmp_path / "evolution.png")
    with pytest.raises(ValueError, match="evolution=True"):
        talven.plot.evolution(talven.run())
    with pytest.raises(ValueError, match="unknown nuclide"):
        talven.plot.evolution(r, nuclides=("He5",))
