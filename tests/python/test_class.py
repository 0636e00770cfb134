"""CLASS reads the table of bbn --cmb-table --table-format class as its sBBN file."""

import os

import pytest

classy = pytest.importorskip("classy", reason="CLASS is not installed (pip install classy)")

import talven  # noqa: E402
from conftest import run_program  # noqa: E402


def sbbn_path(table):
    """The value of CLASS's "sBBN file": CLASS prefixes it with its base path
    (the classy package folder)."""
    base = os.path.dirname(os.path.abspath(classy.__file__))
    return "/" + os.path.relpath(os.path.abspath(table), base)


def class_yhe(table, omega_b, n_ur):
    cosmo = classy.Class()
    try:
        cosmo.set({"omega_b": omega_b, "omega_cdm": 0.12, "h": 0.675, "N_ur": n_ur, "N_ncdm": 0,
                   "sBBN file": sbbn_path(table), "output": ""})
        cosmo.compute(["thermodynamics"])
        return cosmo.get_current_derived_parameters(["YHe"])["YHe"]
    finally:
        cosmo.struct_cleanup()
        cosmo.empty()


def test_the_class_layout(bbn_program, tmp_path):
    run_program(bbn_program, ["--cmb-table", "t.dat", "--table-format", "class", "--grid-ombh2", "0.02:0.023:4",
                              "--grid-dn", "0:1.5:4", "--threads", "4"], tmp_path)
    lines = (tmp_path / "t.dat").read_text().splitlines()
    data = [line for line in lines if not line.startswith("#")]
    assert data[0] == "4 4"
    rows = [line.split() for line in data[1:]]
    assert len(rows) == 16 and all(len(r) == 3 for r in rows)
    assert [r[0] for r in rows[:4]] == ["0.02", "0.021", "0.022", "0.023"]
    assert [rows[4 * i][1] for i in range(4)] == ["0", "0.5", "1", "1.5"]
    # The YHe column is the Yp (mass fraction) column of the CAMB layout, byte for byte.
    talven.cmb_table(tmp_path / "camb.dat", grid_ombh2=(0.02, 0.023, 4), grid_dn=(0.0, 1.5, 4))
    camb_rows = [line.split() for line in (tmp_path / "camb.dat").read_text().splitlines() if line[0] != "#"]
    assert [r[2] for r in rows] == [r[3] for r in camb_rows]
    # The Python call writes the same file.
    talven.cmb_table(tmp_path / "py.dat", grid_ombh2=(0.02, 0.023, 4), grid_dn=(0.0, 1.5, 4), table_format="class")
    assert (tmp_path / "py.dat").read_bytes() == (tmp_path / "t.dat").read_bytes()


def test_class_takes_its_helium_from_the_table(bbn_program, tmp_path):
    run_program(bbn_program, ["--cmb-table", "class_bbn.dat", "--table-format", "class", "--grid-ombh2",
                              "0.0205:0.0245:9", "--grid-dn", "-1:2:7", "--threads", "8"], tmp_path)
    table = tmp_path / "class_bbn.dat"
    # CLASS takes DeltaN = N_eff - 3.046 at nucleosynthesis; N_nu = 3 + DeltaN
    # here. At a grid point CLASS's splines give the table's value: the run.
    for omega_b, delta_n in ((0.0225, 0.0), (0.0215, -0.5), (0.024, 1.5)):
        yhe = class_yhe(table, omega_b, 3.046 + delta_n)
        direct = talven.run(omega_b_h2=omega_b, n_nu=3.0 + delta_n, accuracy="high")
        assert yhe == pytest.approx(direct.yp_mass, rel=1e-12), (omega_b, delta_n)
    # Between grid points, to the accuracy of CLASS's natural cubic splines on
    # steps of 0.0005 and 0.5 (largest near the ends of the DeltaN axis).
    for omega_b, delta_n in ((0.0224, 0.0), (0.02237, 0.3), (0.0212, -0.6), (0.02237, 1.3)):
        yhe = class_yhe(table, omega_b, 3.046 + delta_n)
        direct = talven.run(omega_b_h2=omega_b, n_nu=3.0 + delta_n, accuracy="high")
        assert yhe == pytest.approx(direct.yp_mass, rel=1e-4), (omega_b, delta_n)
