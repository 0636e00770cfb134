#!/usr/bin/env python3
"""Checks that the examples runner fails a page whose examples disagree with their output.

Each case is a small page run by run_examples.py in a fresh source folder; the case
says whether the page must pass and, where it matters, a line the report must hold.
"""

import os
import subprocess
import sys
import tempfile

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_examples.py")
FENCE = "```"

# (name, page text, must pass, a text the report must contain or None)
CASES = [
    ("exact output", f"{FENCE}console\n$ printf 'a\\nb\\n'\na\nb\n{FENCE}\n", True, None),
    ("one digit changed", f"{FENCE}console\n$ echo 0.24704\n0.24705\n{FENCE}\n", False,
     "output differs"),
    ("a line missing", f"{FENCE}console\n$ printf 'a\\nb\\n'\na\n{FENCE}\n", False,
     "output differs"),
    ("a failing command whose status is not shown", f"{FENCE}console\n$ false\n{FENCE}\n",
     False, "exit status 1"),
    ("a failing command whose status is shown", f"{FENCE}console\n$ false; echo $?\n1\n{FENCE}\n",
     True, None),
    ("ellipsis inside a line", f"{FENCE}console\n$ echo 'P3 3.1683E-03 Yp'\nP3 ... Yp\n{FENCE}\n",
     True, None),
    ("ellipsis inside a line does not hide the rest",
     f"{FENCE}console\n$ echo 'P3 3.1683E-03 Yp'\nP3 ... Yq\n{FENCE}\n", False, "output differs"),
    ("a line of ellipsis for any lines",
     f"{FENCE}console\n$ printf 'a\\nb\\nc\\nd\\n'\na\n...\nd\n$ echo x\nx\n{FENCE}\n", True, None),
    ("a line of ellipsis for no line", f"{FENCE}console\n$ printf 'a\\nd\\n'\na\n...\nd\n{FENCE}\n",
     True, None),
    ("the session keeps variables and folder",
     f"{FENCE}console\n$ export X=7\n$ mkdir sub && cd sub\n{FENCE}\n\ntext\n\n"
     f"{FENCE}console\n$ echo $X; basename $PWD\n7\nsub\n{FENCE}\n", True, None),
    ("a file block read by a later command",
     f"{FENCE}text file=in.txt\nnpg 0.01\n{FENCE}\n{FENCE}console\n$ cat in.txt\nnpg 0.01\n{FENCE}\n",
     True, None),
    ("a here-document", f"{FENCE}console\n$ cat <<'EOF'\n> one\n> EOF\none\n{FENCE}\n", True, None),
    ("a block not run", f"{FENCE}text\n$ false\n{FENCE}\n{FENCE}sh\nfalse\n{FENCE}\n"
     f"{FENCE}console norun\n$ false\n{FENCE}\n", True, None),
    ("a block that needs a missing program",
     f"{FENCE}console requires=no-such-program-here\n$ no-such-program-here\n{FENCE}\n", True,
     "skipped, needs no-such-program-here"),
    ("a doctest", f"{FENCE}python\n>>> 1 + 1\n2\n{FENCE}\n", True, None),
    ("a doctest that disagrees", f"{FENCE}python\n>>> 1 + 1\n3\n{FENCE}\n", False,
     "doctest examples failed"),
    ("python blocks share a namespace",
     f"{FENCE}python\nx = 41\n{FENCE}\n{FENCE}python\n>>> x + 1\n42\n{FENCE}\n", True, None),
    ("a script that raises", f"{FENCE}python\nraise ValueError('no')\n{FENCE}\n", False,
     "the script raised ValueError"),
    ("a script that imports a missing module",
     f"{FENCE}python\nimport no_such_module_here\n{FENCE}\n", True,
     "skipped, needs python:no_such_module_here"),
    ("an indented fence inside a list",
     f"- item\n\n  {FENCE}console\n  $ echo hi\n  ho\n  {FENCE}\n", False, "output differs"),
]


def run_case(root, name, text):
    source = os.path.join(root, "src")
    build = os.path.join(root, "build")
    os.makedirs(source, exist_ok=True)
    os.makedirs(build, exist_ok=True)
    page = os.path.join(source, "page.md")
    with open(page, "w", encoding="utf-8") as f:
        f.write(f"# {name}\n\n{text}")
    proc = subprocess.run([sys.executable, RUNNER, "--source", source, "--build", build, page],
                          capture_output=True, text=True, timeout=120)
    return proc.returncode, proc.stdout + proc.stderr


def main():
    wrong = 0
    with tempfile.TemporaryDirectory(prefix="talven-docs-check-") as root:
        for i, (name, text, must_pass, needle) in enumerate(CASES):
            rc, report = run_case(os.path.join(root, str(i)), name, text)
            ok = (rc == 0) == must_pass and (needle is None or needle in report)
            print(f"{'ok  ' if ok else 'FAIL'} {name}")
            if not ok:
                wrong += 1
                print(f"     expected {'a pass' if must_pass else 'a failure'}"
                      + (f" with '{needle}'" if needle else "") + f", got status {rc}:")
                print("     " + report.replace("\n", "\n     "))
    print(f"{len(CASES) - wrong} of {len(CASES)} cases as expected")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
