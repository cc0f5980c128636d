#!/usr/bin/env python3
"""Bytes and encodings at the terminal: every typed byte reaches the line
buffer in every locale, the console speaks CP932 with --encoding cp932,
and a CP932 line printed at a terminal is shown decoded.

Usage: encodings.py VELK
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)
from checks import run_checks  # noqa: E402
from pty_session import UP, VELK, Session  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
KANJI = "日本"
KANJI_CP932 = KANJI.encode("cp932")


def typed_bytes(s, data):
    os.write(s.fd, data)
    s.read_some(0.1)


def check_typed_bytes_kept(state):
    # Latin-1, a Shift-JIS character and UTF-8 ones, each between the
    # quotes of a string written to a file: the session goes on after each.
    sequences = [b"\xc3\xa9", b"\xe9", b"\xff", b"\x82\xa0", b"\xe3\x81\x82"]
    for locale in ("C", "C.UTF-8"):
        s = Session(state, LC_ALL=locale)
        s.type('(setq o (openw "bytes.txt"))\r')
        for data in sequences:
            typed_bytes(s, b'(fwrites o "' + data + b'")\r')
            s.type("(fwritec o 10)\r")
        s.mark()
        s.type("(close o)\r")
        s.wait_for("t\n0>>")
        with open(os.path.join(state, "bytes.txt"), "rb") as f:
            written = f.read()
        assert written == b"".join(d + b"\n" for d in sequences), f"{locale}: {written!r}"
        assert s.finish() == 0


def check_history_keeps_bytes(state):
    # A recalled line, in the same session and in the next, is the bytes
    # that were typed.
    line = b'(fwrites o "a\xffb\x82\xa0")\r'
    s = Session(state, LC_ALL="C.UTF-8")
    s.type('(setq o (openw "h1.txt"))\r')
    typed_bytes(s, line)
    s.type(UP + "\r(close o)\r")
    s.wait_for("t\n0>>")
    assert s.finish() == 0
    s = Session(state, LC_ALL="C.UTF-8")
    # Newest first: this (setq ...), then (close o), then the line.
    s.type('(setq o (openw "h2.txt"))\r' + UP * 3 + "\r(close o)\r")
    s.wait_for("t\n0>>")
    assert s.finish() == 0
    for name, times in (("h1.txt", 2), ("h2.txt", 1)):
        with open(os.path.join(state, name), "rb") as f:
            assert f.read() == b"a\xffb\x82\xa0" * times, name


def check_cp932_console(state):
    s = Session(state, LC_ALL="C.UTF-8", VELK_ENCODING="cp932")
    s.type(f'(setq s "{KANJI}")\r')
    s.mark()
    s.type("(strlng s)\r")
    s.wait_for("\n4\n")
    s.mark()
    s.type("(print s)\r")
    s.wait_for(f"\n{KANJI}\n{KANJI}\n")
    s.type('(setq o (openw "k.txt"))\r(fwrites o s)\r(close o)\r')
    s.wait_for("t\n0>>")
    with open(os.path.join(state, "k.txt"), "rb") as f:
        assert f.read() == KANJI_CP932
    assert s.finish() == 0


def check_cp932_line_shown_at_a_terminal(state):
    with open(os.path.join(state, "sj.txt"), "wb") as f:
        f.write(KANJI_CP932 + b"\n")
    lines = '(setq s (freads (openr "sj.txt")))\r(print s)\r'
    s = Session(state, LC_ALL="C.UTF-8")
    s.type(lines)
    s.wait_for(f"\n{KANJI}\n")
    assert s.finish() == 0
    # Through a pipe the bytes are the program's.
    out = subprocess.run([VELK, "--console"], cwd=state, input=lines.replace("\r", "\n").encode(),
                         stdout=subprocess.PIPE, timeout=30).stdout
    assert b"\n" + KANJI_CP932 + b"\n" in out, out


def check_legacy_example(state):
    work = os.path.join(state, "legacy")
    shutil.copytree(os.path.join(ROOT, "examples", "legacy"), work)
    s = Session(work, LC_ALL="C.UTF-8", VELK_ENCODING="cp932")
    s.type('(load "scores.vk")\r')
    s.wait_for("report\nt\n0>>")
    s.mark()
    s.type('(report "DATA\\SCORES.TXT")\r')
    s.wait_for("合計      254\n0>>")
    for row in ("山田      82\n", "佐藤花子  95\n", "Smith     77\n"):
        assert row in s.screen(), s.screen()
    assert s.finish() == 0


if __name__ == "__main__":
    run_checks([check_typed_bytes_kept, check_history_keeps_bytes, check_cp932_console, check_cp932_line_shown_at_a_terminal,
                check_legacy_example])
