"""The package reads its ranges and limits from the library's parameter table."""

import pytest

import talven


def table():
    return {p["name"]: p for p in talven.parameter_table()}


def test_the_table_holds_the_ranges_the_package_exports():
    t = table()
    assert (t["eta10"]["lo"], t["eta10"]["hi"]) == talven.ETA10_RANGE
    assert (t["omega_b_h2"]["lo"], t["omega_b_h2"]["hi"]) == talven.OMEGA_B_H2_RANGE
    assert (t["n_nu"]["lo"], t["n_nu"]["hi"]) == talven.N_NU_RANGE
    assert (t["tau_n"]["lo"], t["tau_n"]["hi"]) == talven.TAU_N_RANGE
    assert t["omega_b_h2"]["default"] == talven.DEFAULT_OMEGA_B_H2
    assert t["seed"]["default"] == talven.DEFAULT_SEED
    assert t["eta10"]["default"] is None
    assert t["tau_n"]["option"] == "--tau-n" and t["tau_n"]["column"] == "tau_n_s" and t["tau_n"]["unit"] == "s"


def test_the_thread_and_draw_limits_are_those_of_the_table():
    t = table()
    top = int(t["threads"]["hi"])
    with pytest.raises(ValueError, match=f"from 1 to {top}"):
        talven.scan(eta10=[5.0], threads=top + 1)
    draws = int(t["mc"]["hi"])
    with pytest.raises(ValueError, match=f"from 2 to {draws}"):
        talven.monte_carlo(draws + 1, {"npg": 0.01})


def test_every_keyword_default_is_the_table_default():
    # A default written beside a signature would drift from the table when the
    # table changes: each function of the package that takes n_nu or tau_n
    # must default to the table's value.
    import importlib
    import inspect

    modules = [talven]
    for name in ("talven.dask", "talven.camb"):  # each needs its client package
        try:
            modules.append(importlib.import_module(name))
        except ImportError:
            pass
    t = table()
    checked = 0
    for module in modules:
        for name, f in inspect.getmembers(module, callable):
            targets = [f] + [m for _, m in inspect.getmembers(f, inspect.isfunction)] if inspect.isclass(f) else [f]
            for g in targets:
                try:
                    sig = inspect.signature(g)
                except (TypeError, ValueError):
                    continue
                for key in ("n_nu", "tau_n"):
                    p = sig.parameters.get(key)
                    if p is not None and p.default is not inspect.Parameter.empty:
                        assert p.default == t[key]["default"], f"{module.__name__}.{name} {key}"
                        checked += 1
    assert checked >= 10
