#!/usr/bin/env python3
"""Runs every example of a Markdown page through `velk --console` and
compares the transcript with the page.

An example is a fenced block whose info string starts with `velk`:

    ```velk
    0>>(plus 1 2)
    3
    ```

A line that starts with the read depth and the prompt ("0>>", "1>>") is
typed; every other line is what velk prints. Each block runs in a fresh
session in an empty scratch directory, so blocks do not share state. The
block holds the transcript after the banner, without the final prompt.

Words after `velk` in the info string:
  files=NAME   copy the fixture directory NAME (beside this script, under
               fixtures/) into the scratch directory first
  nostress     skipped when VELK_GC_STRESS is set (collector reports)
  graphics     needs the Qt module; skipped with --no-graphics
  gccount      the collector's reports ("* GC:4906 cells *") are compared
               without their count, which moves with every change to what
               start-up allocates
Blocks tagged `velk-nocheck` (or any other language) are not run.

With --every-builtin the page must also call every built-in of the
interpreter (the symbols of its start-up oblist that are functions) in
some typed line of an example.

Which lines are typed follows the transcript cases' rules (tests/transcript.py):
after an input line of the form (promp "TEXT") the prompt to look for is
TEXT cut to 16 characters, as velk itself cuts it.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import transcript  # noqa: E402  (the case format: which lines are typed)


def blocks(path):
    """Yields (line number, options, lines) for each velk block."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^```velk(\s.*)?$", lines[i])
        if not m:
            i += 1
            continue
        start = i + 1
        options = (m.group(1) or "").split()
        body = []
        i += 1
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise SystemExit(f"{path}:{start}: example block is not closed")
        yield start, options, body
        i += 1


def run_block(velk, options, body):
    work = tempfile.mkdtemp(prefix="velk-doc-")
    try:
        for opt in options:
            if opt.startswith("files="):
                src = os.path.join(HERE, "fixtures", opt[len("files="):])
                shutil.copytree(src, work, dirs_exist_ok=True)
        typed, _, _ = transcript.parse(body)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        proc = subprocess.run([velk, "--console"], cwd=work, env=env,
                              input=("\n".join(typed) + "\n").encode(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=60)
        if proc.returncode != 0:
            return f"velk exited with status {proc.returncode}\n{proc.stderr.decode(errors='replace')}"
        out = proc.stdout.decode("utf-8", errors="replace").split("\n")[4:]
        actual = out[:-1]  # the last line is the final prompt, never ended
        expected = body
        if "gccount" in options:
            def mask(lines):
                return [re.sub(r"^\* GC:\d+ cells \*$", "* GC:N cells *", l) for l in lines]
            expected, actual = mask(body), mask(actual)
        if actual != expected:
            import difflib
            return "\n".join(difflib.unified_diff(expected, actual, "reference", "velk", lineterm=""))
        return None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def builtin_names(velk):
    """The built-ins: every symbol of the start-up oblist but the constants
    and quote, which are not in the built-in table."""
    proc = subprocess.run([velk, "--console"], input=b"oblist\n", stdout=subprocess.PIPE,
                          cwd=tempfile.gettempdir(), timeout=60)
    printed = proc.stdout.decode().split("\n")[5]
    names = printed.split()[1:-1]  # inside "( " and ") "
    return set(names) - {"oblist", "nil", "f", "t", "quote", "lambda", "self", "super"}


def uncalled_builtins(velk, pages):
    called = set()
    for page in pages:
        for _, _, body in blocks(page):
            for text in transcript.parse(body)[0]:
                called.update(re.findall(r"\(\s*([^\s()']+)", text))
    return sorted(builtin_names(velk) - called)


def main():
    args = sys.argv[1:]
    no_graphics = "--no-graphics" in args
    every_builtin = "--every-builtin" in args
    args = [a for a in args if a not in ("--no-graphics", "--every-builtin")]
    if len(args) < 2:
        raise SystemExit("usage: check_examples.py VELK PAGE.md ... [--no-graphics]")
    velk, pages = args[0], args[1:]
    stress = bool(os.environ.get("VELK_GC_STRESS"))
    failed = run = skipped = 0
    for page in pages:
        for line, options, body in blocks(page):
            if (stress and "nostress" in options) or (no_graphics and "graphics" in options):
                skipped += 1
                continue
            run += 1
            problem = run_block(velk, options, body)
            if problem:
                failed += 1
                print(f"{page}:{line}: example differs\n{problem}\n")
    print(f"{run} examples run, {failed} differ, {skipped} skipped")
    if every_builtin:
        missing = uncalled_builtins(velk, pages)
        if missing:
            print("built-ins without an example: " + " ".join(missing))
            failed += 1
    if run == 0:
        print("no examples found")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
