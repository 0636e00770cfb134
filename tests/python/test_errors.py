"""The exceptions of talven pickle, so that a process pool and Dask deliver them as themselves."""

import concurrent.futures
import multiprocessing
import pickle

import pytest

import talven

STOP_POINT = 1.1342080112695854  # eta10 whose run stops at the baryon-number check (at accuracy reference)


def stopping_run():
    return talven.run(eta10=STOP_POINT, accuracy="reference")


def test_every_exception_pickles_with_its_fields():
    with pytest.raises(talven.StopError) as e:
        talven.run(eta10=STOP_POINT, accuracy="reference")
    stop = e.value
    with pytest.raises(ValueError) as v:
        talven.run(eta10=25.0)
    with pytest.raises(TypeError) as t:
        talven.run(eta10="6")
    for err in (stop, talven.StopError("STOP x", "x"), v.value, t.value, talven.StageWarning("a line")):
        back = pickle.loads(pickle.dumps(err))
        assert type(back) is type(err)
        assert str(back) == str(err) and back.args == err.args
        if isinstance(err, talven.StopError):
            assert back.text == err.text and back.lines == err.lines
    assert stop.text == "Baryon" and stop.lines


def test_a_process_pool_delivers_a_stop_error_as_itself():
    ctx = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(max_workers=1, mp_context=ctx) as pool:
        future = pool.submit(stopping_run)
        with pytest.raises(talven.StopError) as e:
            future.result(timeout=300)
    assert e.value.text == "Baryon"
    assert e.value.lines and e.value.lines[0].startswith(" Baryon number")
