"""talven.dask.scan on an in-process Dask cluster gives the arrays of talven.scan."""

import numpy as np
import pytest

import talven
import talven.dask

distributed = pytest.importorskip("distributed")

# The event loop of this Debian tornado warns about its own use.
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning")


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False, dashboard_address=None)
    c = distributed.Client(cluster)
    try:
        yield c
    finally:
        c.close()
        cluster.close()


def test_chunks_share_one_n_nu_and_tau_n_and_cover_every_point():
    n_nu = np.array([3.0, 2.0, 3.0, 3.0, 2.0, 3.0, 3.0])
    tau_n = np.array([879.5, 879.5, 879.5, 880.0, 879.5, 879.5, 879.5])
    parts = talven.dask.chunks(n_nu, tau_n, 2)
    assert [p.tolist() for p in parts] == [[0, 2], [5, 6], [1, 4], [3]]


def test_dask_scan_is_talven_scan_bit_for_bit(client):
    kwargs = dict(eta10=np.array([1.1342080112695854, 3.0, 5.5, 9.0]), n_nu=np.array([[2.5], [3.0], [3.0]]),
                  tau_n=np.array([[880.0], [879.5], [890.0]]), accuracy="reference")
    with pytest.warns(talven.StageWarning):
        expected = talven.scan(threads=1, **kwargs)
    with pytest.warns(talven.StageWarning):
        got = talven.dask.scan(client, chunk_size=3, **kwargs)
    assert list(got) == list(expected)
    for key in expected:
        assert got[key].dtype == expected[key].dtype and got[key].shape == expected[key].shape, key
        if key == "status":
            assert got[key].tolist() == expected[key].tolist()
        else:
            assert got[key].tobytes() == expected[key].tobytes(), key
    assert got["status"][1, 0] == "STOP Baryon"


def test_bad_input_is_refused_before_any_task(client):
    with pytest.raises(ValueError, match=r"got 25 \(at index \(1,\)\)"):
        talven.dask.scan(client, eta10=[5.0, 25.0])
    with pytest.raises(ValueError, match="chunk_size"):
        talven.dask.scan(client, eta10=[5.0], chunk_size=0)
