#!/usr/bin/env python3
"""Drives velk at a shell in tmux, where a person pastes, suspends and
resizes: what tmux shows is read back with capture-pane.

Usage: tmux_session.py VELK
Each check runs bash (no start-up files) in a tmux server of its own on a
scratch folder, starts velk --console in it, and exits 77 (skipped) when
tmux is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import run_checks  # noqa: E402

VELK = os.path.abspath(sys.argv[1])


class Pane:
    def __init__(self, state, width=80, height=24):
        self.env = {"PATH": os.environ.get("PATH", ""), "TERM": "xterm", "HOME": state,
                    "XDG_STATE_HOME": os.path.join(state, "xdg"), "TMUX_TMPDIR": state}
        self.env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
        self.state = state
        self.pids = []
        try:
            self.start(width, height)
        except BaseException:
            self.close()
            raise

    def start(self, width, height):
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-c", self.state,
                  "bash --norc --noprofile")
        self.wait_for(re.compile(r"[$#]$", re.M))
        shell = self.tmux("display-message", "-p", "#{pane_pid}").strip()
        self.keys(VELK + " --console", "Enter")
        self.wait_for("0>>")
        self.pids = [int(shell)] + [int(p) for p in subprocess.run(["pgrep", "-P", shell], capture_output=True,
                                                                   text=True).stdout.split()]

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", "velk", "-f", "/dev/null", *args], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def literal(self, text):
        self.tmux("send-keys", "-l", text)

    def paste(self, text):
        """Pastes as a terminal does, marked when the program asked for it."""
        path = os.path.join(self.state, "paste")
        with open(path, "w") as f:
            f.write(text)
        self.tmux("load-buffer", path)
        self.tmux("paste-buffer", "-p", "-d")

    def screen(self):
        return self.tmux("capture-pane", "-p")

    def rows(self):
        return [r.rstrip() for r in self.screen().splitlines()]

    def wait_for(self, text, seconds=10):
        end = time.time() + seconds
        while True:
            shown = self.screen()
            if (text.search(shown) if isinstance(text, re.Pattern) else text in shown):
                return shown
            if time.time() > end:
                raise AssertionError(f"did not see {text!r}; the pane showed:\n{shown}")
            time.sleep(0.05)

    def close(self):
        """Ends the server, and waits for the shell and velk to end, so that
        nothing writes into the scratch folder after it is removed."""
        subprocess.run(["tmux", "-L", "velk", "kill-server"], env=self.env, capture_output=True)
        end = time.time() + 10
        while any(alive(p) for p in self.pids) and time.time() < end:
            time.sleep(0.05)


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def session(check):
    def run(state):
        pane = Pane(state)
        try:
            check(pane)
        finally:
            pane.close()
    run.__name__ = check.__name__
    return run


@session
def check_bracketed_paste(pane):
    # Tab-indented, as an editor writes it, with a tab inside a string: the
    # tabs are taken as they stand, nothing is completed.
    pane.paste("(de 'f '(lambda ()\n\t\t\"a\tb\"))\n(strlng (f))\n")
    pane.wait_for(re.compile(r"\n3\n0>>"))
    shown = pane.screen()
    assert "gr_open" not in shown and "Display all" not in shown, shown
    # The rest of the session goes on as typed.
    pane.literal("(plus 1 2)")
    pane.keys("Enter")
    pane.wait_for(re.compile(r"\(plus 1 2\)\n3\n0>>"))


@session
def check_paste_without_final_line_break(pane):
    # What follows the last line break stays in the line, to be finished.
    pane.paste("(setq a 5)\n(plus a")
    pane.wait_for(re.compile(r"0>>\(plus a$", re.M))
    pane.literal(" 1)")
    pane.keys("Enter")
    pane.wait_for(re.compile(r"\n6\n0>>"))


@session
def check_suspend_and_resume(pane):
    pane.literal("(plus 1 )")
    # Suspended only once the line editor has the text.
    pane.wait_for("0>>(plus 1 )")
    pane.keys("C-z")
    pane.wait_for("Stopped")
    pane.literal("fg")
    pane.keys("Enter")
    # The line is drawn again, and the keys edit it as before.
    pane.wait_for(re.compile(r"fg\n.*velk --console\n0>>\(plus 1 \)$", re.M))
    pane.keys("Left")
    pane.literal("2")
    pane.wait_for(re.compile(r"0>>\(plus 1 2\)$", re.M))
    pane.keys("Enter")
    pane.wait_for(re.compile(r"\(plus 1 2\)\n3\n0>>"))


@session
def check_resize_redraws_the_line(pane):
    line = "(list " + " ".join("'" + c * 10 for c in "abcdefgh")
    pane.literal(line)
    pane.wait_for("'hhhhhhhhhh")
    for width in (50, 100):
        pane.tmux("resize-window", "-x", str(width), "-y", "24")
        time.sleep(0.3)
        # A key typed after the resize redraws at the new width.
        pane.literal("x")
        pane.wait_for("hhhhx")
        pane.keys("BSpace")
        time.sleep(0.3)
        joined = "".join(r for r in pane.rows() if r)
        # Shown once, whole, after the banner.
        assert joined.count("0>>(list") == 1 and joined.endswith("0>>" + line), pane.screen()
    pane.literal(")")
    pane.keys("Enter")
    pane.wait_for("( aaaaaaaaaa bbbbbbbbbb")


@session
def check_completion_columns(pane):
    names = subprocess.run([VELK, "--console"], input="(mapc '(lambda (s) (print s)) oblist)\n",
                           capture_output=True, text=True).stdout.split()
    pane.keys("C-l")
    pane.keys("Tab")
    pane.wait_for("possibilities? (y or n)")
    pane.keys("n")
    pane.wait_for(re.compile(r"\(y or n\)\s*\n0>>$", re.M))
    pane.keys("C-l")
    pane.literal("(gr_")
    pane.keys("Tab")
    shown = pane.wait_for("gr_symbol")
    rows = [r for r in shown.splitlines() if "gr_" in r and not r.startswith("0>>")]
    # Several to a row, each name whole, none past the edge.
    assert 1 <= len(rows) < 5, shown
    for row in rows:
        assert len(row) <= 80, shown
        for name in row.split():
            assert name.startswith("gr_") and name in names, shown
    assert sum(len(r.split()) for r in rows) == len({n for n in names if n.startswith("gr_")}), shown


def main():
    if not shutil.which("tmux"):
        print("skipped: tmux is not installed (scripts/deps.sh installs it)")
        sys.exit(77)
    run_checks([check_bracketed_paste, check_paste_without_final_line_break, check_suspend_and_resume,
                check_resize_redraws_the_line, check_completion_columns])


if __name__ == "__main__":
    main()
