"""A scan whose threads the system will not start raises, and does not hang.

Under a process limit (RLIMIT_NPROC, which root is not held to, so the child
becomes the user nobody), ``talven.scan(..., threads=200)`` cannot start its
threads: it raises RuntimeError naming the thread and the reason, after the
threads already started are joined. The child runs with a time limit, so a
hang fails the test instead of stalling it.
"""

import os
import pwd
import resource
import subprocess
import sys

import pytest

CHILD = r"""
import talven
try:
    talven.scan(eta10=[5.0, 6.0, 7.0], threads=200)
except RuntimeError as e:
    print("RuntimeError:", e)
    # One thread starts none: the same call works.
    r = talven.scan(eta10=[6.0], threads=1)
    print("one thread:", float(r["yp"][0]) > 0.2)
else:
    print("no error")
"""


def test_a_thread_limit_raises_instead_of_hanging():
    if os.geteuid() != 0:
        pytest.skip("needs root to become nobody (root is not held to the process limit)")
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        pytest.skip("no user nobody")
    pythonpath = os.environ.get("PYTHONPATH", "")
    if not pythonpath:
        pytest.skip("PYTHONPATH does not name the built module (run the tests through ctest)")

    def limit():
        resource.setrlimit(resource.RLIMIT_NPROC, (16, 16))
        os.setgid(nobody.pw_gid)
        # A user of this child alone (an id beyond the system's users), so
        # that no other process, not even another test run at the same time,
        # counts against its limit.
        os.setuid(200000 + os.getpid() % 100000)

    try:
        done = subprocess.run([sys.executable, "-c", CHILD], preexec_fn=limit, capture_output=True, text=True,
                              timeout=120, cwd="/", env={"PYTHONPATH": pythonpath, "PYTHONDONTWRITEBYTECODE": "1"})
    except PermissionError:
        # A venv's python that links to an interpreter under /root, say.
        pytest.skip(f"the user nobody may not run {sys.executable}")
    if done.returncode != 0 and "Permission denied" in done.stderr and "RuntimeError" not in done.stdout:
        pytest.skip(f"the user nobody may not read the interpreter's or the module's files: {done.stderr.strip()[-200:]}")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0].startswith("RuntimeError: could not start thread "), done.stdout
    assert "Resource temporarily unavailable" in lines[0]
    assert lines[1] == "one thread: True"
