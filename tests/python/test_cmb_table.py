"""talven.cmb_table writes the file of bbn --cmb-table."""

import os

import numpy as np
import pytest

import talven
from conftest import run_program, same_double

SIGMA_FILE = "dpg 0.05\nddn 0.03\ntau_n 0.5\n"
COLUMNS = ("ombh2", "eta10", "delta_n", "yp", "yp_bbn", "sig_yp_bbn", "d_h", "sig_d_h")


def test_the_file_is_the_one_bbn_writes(bbn_program, tmp_path):
    (tmp_path / "sig.txt").write_text(SIGMA_FILE)
    run_program(bbn_program, ["--cmb-table", "bbn.dat", "--grid-ombh2", "0.02:0.026:4", "--grid-dn", "0:1.5:4",
                              "--tau-n", "881", "--rate-factor", "ddp=1.02", "--mc", "2", "--rate-sigma", "sig.txt",
                              "--seed", "11", "--threads", "1"], tmp_path)
    cwd = os.getcwd()
    os.chdir(tmp_path)  # the source of the sigma is named as given, as in bbn
    try:
        rows = talven.cmb_table("talven.dat", grid_ombh2=(0.02, 0.026, 4), grid_dn=(0.0, 1.5, 4), tau_n=881.0,
                                rate_factors={"ddp": 1.02}, mc=2, rate_sigma="sig.txt", seed=11, threads=3)
    finally:
        os.chdir(cwd)
    expected = (tmp_path / "bbn.dat").read_bytes()
    assert (tmp_path / "talven.dat").read_bytes() == expected
    assert sorted(os.listdir(tmp_path)) == ["bbn.dat", "sig.txt", "talven.dat"]  # no temporary file left
    # The rows returned are the lines of the file.
    lines = [line.split() for line in expected.decode().splitlines() if not line.startswith("#")]
    assert list(rows) == list(COLUMNS)
    assert len(lines) == 16
    # Grid values as a user writes them: FROM + i STEP rounded to the step's decimals.
    assert [line[0] for line in lines[:4]] == ["0.02", "0.022", "0.024", "0.026"]
    assert [lines[4 * i][2] for i in range(4)] == ["0", "0.5", "1", "1.5"]
    for i, line in enumerate(lines):
        for j, column in enumerate(COLUMNS):
            assert same_double(line[j], rows[column][i]), (i, column)
    assert np.all(rows["sig_yp_bbn"] > 0)


def test_an_array_grid_gives_the_rows_of_the_same_axis(tmp_path):
    a = talven.cmb_table(tmp_path / "a.dat", grid_ombh2=(0.021, 0.024, 4), grid_dn=(-1.0, 0.5, 4), threads=2)
    b = talven.cmb_table(tmp_path / "b.dat", grid_ombh2=np.array([0.021, 0.022, 0.023, 0.024]),
                         grid_dn=[-1.0, -0.5, 0.0, 0.5], threads=1)
    assert (tmp_path / "a.dat").read_bytes() == (tmp_path / "b.dat").read_bytes()
    for column in COLUMNS:
        assert a[column].tobytes() == b[column].tobytes()
    assert np.all(a["sig_d_h"] == 0)


@pytest.mark.parametrize("kwargs,message", [
    ({"grid_ombh2": (0.03, 0.02, 4)}, "grid_ombh2 expects (FROM, TO, COUNT) with FROM < TO from 0.0018 to 0.0731 and "
                                      "COUNT an integer from 4 to 1000, or an array of increasing values, got (0.03, 0.02, 4)"),
    ({"grid_dn": (-4.0, 0.0, 4)}, "grid_dn expects (FROM, TO, COUNT) with FROM < TO from -3 to 7 and COUNT an integer "
                                  "from 4 to 1000, or an array of increasing values, got (-4, 0, 4)"),
    # CAMB's and CLASS's splines need 4 values on each axis.
    ({"grid_ombh2": (0.02, 0.03, 3)}, "grid_ombh2 expects (FROM, TO, COUNT) with FROM < TO from 0.0018 to 0.0731 and "
                                      "COUNT an integer from 4 to 1000, or an array of increasing values, got (0.02, 0.03, 3)"),
    ({"grid_dn": np.array([0.0, 1.0, 2.0])}, "grid_dn expects a one-dimensional array of 4 to 1000 increasing values "
                                             "from -3 to 7"),
    ({"grid_dn": np.array([0.0, 0.0, 1.0, 2.0])}, "grid_dn expects increasing values"),
    ({"table_format": "fits"}, "table_format expects camb or class, got 'fits'"),
    ({"table_format": "class", "mc": 2, "rate_sigma": {"dpg": 0.1}},
     "mc cannot be combined with table_format 'class' (its layout has no uncertainty columns)"),
    ({"grid_ombh2": (0.02, 0.02000000000000001, 5)},
     "grid_ombh2 gives equal neighbouring values: FROM and TO are too close for COUNT"),
    ({"mc": 2}, "monte carlo without rate_sigma draws from the 1-sigma factors of the rate set, and the set 'reference' has none for npg dpg ddn ddp tdn tag hnp hdp hag lpa bnp tpg (give them as a third column, rates='primat-2023', or rate_sigma)"),
    ({"rate_sigma": {"dpg": 0.1}}, "rate_sigma needs mc"),
    ({"tau_n": 1200.0}, "tau_n expects a number from 800 to 1000, got 1200"),
])
def test_bad_input_is_refused_and_nothing_is_written(tmp_path, kwargs, message):
    with pytest.raises(ValueError) as e:
        talven.cmb_table(tmp_path / "t.dat", **kwargs)
    assert str(e.value) == message
    assert os.listdir(tmp_path) == []


def test_a_path_that_cannot_be_written_is_an_os_error(tmp_path):
    with pytest.raises(OSError):
        talven.cmb_table(tmp_path / "no" / "such" / "dir.dat", grid_ombh2=(0.02, 0.023, 4), grid_dn=(0.0, 1.5, 4))
