#!/usr/bin/env python3
"""Runs the examples of one documentation page and compares their output with the text.

The rules are those of docs/examples.md:
- a fenced block whose info string is console, sh, bash or shell and which holds lines
  starting with "$ " is run: each such line (with the lines starting with "> " after it)
  is one command for bash, followed by its exact standard output;
- a ```python block with ">>> " lines is a doctest; a ```python block without them is
  run as a script that must not raise;
- a block with file=NAME in its info string is written to NAME (in the session's current
  folder) and not run;
- norun in the info string, or any other language, means the block is not run;
- requires=A,B skips the block with a message unless every A is a program on PATH
  (or, as python:MOD, a module the interpreter can import);
- in an expected line, "..." matches any run of characters, and a line that is only
  "..." matches any number of lines (for processor times and elided rows).

All blocks of a page run in order, as one shell session (exported variables and cd carry
over) in one fresh temporary folder, with HOME a fresh folder too: a copy of the source tree
in which build links to the build tree; bbn, single_run, eta_scan and python3 (this interpreter) are first on PATH, and
the built Python module is on PYTHONPATH. Exit status 0 when every example that ran
gave what the page shows.
"""

import argparse
import ast
import doctest
import importlib.util
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

# One command of a page's shell session: the variables exported and the folder
# changed to by the commands before it carry over, as in a terminal.
SESSION_STEP = r"""
root=$1
if [ -f "$root/state" ]; then . "$root/state"; fi
cd "$(cat "$root/cwd")" || exit 99
trap 'rc=$?; export -p > "$root/state"; pwd > "$root/cwd"; exit $rc' EXIT
. "$root/command"
"""

SHELL_LANGS = {"console", "sh", "bash", "shell", "shell-session"}
COMMAND_TIMEOUT_S = 600


class Block:
    """One fenced block: its info string split into language and flags, its text and its line."""

    def __init__(self, info, text, line):
        words = info.split()
        self.lang = words[0].lower() if words else ""
        self.flags = set()
        self.options = {}
        for w in words[1:]:
            if "=" in w:
                key, value = w.split("=", 1)
                self.options[key] = value
            else:
                self.flags.add(w)
        self.text = text
        self.line = line

    def where(self, page):
        return f"{page}:{self.line}"


def fenced_blocks(markdown):
    """The fenced blocks of a page, in order (``` or ~~~ fences, at most 3 spaces of indent)."""
    blocks = []
    lines = markdown.split("\n")
    i = 0
    fence_re = re.compile(r"^( {0,3})(`{3,}|~{3,})(.*)$")
    while i < len(lines):
        m = fence_re.match(lines[i])
        if not m:
            i += 1
            continue
        indent, fence, info = len(m.group(1)), m.group(2), m.group(3).strip()
        start = i + 1
        body = []
        i += 1
        while i < len(lines):
            close = re.match(r"^ {0,3}" + re.escape(fence[0]) + "{" + str(len(fence)) + r",}\s*$", lines[i])
            if close:
                break
            line = lines[i]
            # Remove the fence's own indent from the body, as Markdown does.
            n = 0
            while n < indent and n < len(line) and line[n] == " ":
                n += 1
            body.append(line[n:])
            i += 1
        i += 1
        blocks.append(Block(info, "\n".join(body) + ("\n" if body else ""), start))
    return blocks


def console_examples(text):
    """The commands of a console block and the output each expects, as (command, [lines])."""
    examples = []
    for raw in text.split("\n"):
        if raw.startswith("$ ") or raw == "$":
            examples.append([raw[2:], []])
        elif raw.startswith("> ") and examples and not examples[-1][1]:
            examples[-1][0] += "\n" + raw[2:]
        elif examples:
            examples[-1][1].append(raw)
    result = []
    for command, out in examples:
        while out and out[-1].strip() == "":
            out.pop()
        result.append((command, out))
    return result


def line_matches(expected, actual):
    """One line against one pattern: exact, except that "..." matches any characters."""
    expected = expected.rstrip()
    actual = actual.rstrip()
    if "..." not in expected:
        return expected == actual
    pattern = ".*".join(re.escape(part) for part in expected.split("..."))
    return re.fullmatch(pattern, actual) is not None


def output_matches(expected, actual):
    """The lines of an output against the expected lines, where a line "..." matches any lines."""
    memo = {}

    def match(i, j):
        key = (i, j)
        if key in memo:
            return memo[key]
        if i == len(expected):
            ok = j == len(actual)
        elif expected[i].strip() == "...":
            ok = any(match(i + 1, k) for k in range(j, len(actual) + 1))
        else:
            ok = j < len(actual) and line_matches(expected[i], actual[j]) and match(i + 1, j + 1)
        memo[key] = ok
        return ok

    sys.setrecursionlimit(max(10000, 4 * (len(expected) + len(actual))))
    return match(0, 0)


def python_imports(source):
    """The top-level modules a piece of Python imports (doctest prompts removed)."""
    lines = source.split("\n")
    prompts = any(l.lstrip().startswith(">>>") for l in lines)
    code = []
    for line in lines:
        s = line.lstrip()
        if not prompts:
            code.append(line)
        elif s.startswith(">>> ") or s.startswith("... "):
            code.append(s[4:])
        elif s in (">>>", "..."):
            code.append("")
    try:
        tree = ast.parse("\n".join(code))
    except SyntaxError:
        return set()
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            names.update(a.name.split(".")[0] for a in node.names)
        elif isinstance(node, ast.ImportFrom) and node.module and node.level == 0:
            names.add(node.module.split(".")[0])
    return names


class Page:
    """The run of one page: its folder, environment, namespace and counts."""

    def __init__(self, path, args):
        self.path = path
        self.name = os.path.relpath(path, args.source)
        self.args = args
        self.failures = 0
        self.ran = 0
        self.skipped = 0
        self.root = tempfile.mkdtemp(prefix="talven-docs-")
        self.cwd = os.path.join(self.root, "work")
        self.bin = os.path.join(self.root, "bin")
        os.mkdir(self.bin)
        # The folder is a copy of the source tree (a few MB, so that nothing an example
        # writes lands in the real one) with the build tree linked as build/.
        shutil.copytree(args.source, self.cwd, symlinks=True,
                        ignore=lambda d, names: [n for n in names if d == args.source and (
                            n == ".git" or n.startswith("build") or n == "out")])
        os.symlink(args.build, os.path.join(self.cwd, "build"))
        for name, target in (("bbn", args.bbn), ("single_run", args.single_run),
                             ("eta_scan", args.eta_scan), ("python3", sys.executable),
                             ("python", sys.executable)):
            if target and os.path.exists(target):
                os.symlink(os.path.abspath(target), os.path.join(self.bin, name))
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("TALVEN_", "BBN_", "PYTHON"))}
        self.env["PATH"] = self.bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")
        self.env["LC_ALL"] = "C"
        self.env["HOME"] = os.path.join(self.root, "home")
        os.mkdir(self.env["HOME"])
        with open(os.path.join(self.root, "cwd"), "w", encoding="utf-8") as f:
            f.write(self.cwd + "\n")
        self.env["PYTHONDONTWRITEBYTECODE"] = "1"
        if args.pythonpath:
            self.env["PYTHONPATH"] = args.pythonpath
        self.globs = {"__name__": "__main__"}

    def report(self, block, text):
        print(f"{block.where(self.name)}: {text}")

    def missing(self, block, extra_modules=()):
        """What a block needs and this machine lacks, or an empty list."""
        needs = [n for n in block.options.get("requires", "").split(",") if n]
        lacking = []
        for n in needs:
            if n.startswith("python:"):
                if not self.module_available(n[len("python:"):]):
                    lacking.append(n)
            elif shutil.which(n, path=self.env["PATH"]) is None:
                lacking.append(n)
        for m in sorted(extra_modules):
            if not self.module_available(m):
                lacking.append("python:" + m)
        return lacking

    def module_available(self, name):
        if self.args.pythonpath and self.args.pythonpath not in sys.path:
            sys.path.insert(0, self.args.pythonpath)
        try:
            return importlib.util.find_spec(name) is not None
        except (ImportError, ValueError):
            return False

    def session_dir(self):
        """The folder the page's shell session is in (where its last command left it)."""
        with open(os.path.join(self.root, "cwd"), encoding="utf-8") as f:
            return f.read().rstrip("\n")

    def run_console(self, block):
        for command, expected in console_examples(block.text):
            with open(os.path.join(self.root, "command"), "w", encoding="utf-8") as f:
                f.write(command + "\n")
            try:
                proc = subprocess.run(["bash", "-c", SESSION_STEP, "bash", self.root], env=self.env,
                                      stdin=subprocess.DEVNULL, capture_output=True,
                                      timeout=COMMAND_TIMEOUT_S)
            except subprocess.TimeoutExpired:
                self.failures += 1
                self.report(block, f"$ {command}\n  did not end within {COMMAND_TIMEOUT_S} s")
                continue
            self.ran += 1
            actual = proc.stdout.decode("utf-8", "replace").split("\n")
            while actual and actual[-1].strip() == "":
                actual.pop()
            problems = []
            if proc.returncode != 0:
                problems.append(f"exit status {proc.returncode} (show a failing command's status "
                                "with '; echo $?')")
            if not output_matches(expected, actual):
                problems.append("output differs")
            if problems:
                self.failures += 1
                self.report(block, f"$ {command}\n  " + "; ".join(problems))
                print("  --- the page shows:")
                print("\n".join("  " + l for l in expected))
                print("  --- the command printed:")
                print("\n".join("  " + l for l in actual))
                err = proc.stderr.decode("utf-8", "replace").rstrip()
                if err:
                    print("  --- standard error:")
                    print("\n".join("  " + l for l in err.split("\n")[-20:]))

    def run_python(self, block):
        old_cwd = os.getcwd()
        old_path = list(sys.path)
        os.chdir(self.session_dir())
        if self.args.pythonpath:
            sys.path.insert(0, self.args.pythonpath)
        try:
            if re.search(r"^\s*>>> ", block.text, re.M):
                parser = doctest.DocTestParser()
                test = parser.get_doctest(block.text, self.globs, block.where(self.name),
                                          self.name, block.line)
                out = io.StringIO()
                runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
                result = runner.run(test, out=out.write, clear_globs=False)
                self.ran += result.attempted
                if result.failed:
                    self.failures += 1
                    self.report(block, f"{result.failed} of {result.attempted} doctest examples failed")
                    print(out.getvalue())
            else:
                self.ran += 1
                try:
                    exec(compile(block.text, block.where(self.name), "exec"), self.globs)
                except Exception as e:  # a page's script may fail in any way: report it
                    self.failures += 1
                    self.report(block, f"the script raised {type(e).__name__}: {e}")
        finally:
            os.chdir(old_cwd)
            sys.path[:] = old_path

    def run(self):
        with open(self.path, encoding="utf-8") as f:
            markdown = f.read()
        for block in fenced_blocks(markdown):
            if "norun" in block.flags:
                continue
            if "file" in block.options:
                target = os.path.join(self.session_dir(), block.options["file"])
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "w", encoding="utf-8") as f:
                    f.write(block.text)
                continue
            is_console = block.lang in SHELL_LANGS and re.search(r"^\$( |$)", block.text, re.M)
            is_python = block.lang in ("python", "py", "pycon")
            if not is_console and not is_python:
                continue
            lacking = self.missing(block, python_imports(block.text) if is_python else ())
            if lacking:
                self.skipped += 1
                self.report(block, "skipped, needs " + ", ".join(lacking))
                continue
            if is_console:
                self.run_console(block)
            else:
                self.run_python(block)
        print(f"{self.name}: {self.ran} examples ran, {self.failures} failed, "
              f"{self.skipped} blocks skipped")
        if self.failures == 0 and not self.args.keep:
            shutil.rmtree(self.root, ignore_errors=True)
        else:
            print(f"{self.name}: the examples' folder is kept in {self.cwd}")
        return self.failures == 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--source", required=True, help="top of the source tree")
    ap.add_argument("--build", required=True, help="the build tree")
    ap.add_argument("--bbn", help="the built bbn program")
    ap.add_argument("--single-run", dest="single_run", help="the built single_run program")
    ap.add_argument("--eta-scan", dest="eta_scan", help="the built eta_scan program")
    ap.add_argument("--pythonpath", help="the folder that holds the built package talven")
    ap.add_argument("--keep", action="store_true", help="keep the examples' folder")
    ap.add_argument("pages", nargs="+", help="Markdown pages")
    args = ap.parse_args()
    args.source = os.path.abspath(args.source)
    args.build = os.path.abspath(args.build)
    if args.pythonpath and not os.path.isdir(os.path.join(args.pythonpath, "talven")):
        args.pythonpath = None
    ok = True
    for page in args.pages:
        ok = Page(os.path.abspath(page), args).run() and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
