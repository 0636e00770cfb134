"""progress=True for the long calls: tqdm when installed, else one line on standard error."""

import builtins
import sys

import numpy as np
import pytest

import talven
from talven import _progress


def without_tqdm(monkeypatch):
    real_import = builtins.__import__

    def fake_import(name, *args, **kwargs):
        if name.startswith("tqdm"):
            raise ImportError("no tqdm here")
        return real_import(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", fake_import)


def test_without_tqdm_one_line_on_standard_error(monkeypatch, capsys, tmp_path):
    without_tqdm(monkeypatch)
    s = talven.scan(eta10=np.linspace(4, 7, 5), threads=2, progress=True)
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and err.startswith("talven scan: 5/5 runs in ")
    plain = talven.scan(eta10=np.linspace(4, 7, 5), threads=2)
    assert s["yp"].tobytes() == plain["yp"].tobytes()
    talven.monte_carlo(3, {"dpg": 0.05}, threads=2, progress=True)
    assert capsys.readouterr().err.startswith("talven monte_carlo: 3/3 runs")
    talven.cmb_table(tmp_path / "t.dat", grid_ombh2=(0.02, 0.026, 4), grid_dn=(0.0, 1.5, 4), progress=True)
    assert capsys.readouterr().err.startswith("talven cmb_table: 16/16 runs")


def test_with_tqdm_a_bar(capsys):
    pytest.importorskip("tqdm")
    assert isinstance(_progress.reporter("scan"), _progress._Bar)
    talven.scan(eta10=[4.0, 5.0, 6.0], threads=1, progress=True)
    err = capsys.readouterr().err
    assert "talven scan" in err and "3/3" in err


def test_a_callable_sees_every_count_up_to_the_total():
    seen = []
    talven.scan(eta10=np.linspace(3, 8, 7), threads=3, progress=lambda done, total: seen.append((done, total)))
    assert seen[0] == (1, 7) and seen[-1] == (7, 7)
    assert all(a[0] < b[0] for a, b in zip(seen, seen[1:]))


def test_an_exception_in_the_callable_ends_the_call():
    def stop(done, total):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        talven.scan(eta10=np.linspace(3, 8, 20), threads=2, progress=stop)
    assert talven.run().status == "ok"  # the default context goes on
