"""The type stubs of talven and talven.dask name the same parameters and defaults as the package."""

import ast
import inspect
import os

import talven
import talven.dask


def stub_tree(module, name):
    path = os.path.join(os.path.dirname(talven.__file__), name)
    with open(path) as f:
        return ast.parse(f.read())


def functions(body):
    return {node.name: node for node in body if isinstance(node, ast.FunctionDef)}


def same_signature(node, f, skip_self=False):
    sig = inspect.signature(f)
    args = node.args.args
    if skip_self:
        assert args[0].arg == "self" and list(sig.parameters)[0] == "self", node.name
        args = args[1:]
        sig = sig.replace(parameters=list(sig.parameters.values())[1:])
    assert [a.arg for a in args] == list(sig.parameters), node.name
    defaults = [None] * (len(args) - len(node.args.defaults)) + node.args.defaults
    for a, d in zip(args, defaults):
        p = sig.parameters[a.arg]
        if d is None:
            assert p.default is inspect.Parameter.empty, (node.name, a.arg)
        else:
            assert ast.literal_eval(d) == p.default, (node.name, a.arg)


def test_every_function_of_the_stub_has_the_signature_of_the_package():
    tree = stub_tree(talven, "__init__.pyi")
    stubs = functions(tree.body)
    assert sorted(stubs) == ["cmb_table", "default_context", "monte_carlo", "rate_set", "run", "scan",
                             "sensitivities", "set_default_context"]
    for name, node in stubs.items():
        same_signature(node, getattr(talven, name))


def test_the_methods_of_a_context_have_the_signatures_of_the_functions():
    tree = stub_tree(talven, "__init__.pyi")
    context = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Context")
    methods = functions(context.body)
    for name in ("run", "scan", "sensitivities", "monte_carlo", "cmb_table"):
        same_signature(methods[name], getattr(talven.Context, name), skip_self=True)
        assert list(inspect.signature(getattr(talven.Context, name)).parameters)[1:] == \
            list(inspect.signature(getattr(talven, name)).parameters)
        assert getattr(talven.Context, name).__doc__ == getattr(talven, name).__doc__


def test_the_stub_of_talven_dask():
    stubs = functions(stub_tree(talven.dask, "dask.pyi").body)
    assert sorted(stubs) == ["chunks", "scan"]
    for name, node in stubs.items():
        same_signature(node, getattr(talven.dask, name))
