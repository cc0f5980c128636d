#!/usr/bin/env python3
"""Transcript cases: a session's input and its expected output, interleaved.

A case file is the console transcript after the banner, exactly as velk
prints it with standard input a pipe. A line that starts with a prompt (the
read depth and the prompt string, "0>>", "1>>") holds the line typed after
it; when several reads came before any output ("0>>0>>..."), the text after
the last prompt is the one typed. Every other line is output. The prompt
string starts as ">>" and follows a typed (promp "TEXT"), cut to 16
characters as velk cuts it. A last line that is a bare prompt is the final
prompt, which velk leaves without a line end.

What the transcript cannot show is said on lines that start with ";;; ",
which velk never prints there:
  ;;; prompt TEXT   from here on the prompt string is TEXT (a program set it)
  ;;; typed TEXT    the next typed line was TEXT; its echo shows it cut
  ;;; end of input  no line is read after this point: reads see the end
  ;;; unread TEXT   a line typed that is never read: the session stopped

Beside a case, all optional:
  CASE.files/    copied into the scratch working directory first
  CASE.args      extra command-line arguments, one line
  CASE.nostress  skipped when VELK_GC_STRESS is set (collector reports)
  CASE.check     a shell script run in the scratch directory afterwards, where
                 .stdout holds all velk printed and .stderr what it wrote
                 on standard error; it must exit 0 (it finds
                 the tests' folder in $TESTS)

Usage: transcript.py VELK CASE [PROGRAM]
       transcript.py --typed CASE
PROGRAM, when given, is copied into the scratch directory and named on the
command line, so velk loads it before the first prompt. With --typed, the
lines the case types are written to standard output.
"""
import difflib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DIRECTIVE = ";;; "


def prompt_pattern(prompt):
    return re.compile(r"^((?:\d+" + re.escape(prompt) + r")+)(.*)$")


def parse(lines, prompt=">>"):
    """Splits transcript lines into (typed lines, expected output lines,
    whether the output ends at a bare prompt)."""
    typed, unread, output = [], [], []
    next_typed = None
    reading = True
    at_prompt = False
    pattern = prompt_pattern(prompt)
    for number, line in enumerate(lines, 1):
        if line.startswith(DIRECTIVE):
            word, _, rest = line[len(DIRECTIVE):].partition(" ")
            if word == "prompt":
                prompt, pattern = rest, prompt_pattern(rest)
            elif word == "typed":
                next_typed = rest
            elif word == "unread":
                unread.append(rest)
            elif line == DIRECTIVE + "end of input":
                reading = False
            else:
                raise ValueError(f"line {number}: unknown directive: {line}")
            continue
        output.append(line)
        m = pattern.match(line)
        at_prompt = bool(m) and m.group(2) == ""
        if not m or not reading or (at_prompt and number == len(lines)):
            continue
        text = m.group(2) if next_typed is None else next_typed
        next_typed = None
        typed.append(text)
        p = re.match(r'^\(promp "([^"]*)"\)', text)
        if p:
            prompt = p.group(1)[:16]
            pattern = prompt_pattern(prompt)
    return typed + unread, output, at_prompt


def read_lines(path):
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    if not text.endswith("\n"):
        raise ValueError(f"{path}: the file must end with a line end")
    return text[:-1].split("\n")


def run_session(velk, work, args, typed, timeout=120):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    data = "".join(t + "\n" for t in typed).encode("latin-1")
    return subprocess.run([velk, "--console", *args], cwd=work, env=env, input=data,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


def after_banner(stdout):
    return stdout.decode("latin-1").split("\n", 4)[4] if stdout.count(b"\n") >= 4 else ""


def run_case(velk, case, program=None):
    velk = os.path.abspath(velk)
    base = re.sub(r"\.transcript$", "", case)
    if os.environ.get("VELK_GC_STRESS") and os.path.exists(base + ".nostress"):
        print("skipped under the collector stress switch")
        return 0
    typed, output, at_prompt = parse(read_lines(case))
    expected = "\n".join(output) + ("" if at_prompt else "\n")
    work = tempfile.mkdtemp(prefix="velk-case-")
    try:
        if os.path.isdir(base + ".files"):
            shutil.copytree(base + ".files", work, dirs_exist_ok=True)
            # A checkout made under a looser umask must not make auto.vk
            # writable by others, which velk then refuses to load.
            for folder, _, names in os.walk(work):
                for name in names:
                    path = os.path.join(folder, name)
                    os.chmod(path, os.stat(path).st_mode & ~0o022)
        args = []
        if os.path.exists(base + ".args"):
            with open(base + ".args") as f:
                args = shlex.split(f.readline())
        if program:
            shutil.copy(program, work)
            args.append(os.path.basename(program))
        proc = run_session(velk, work, args, typed)
        if proc.returncode != 0:
            print(f"velk exited with status {proc.returncode}")
            print(proc.stderr.decode(errors="replace"))
            return 1
        with open(os.path.join(work, ".stdout"), "wb") as f:
            f.write(proc.stdout)
        with open(os.path.join(work, ".stderr"), "wb") as f:
            f.write(proc.stderr)
        actual = after_banner(proc.stdout)
        if actual != expected:
            sys.stdout.writelines(difflib.unified_diff(
                expected.splitlines(True), actual.splitlines(True), case, "velk"))
            print(f"\ntranscript differs: {case}")
            return 1
        if os.path.exists(base + ".check"):
            check = subprocess.run(["bash", os.path.abspath(base + ".check")], cwd=work,
                                   env=dict(os.environ, TESTS=HERE))
            if check.returncode != 0:
                print(f"check failed: {base}.check")
                return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--typed":
        typed, _, _ = parse(read_lines(sys.argv[2]))
        sys.stdout.buffer.write("".join(t + "\n" for t in typed).encode("latin-1"))
        sys.exit(0)
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    sys.exit(run_case(*sys.argv[1:]))
