#!/usr/bin/env python3
"""Drives velk through a pseudo-terminal, as a person at a terminal would.

Usage: pty_session.py VELK
Each check starts velk --console on a fresh pty (TERM=xterm, a scratch
XDG_STATE_HOME), types keys, and looks for the expected text on what the
terminal showed (escape sequences removed).
"""
import os
import pty
import re
import select
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import run_checks  # noqa: E402

VELK = sys.argv[1]
ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][A-Z0-9]|\x1b[=>]|\r")
LEFT = "\x1b[D"
UP = "\x1b[A"


class Session:
    def __init__(self, state, **extra_env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(state)
            env = {"PATH": os.environ.get("PATH", ""), "TERM": "xterm", "HOME": state,
                   "XDG_STATE_HOME": os.path.join(state, "xdg"), **extra_env}
            # The sanitizers' settings (libedit keeps a few names it never frees).
            env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS") or k == "VELK_GC_STRESS"})
            os.execve(VELK, [VELK, "--console"], env)
        self.seen = b""
        self.wait_for("0>>")

    def read_some(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            ready, _, _ = select.select([self.fd], [], [], max(0, end - time.time()))
            if not ready:
                return
            try:
                data = os.read(self.fd, 4096)
            except OSError:
                return
            if not data:
                return
            self.seen += data

    def screen(self):
        return ESCAPES.sub(b"", self.seen).decode(errors="replace")

    def wait_for(self, text, seconds=10):
        end = time.time() + seconds
        while text not in self.screen():
            if time.time() > end:
                raise AssertionError(f"did not see {text!r}; the terminal showed:\n{self.screen()}")
            self.read_some(0.05)

    def type(self, keys, settle=0.1):
        os.write(self.fd, keys.encode())
        self.read_some(settle)

    def mark(self):
        """Forgets what was shown so far, so that a later wait sees only new text."""
        self.read_some(0.1)
        self.seen = b""

    def finish(self):
        """Ctrl-D at an empty prompt: the program ends with exit code 0."""
        self.type("\x04", 0.2)
        end = time.time() + 10
        while time.time() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return os.waitstatus_to_exitcode(status)
            self.read_some(0.05)
        os.kill(self.pid, signal.SIGKILL)
        raise AssertionError("velk did not end after Ctrl-D")


def check_editing(state):
    s = Session(state)
    # The cursor goes back over the parenthesis and the 2 is put before it:
    # only (plus 1 2) answers 3.
    s.type("(plus 1 )" + LEFT + "2\r")
    s.wait_for("\n3\n")
    assert s.finish() == 0


def check_history_across_runs(state):
    s = Session(state)
    s.type("(setq remembered 42)\r")
    s.wait_for("remembered\n")
    assert s.finish() == 0
    # A new run starts without the value but with the line in its history.
    s = Session(state)
    s.type("remembered\r")
    s.wait_for("\nnil\n")
    s.mark()
    s.type(UP + UP + "\r")
    s.wait_for("remembered\n")
    s.mark()
    s.type("remembered\r")
    s.wait_for("\n42\n")
    assert s.finish() == 0
    history = open(os.path.join(state, "xdg", "velk", "history")).read().splitlines()
    assert history == ["(setq remembered 42)", "remembered", "(setq remembered 42)", "remembered"], history


def check_history_unwritable(state):
    # XDG_STATE_HOME is a plain file: no history, one warning, a working session.
    open(os.path.join(state, "xdg"), "w").close()
    s = Session(state)
    s.type("(plus 1 1)\r")
    s.wait_for("\n2\n")
    s.type("(plus 2 2)\r")
    s.wait_for("\n4\n")
    assert s.screen().count("velk: history file") == 1, s.screen()
    assert s.finish() == 0


def check_line_editor_missing(state):
    # The line editor is loaded at the start; a file in its place that is
    # no library gives one message and a session that reads plain lines.
    fake = os.path.join(state, "lib")
    os.mkdir(fake)
    for name in ("libedit.so.2", "libedit.so.0", "libedit.so"):
        with open(os.path.join(fake, name), "w") as f:
            f.write("not a library\n")
    s = Session(state, LD_LIBRARY_PATH=fake)
    s.type("(plus 1 2)\r")
    s.wait_for("\n3\n")
    assert s.screen().count("velk: the line editor cannot be loaded") == 1, s.screen()
    assert s.finish() == 0
    assert not os.path.exists(os.path.join(state, "xdg", "velk", "history"))


def check_completion(state):
    s = Session(state)
    s.type("(gr_op\t", 0.3)
    s.wait_for("(gr_open")
    s.type("\x15")  # Ctrl-U drops the line
    s.type("(setq unique_name_xyz 1)\r")
    s.wait_for("unique_name_xyz\n")
    s.type("unique_na\t", 0.3)
    s.type("\r")
    s.wait_for("\n1\n")
    assert s.finish() == 0


def check_interrupt(state):
    s = Session(state)
    s.type("(setq kept 7)\r")
    s.wait_for("kept\n")
    s.type("(loop () (setq spin 1))\r", 0.5)
    s.type("\x03")
    s.wait_for("Error! Interrupted !")
    s.mark()
    s.type("kept\r")
    s.wait_for("\n7\n")
    s.mark()
    s.type("(half typed\x03", 0.3)
    s.type("(plus 2 2)\r")
    s.wait_for("\n4\n")
    assert "half typed" not in s.screen().split("(plus 2 2)")[-1]
    assert s.finish() == 0


def check_paste(state):
    # Pasted in one write: each line is read as if typed after the last.
    s = Session(state)
    s.type("(de 'fact '(lambda (n)\r(cond ((zerop n) 1)\r(t (times n (fact (sub1 n))))))) \r(fact 5)\r", 0.5)
    s.wait_for("\n120\n")
    assert s.finish() == 0


def check_dropping_a_datum(state):
    s = Session(state)
    # Ctrl-C at a continuation prompt drops the whole datum.
    s.type("(list 1\r(list 2\r")
    s.wait_for("2>>")
    s.mark()
    s.type("\x03", 0.3)
    s.wait_for("0>>")
    s.type("(plus 5 5)\r")
    s.wait_for("\n10\n")
    # Ctrl-D there drops it too, with a notice, and the session goes on.
    s.type("(list 1\r(list 2\r")
    s.wait_for("2>>")
    s.mark()
    s.type("\x04", 0.3)
    s.wait_for("Datum dropped")
    s.wait_for("0>>")
    s.type("(plus 6 6)\r")
    s.wait_for("\n12\n")
    assert s.finish() == 0


def check_long_line_warning(state):
    s = Session(state)
    s.type("(plus 1 2)" + " " * 244 + "\r", 0.5)
    s.wait_for("a line of 254 bytes was cut to its first 253")
    s.wait_for("\n3\n")
    s.mark()
    s.type("(plus 1 2)" + " " * 243 + "\r", 0.5)
    s.wait_for("\n3\n")
    assert "was cut" not in s.screen(), s.screen()
    assert s.finish() == 0


def check_help_key(state):
    s = Session(state)
    s.type("(length oblist)\r")
    s.wait_for("\n")
    s.read_some(0.3)
    before = s.screen().split("(length oblist)")[-1].split()[0]
    s.type("(cadr x" + LEFT * 3 + "\x1bh", 0.3)
    s.wait_for("### car, cdr and their combinations")
    s.type("\x15")
    s.type("unknown_name_q\x1bOP", 0.3)
    s.wait_for("No reference entry for 'unknown_name_q'")
    s.type("\x15")
    # Exactly the name: a predefined symbol has its own entry; a variable
    # that some entry's text mentions has none.
    s.type("(if t" + LEFT + "\x1bh", 0.3)
    s.wait_for("`t`: the true value")
    s.type("\x15")
    s.type("(setq n" + "\x1bh", 0.3)
    s.wait_for("No reference entry for 'n'")
    s.type("\x15")
    s.mark()
    # The names were looked up as text: no symbol entered the oblist.
    s.type("(length oblist)\r")
    s.wait_for("\n" + before + "\n")


# Loops that run without end on a program's data, each stopped by Ctrl-C.
ENDLESS = [
    # The second result shares the list the first one joined: the join
    # walks a circular chain.
    ("(setq l (list 1))", "(mapcan '(lambda (x) l) '(1 2))"),
    ("(setq z 0)", '(load "/dev/zero")'),
    ("(setq z (openr \"/dev/zero\"))", "(fread z)"),
]


def check_interrupt_endless(state):
    s = Session(state)
    for setup, endless in ENDLESS:
        s.type(setup + "\r")
        s.wait_for("\n0>>")
        s.mark()
        s.type(endless + "\r", 0.5)
        s.type("\x03")
        s.wait_for("Error! Interrupted !")
        s.mark()
        s.type("(plus 2 3)\r")
        s.wait_for("\n5\n")
        s.mark()
    assert s.finish() == 0


def main():
    run_checks([check_editing, check_history_across_runs, check_history_unwritable, check_line_editor_missing,
                check_completion,
                check_interrupt, check_paste, check_dropping_a_datum, check_long_line_warning, check_help_key,
                check_interrupt_endless])

if __name__ == "__main__":
    main()
