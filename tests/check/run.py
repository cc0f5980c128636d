#!/usr/bin/env python3
"""velk --check on each fixture: a fixture's lines "; expect LINE:COLUMN:
..." are exactly what the checker reports for it, in order (none for a
quiet one), and the exit status is 1 when it reports anything. Then the
checker on the example programs, which must report nothing, and on two
files at once, where one defines what the other calls.

Usage: run.py VELK
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import run_checks  # noqa: E402

VELK = os.path.abspath(sys.argv[1])
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def check(args, cwd):
    p = subprocess.run([VELK, "--check"] + args, cwd=cwd, capture_output=True, text=True, timeout=60)
    return p.stdout.splitlines(), p.stderr, p.returncode


def fixture_problems(name):
    with open(os.path.join(HERE, "fixtures", name)) as f:
        expected = [f"{name}:{l[len('; expect '):]}" for l in f.read().splitlines() if l.startswith("; expect ")]
    got, err, status = check([name], os.path.join(HERE, "fixtures"))
    problems = []
    if got != expected:
        problems.append("reported:\n  " + "\n  ".join(got) + "\nexpected:\n  " + "\n  ".join(expected))
    if status != (1 if expected else 0) or err:
        problems.append(f"exit status {status}, standard error {err!r}")
    return problems


def examples_problems():
    programs = sorted(os.path.join(d, f) for d, _, fs in os.walk(os.path.join(ROOT, "examples"))
                      for f in fs if f.endswith(".vk"))
    got, err, status = check(programs, ROOT)
    return [] if not got and status == 0 and programs else [f"examples: {got} {err!r} status {status}"]


def several_files_problems():
    with tempfile.TemporaryDirectory() as work:
        for name, text in {"lib.vk": "(de 'twice '(lambda (x) (times 2 x)))\n",
                           "main.vk": "(print (twice 4))\n(thrice 1)\n"}.items():
            with open(os.path.join(work, name), "w") as h:
                h.write(text)
        alone, _, _ = check(["main.vk"], work)
        together, _, status = check(["lib.vk", "main.vk", "missing.vk"], work)
    problems = []
    if len(alone) != 2 or not alone[0].startswith("main.vk:1:9: warning: twice is defined nowhere"):
        problems.append(f"main.vk alone: {alone}")
    if len(together) != 1 or not together[0].startswith("main.vk:2:2: warning: thrice") or status != 1:
        problems.append(f"with lib.vk: {together}, status {status}")
    return problems


def deep_nesting_problems():
    # Nested deeper than any program: reported, never a crash.
    problems = []
    for text in ["(" * 100000, "'" * 100000 + "a", "(a " + ". " * 100000 + ")"]:
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "deep.vk"), "w") as h:
                h.write(text + "\n")
            got, err, status = check(["deep.vk"], work)
        if got != ["deep.vk:1:1: error: lists nested more than 2000 deep: the rest of the file is not checked"] \
                or status != 1:
            problems.append(f"{text[:8]!r}...: {got} {err!r} status {status}")
    return problems


def as_check(name, problems_of):
    def check(work):
        problems = problems_of()
        assert not problems, "; ".join(problems)
    check.__name__ = name
    return check


def main():
    names = sorted(os.listdir(os.path.join(HERE, "fixtures")))
    checks = [as_check(n, lambda n=n: fixture_problems(n)) for n in names]
    checks += [as_check("examples", examples_problems), as_check("several files", several_files_problems),
               as_check("deep nesting", deep_nesting_problems)]
    run_checks(checks)


if __name__ == "__main__":
    main()
