#!/usr/bin/env python3
"""History files that could trap a session: a symbolic link, a FIFO, an
endless device, a huge file. The session starts at once with a bounded
resident size, keeps what a regular file holds, and trims it in place.

Usage: history_files.py VELK
Each check starts velk --console on a pseudo-terminal (as
tests/terminal/pty_session.py does) with the history file prepared.
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "terminal"))
from checks import run_checks  # noqa: E402
from pty_session import Session  # noqa: E402

# Generous for sanitizer builds; an endless read never gets there at all.
START_SECONDS = 1.0
RESIDENT_LIMIT_KB = 150 * 1024
WARNING = "not a regular file; history is not kept"


def history_path(state):
    d = os.path.join(state, "xdg", "velk")
    os.makedirs(d, exist_ok=True)
    return os.path.join(d, "history")


def started(state):
    """A session at its first prompt, with how long that took and its
    highest resident size so far."""
    begin = time.time()
    s = Session(state)
    seconds = time.time() - begin
    with open(f"/proc/{s.pid}/status") as f:
        peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    if not os.environ.get("VELK_GC_STRESS"):
        assert seconds < START_SECONDS, seconds
    assert peak < RESIDENT_LIMIT_KB, peak
    return s


def typed_once(s):
    s.type("(plus 20 22)\r")
    s.wait_for("\n42\n")
    assert s.finish() == 0


def check_symlink_is_trimmed_through(state):
    # The link stays a link; its target keeps the last 1000 entries.
    target = os.path.join(state, "kept-history")
    with open(target, "w") as f:
        f.writelines(f"(old {n})\n" for n in range(1500))
    os.chmod(target, 0o640)
    link = history_path(state)
    os.symlink(target, link)
    typed_once(started(state))
    assert os.path.islink(link) and os.readlink(link) == target
    lines = open(target).read().splitlines()
    assert lines == [f"(old {n})" for n in range(501, 1500)] + ["(plus 20 22)"], (len(lines), lines[:2], lines[-2:])
    assert os.stat(target).st_mode & 0o777 == 0o640
    assert [n for n in os.listdir(state) if n.startswith("kept-history")] == ["kept-history"]


def check_files_that_are_not_regular(state):
    # A FIFO (which would wait for a writer) and a link to /dev/zero (which
    # never ends): one warning, no history, a working session; the FIFO is
    # left as it is.
    for kind in ("fifo", "zero"):
        path = history_path(state)
        if kind == "fifo":
            os.mkfifo(path)
        else:
            os.symlink("/dev/zero", path)
        s = started(state)
        assert s.screen().count(WARNING) == 1, (kind, s.screen())
        typed_once(s)
        if kind == "fifo":
            assert os.path.exists(path) and not os.path.isfile(path)
        os.remove(path)


def check_huge_file(state):
    # 100 MB of history: only its end is read at the start, and the trim
    # keeps the last entries.
    path = history_path(state)
    entry = "(" + "y" * 98 + ")\n"
    with open(path, "w") as f:
        f.write(entry * (1 << 20))
        f.write("(last entry)\n")
    typed_once(started(state))
    lines = open(path).read().splitlines()
    assert len(lines) == 1000 and lines[-2:] == ["(last entry)", "(plus 20 22)"], (len(lines), lines[-2:])


def main():
    run_checks([check_symlink_is_trimmed_through, check_files_that_are_not_regular, check_huge_file])


if __name__ == "__main__":
    main()
