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


def test_chunks_are_consecutive_points_by_count():
    assert talven.dask.chunks(7, 3) == [slice(0, 3), slice(3, 6), slice(6, 7)]
    assert talven.dask.chunks(0, 3) == []


def test_random_points_make_as_many_tasks_as_chunks(client):
    # Points that share no N_nu or tau_n still go in chunks of chunk_size.
    rng = np.random.default_rng(5)
    kwargs = dict(eta10=rng.uniform(4.0, 8.0, 40), n_nu=rng.uniform(2.5, 3.5, 40), tau_n=rng.uniform(875, 885, 40))
    sent = []

    class Counting:
        def map(self, f, tasks):
            sent.extend(tasks)
            return client.map(f, tasks)

        def gather(self, futures):
            return client.gather(futures)

    got = talven.dask.scan(Counting(), chunk_size=16, **kwargs)
    assert [t[1].size for t in sent] == [16, 16, 8]
    expected = talven.scan(threads=2, **kwargs)
    for key in expected:
        if key == "status":
            assert got[key].tolist() == expected[key].tolist()
        else:
            assert got[key].tobytes() == expected[key].tobytes(), key


def test_lazy_scan_gives_dask_arrays_of_the_same_bits(client):
    da = pytest.importorskip("dask.array")
    import dask
    kwargs = dict(eta10=np.array([[3.0, 5.5], [6.0, 9.0], [4.0, 7.0]]), n_nu=np.array([[2.5], [3.0], [3.5]]))
    lazy = talven.dask.scan(None, chunk_size=4, lazy=True, **kwargs)
    assert all(isinstance(v, da.Array) for v in lazy.values())
    assert lazy["y"].shape == (3, 2, 8) and lazy["eta10"].shape == (3, 2)
    computed = dict(zip(lazy, dask.compute(*lazy.values())))
    expected = talven.scan(threads=1, **kwargs)
    for key in expected:
        assert computed[key].shape == expected[key].shape, key
        if key == "status":
            assert computed[key].tolist() == expected[key].tolist()
        else:
            assert computed[key].dtype == expected[key].dtype, key
            assert computed[key].tobytes() == expected[key].tobytes(), key
    # With the client's scheduler too.
    yp = client.compute(lazy["yp"]).result()
    assert yp.tobytes() == expected["yp"].tobytes()


def test_a_stop_error_raised_in_a_task_arrives_as_itself(client):
    def stopping():
        return talven.run(eta10=1.1342080112695854, accuracy="reference")

    with pytest.raises(talven.StopError) as e:
        client.submit(stopping, pure=False).result()
    assert e.value.text == "Baryon" and e.value.lines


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
    with pytest.raises(TypeError, match="chunk_size"):
        talven.dask.scan(client, eta10=[5.0], chunk_size=2.0)
    with pytest.raises(TypeError, match="needs a client"):
        talven.dask.scan(None, eta10=[5.0])


def test_a_stop_error_from_a_worker_process_arrives_as_itself():
    # Worker processes: the exception is pickled on the way back.
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as c:
        future = c.submit(talven.run, eta10=1.1342080112695854, accuracy="reference", pure=False)
        with pytest.raises(talven.StopError) as e:
            future.result(timeout=120)
        assert e.value.text == "Baryon" and e.value.lines
        # And a scan through the worker processes gives the bits of talven.scan.
        got = talven.dask.scan(c, eta10=[3.0, 5.0, 7.0], chunk_size=2)
        assert got["d_h"].tobytes() == talven.scan(eta10=[3.0, 5.0, 7.0])["d_h"].tobytes()
