"""The type stub of talven names the same parameters and defaults as the package."""

import ast
import inspect
import os

import talven


def stub_functions():
    path = os.path.join(os.path.dirname(talven.__file__), "__init__.pyi")
    with open(path) as f:
        tree = ast.parse(f.read())
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


def test_every_function_of_the_stub_has_the_signature_of_the_package():
    stubs = stub_functions()
    assert sorted(stubs) == ["cmb_table", "monte_carlo", "rate_set", "run", "scan", "sensitivities"]
    for name, node in stubs.items():
        sig = inspect.signature(getattr(talven, name))
        args = node.args.args
        assert [a.arg for a in args] == list(sig.parameters), name
        defaults = [None] * (len(args) - len(node.args.defaults)) + node.args.defaults
        for a, d in zip(args, defaults):
            p = sig.parameters[a.arg]
            if d is None:
                assert p.default is inspect.Parameter.empty, (name, a.arg)
            else:
                assert ast.literal_eval(d) == p.default, (name, a.arg)
