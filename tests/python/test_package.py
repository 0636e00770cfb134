"""One version number: talven.__version__, the package metadata and bbn --version;
the package pip installed (when it is installed) runs as the built one."""

import importlib.metadata
import os
import subprocess
import sys

import pytest

import talven
from conftest import run_program


def test_the_version_is_the_one_bbn_prints(bbn_program, tmp_path):
    out = run_program(bbn_program, ["--version"], tmp_path)
    assert out.split()[:2] == ["bbn", talven.__version__]
    assert talven.VERSION == out.strip()
    src = os.environ.get("TALVEN_SOURCE_DIR")
    if src:
        with open(os.path.join(src, "VERSION")) as f:
            assert f.read().strip() == talven.__version__


def installed_talven():
    """The talven distribution pip installed for this interpreter, or a skip saying why."""
    try:
        dist = importlib.metadata.distribution("talven")
    except importlib.metadata.PackageNotFoundError:
        pytest.skip(f"talven is not installed with pip for {sys.executable} (pip install . does it)")
    return dist


def test_the_installed_package_and_its_bbn(bbn_program, tmp_path):
    dist = installed_talven()
    assert dist.version == talven.__version__
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    code = "import talven, sys; print(talven.__file__); print(talven.__version__, repr(talven.run().yp))"
    p = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, capture_output=True, text=True,
                       timeout=300)
    assert p.returncode == 0, p.stderr
    where, line = p.stdout.splitlines()
    assert "site-packages" in where
    assert line == f"{talven.__version__} {talven.run().yp!r}"
    # bbn of the environment, beside its python, gives the bytes of the built bbn.
    bbn = os.path.join(os.path.dirname(sys.executable), "bbn")
    assert os.path.exists(bbn), "pip install . puts bbn beside the environment's python"
    for args in (["--version"], ["--format", "csv", "--eta10", "5.5", "--n-nu", "3.2"]):
        assert run_program(bbn, args, tmp_path) == run_program(bbn_program, args, tmp_path)
