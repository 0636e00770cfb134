"""talven.Context keeps threads and tables between calls and gives the bits of a fresh run."""

import pickle
import threading
import time

import numpy as np
import pytest

import talven

POINTS = [dict(omega_b_h2=0.0224), dict(eta10=5.0, n_nu=2.5), dict(eta10=8.0, tau_n=885.0, accuracy="high"),
          dict(omega_b_h2=0.02, rate_factors={"ddn": 1.1})]


def same_run(a, b):
    for name in ("eta10", "omega_b_h2", "yp", "yp_mass", "d_h", "he3_h", "li7_h", "steps", "status"):
        assert getattr(a, name) == getattr(b, name), name
    assert a.y.tobytes() == b.y.tobytes()


def test_runs_of_a_context_are_the_runs_of_a_fresh_context_bit_for_bit():
    ctx = talven.Context(threads=1)
    for kwargs in POINTS + POINTS:  # the second time every table comes from the cache
        same_run(ctx.run(**kwargs), talven.Context(threads=3).run(**kwargs))


def test_a_context_computes_its_tables_once():
    ctx = talven.Context(threads=2)
    assert ctx.tables_computed == (0, 0)
    ctx.run(eta10=5.0)
    assert ctx.tables_computed == (1, 1)
    ctx.run(eta10=6.0, tau_n=890.0)  # neither the baryon density nor tau_n changes a table
    assert ctx.tables_computed == (1, 1)
    ctx.scan(eta10=[4.0, 5.0, 7.0])
    assert ctx.tables_computed == (1, 1)
    ctx.run(eta10=5.0, n_nu=3.5)  # another N_nu: another plasma table and history
    assert ctx.tables_computed[0] == 2


def test_methods_give_the_module_functions_bits(tmp_path):
    ctx = talven.Context(threads=1)
    s1 = ctx.scan(eta10=[3.0, 6.0], n_nu=[[3.0], [3.2]])
    s2 = talven.scan(eta10=[3.0, 6.0], n_nu=[[3.0], [3.2]], threads=4)
    for key in s1:
        assert np.asarray(s1[key]).tobytes() == np.asarray(s2[key]).tobytes(), key
    sens1 = ctx.sensitivities(eta10=6.0)
    sens2 = talven.sensitivities(eta10=6.0, threads=3)
    assert {k: v.tobytes() for k, v in sens1.items()} == {k: v.tobytes() for k, v in sens2.items()}
    mc1 = ctx.monte_carlo(4, {"dpg": 0.05}, seed=3)
    mc2 = talven.monte_carlo(4, {"dpg": 0.05}, seed=3, threads=2)
    assert mc1["mean"].tobytes() == mc2["mean"].tobytes() and mc1["sd"].tobytes() == mc2["sd"].tobytes()
    grid = dict(grid_ombh2=(0.02, 0.026, 4), grid_dn=(0.0, 1.5, 4))
    ctx.cmb_table(tmp_path / "a.dat", **grid)
    talven.cmb_table(tmp_path / "b.dat", threads=5, **grid)
    assert (tmp_path / "a.dat").read_bytes() == (tmp_path / "b.dat").read_bytes()


def test_the_default_context_can_be_replaced():
    mine = talven.Context(threads=1)
    old = talven.set_default_context(mine)
    try:
        assert talven.default_context() is mine
        talven.run(eta10=4.5)
        assert mine.tables_computed == (1, 1)
    finally:
        talven.set_default_context(old)
    assert talven.default_context() is not mine
    with pytest.raises(TypeError):
        talven.set_default_context(3)


def test_threads_of_a_context_and_of_a_call():
    assert talven.Context(threads=3).threads == 3
    assert talven.Context().threads >= 1
    for bad in (0, -1, 1025):
        with pytest.raises(ValueError, match="threads expects an integer from 1 to 1024"):
            talven.Context(threads=bad)
    for bad in (True, 2.0, "2"):
        with pytest.raises(TypeError, match="threads"):
            talven.Context(threads=bad)
    ctx = talven.Context(threads=1)
    same_run(ctx.run(eta10=5.0, threads=4), ctx.run(eta10=5.0))


def test_one_context_from_several_python_threads_at_once():
    ctx = talven.Context(threads=2)
    expected = [talven.Context(threads=1).run(eta10=3.0 + i) for i in range(6)]
    got = [None] * 6

    def work(i):
        got[i] = ctx.run(eta10=3.0 + i)

    workers = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    for a, b in zip(got, expected):
        same_run(a, b)


def test_a_context_pickles_as_a_new_context_of_its_thread_count():
    ctx = pickle.loads(pickle.dumps(talven.Context(threads=2)))
    assert isinstance(ctx, talven.Context) and ctx.threads == 2 and ctx.tables_computed == (0, 0)


def test_a_run_in_a_context_costs_at_most_what_a_point_of_a_scan_costs():
    # The same points run one by one in a context of one thread and as one
    # scan on one thread, in turns. The cost is the processor time of the
    # process (the other tests of the suite load the machine meanwhile, and
    # waiting for a core is no cost of the call); the least of several repeats.
    eta10 = np.linspace(4.0, 8.0, 8)
    ctx = talven.Context(threads=1)
    ctx.run()
    per_run, per_point = [], []
    for _ in range(9):
        t = time.process_time()
        for e in eta10:
            ctx.run(eta10=float(e))
        per_run.append((time.process_time() - t) / eta10.size)
        t = time.process_time()
        ctx.scan(eta10=eta10, threads=1)
        per_point.append((time.process_time() - t) / eta10.size)
    run_cost = min(per_run)
    point_cost = min(per_point)
    assert run_cost <= 1.2 * point_cost, (run_cost, point_cost)
