#!/usr/bin/env python3
"""Signals that come while velk waits on a pipe or a FIFO: the wait is
resumed or served at the next safe point, and no byte read or written so
far is lost. A read that fails is said to fail rather than read as the end.

Usage: blocked_io.py VELK
Each check runs velk --console in a scratch directory with a slow peer on
the other end of a FIFO or of its standard output, sends the signal in the
middle and compares what arrived byte for byte.
"""
import os
import pty
import select
import signal
import subprocess
import sys
import threading
import time
import tty

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import run_checks  # noqa: E402

VELK = os.path.abspath(sys.argv[1])
LINES = [f"line {n} " + "x" * 40 for n in range(400)]
SOURCE = "".join(line + "\n" for line in LINES)


def start(work, text=None, args=()):
    p = subprocess.Popen([VELK, "--console", *args], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    if text is not None:
        p.stdin.write(text.encode())
        p.stdin.flush()
    return p


def finish(p, seconds=20):
    if p.stdin and p.stdin.closed:
        p.stdin = None
    try:
        out, err = p.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
        raise AssertionError("velk did not end")
    return p.returncode, out.decode(errors="replace"), err.decode(errors="replace")


def whole_lines_from_start(text, what):
    # What arrived is the source from its first line on, no line missing
    # or cut: the gap the signal used to leave shows here.
    assert SOURCE.startswith(text), (what, text[:200] if not text else text[-200:])
    assert text == "" or text.endswith("\n"), (what, text[-100:])
    return text.count("\n")


class SlowWriter(threading.Thread):
    """Writes the source lines into a FIFO one by one, `gap` seconds apart,
    counting the lines sent."""

    def __init__(self, path, gap=0.01):
        super().__init__(daemon=True)
        self.path, self.gap, self.sent = path, gap, 0

    def run(self):
        try:
            with open(self.path, "w") as f:
                for line in LINES:
                    f.write(line + "\n")
                    f.flush()
                    self.sent += 1
                    time.sleep(self.gap)
        except BrokenPipeError:
            pass


class SlowReader(threading.Thread):
    """Drains a file object in small pieces, `gap` seconds apart."""

    def __init__(self, stream, gap=0.01, piece=512):
        super().__init__(daemon=True)
        self.stream, self.gap, self.piece, self.data = stream, gap, piece, b""

    def run(self):
        while True:
            chunk = self.stream.read1(self.piece) if hasattr(self.stream, "read1") else self.stream.read(self.piece)
            if not chunk:
                return
            self.data += chunk
            time.sleep(self.gap)


COPY = ('(setq i (openr "in.fifo"))\n(setq o (openw "out.txt"))\n'
        '(loop () (setq l (freads i)) (cond ((null l) (return (print "copy complete")))) '
        '(fwrites o l) (fwritec o 10))\n')


def check_copy_from_fifo(work):
    # Ctrl-C while freads waits for the next line: an interrupt, not the end
    # of the file; the lines copied are all there, and the next read goes on
    # with the line that came next.
    fifo = os.path.join(work, "in.fifo")
    os.mkfifo(fifo)
    writer = SlowWriter(fifo)
    writer.start()
    p = start(work, COPY)
    time.sleep(1.0)
    p.send_signal(signal.SIGINT)
    time.sleep(0.3)
    p.stdin.write(b'(close o)\n(freads i)\n')
    p.stdin.close()
    code, out, err = finish(p)
    assert code == 0, (code, err)
    assert "\ncopy complete\n" not in out, out[-300:]
    assert "Error! Interrupted !" in out, out[-300:]
    with open(os.path.join(work, "out.txt")) as f:
        copied = whole_lines_from_start(f.read(), "copy")
    assert copied > 10, copied
    tail = out.split("0>>(freads i)\n", 1)[1]
    assert tail.startswith(f"{LINES[copied]}\n"), (copied, tail[:100])


def check_copy_from_fifo_ending(work):
    # SIGTERM and SIGHUP while freads waits: the orderly end, with every line
    # copied so far in the file.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        fifo = os.path.join(work, f"in{sig}.fifo")
        os.mkfifo(fifo)
        writer = SlowWriter(fifo)
        writer.start()
        p = start(work, COPY.replace("in.fifo", f"in{sig}.fifo"))
        time.sleep(1.0)
        p.send_signal(sig)
        code, out, err = finish(p)
        assert code == 128 + sig, (sig, code, err)
        assert "\ncopy complete\n" not in out, (sig, out[-300:])
        with open(os.path.join(work, "out.txt")) as f:
            assert whole_lines_from_start(f.read(), sig) > 10, sig


PAD = "x" * 60
def check_interrupted_partial_line(work):
    # Ctrl-C while a read waits for the rest of a line: the part that came
    # is not lost, the next read answers the whole line.
    for builtin, answer in (("freads", "abcdef"), ("fread", "( list 1 2 3 ) "), ("freadc", None)):
        fifo = os.path.join(work, f"{builtin}.fifo")
        os.mkfifo(fifo)
        first, second = ("(list 1 ", "2 3)\n") if builtin == "fread" else ("abc", "def\n")

        def write_halves():
            with open(fifo, "w") as f:
                f.write(first)
                f.flush()
                time.sleep(1.5)
                f.write(second)

        writer = threading.Thread(target=write_halves, daemon=True)
        writer.start()
        # freadc gets a byte at once: it waits for the second byte instead.
        reads = f"({builtin} i)\n" if builtin != "freadc" else "(freadc i)\n(freadc i)\n(freadc i)\n(freadc i)\n"
        p = start(work, f'(setq i (openr "{builtin}.fifo"))\n{reads}')
        time.sleep(0.7)
        p.send_signal(signal.SIGINT)
        time.sleep(0.2)
        p.stdin.write(f"({builtin} i)\n".encode())
        p.stdin.close()
        code, out, err = finish(p)
        writer.join(10)
        assert code == 0 and err == "", (builtin, code, err)
        lines = out.splitlines()[4:]
        if builtin == "freadc":
            # a, b and c came at once; the fourth read waited for d.
            assert lines[2:8] == ["0>>(freadc i)", "a", "0>>(freadc i)", "b", "0>>(freadc i)", "c"], lines
            assert lines[8:] == ["0>>(freadc i)", "( freadc i ) ", "Error! Interrupted !", "0>>(freadc i)", "d",
                                 "0>>"], (builtin, lines)
            continue
        assert lines[2:] == [f"0>>({builtin} i)", f"( {builtin} i ) ", "Error! Interrupted !", f"0>>({builtin} i)",
                             answer, "0>>"], (builtin, lines)


WRITE = (f'(setq o (openw "out.fifo"))\n(setq n 0)\n'
         f'(loop () (cond ((greaterp n 2999) (return (print "written")))) (fwrites o "{PAD}") (fprint o n) '
         f'(setq n (add1 n)))\n')


def numbered_lines(text, what):
    # Each line is the padding and its number: none missing, none cut.
    lines = text.split("\n")
    assert lines[-1] == "", (what, lines[-1][:100])
    expected = [f"{PAD}{k}" for k in range(len(lines) - 1)]
    assert lines[:-1] == expected, (what, next(i for i, (a, b) in enumerate(zip(lines, expected)) if a != b))
    return len(lines) - 1


def check_write_into_slow_fifo(work):
    # fprint into a FIFO drained slowly: a signal while the write waits keeps
    # every line written. Ctrl-C stops the program and close then writes the
    # rest and answers t; an ending signal writes it all before the end.
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        fifo = os.path.join(work, f"out{sig}.fifo")
        os.mkfifo(fifo)
        p = start(work, WRITE.replace("out.fifo", f"out{sig}.fifo"))
        with open(fifo, "rb") as f:
            reader = SlowReader(f, gap=0.02)
            reader.start()
            time.sleep(0.8)
            p.send_signal(sig)
            time.sleep(0.3)
            if sig == signal.SIGINT:
                p.stdin.write(b"(close o)\n")
            p.stdin.close()
            code, out, err = finish(p, 60)
            reader.join(30)
        assert err == "", (sig, err)
        if sig == signal.SIGINT:
            assert code == 0, (sig, code, err)
            assert "Error! Interrupted !" in out and "\nwritten\n" not in out, (sig, out[-300:])
            assert out.endswith("0>>(close o)\nt\n0>>"), (sig, out[-200:])
        else:
            assert code == 128 + sig, (sig, code, err)
        got = numbered_lines(reader.data.decode(), sig)
        assert 0 < got < 3000, (sig, got)


def check_interrupt_stalled_fifo(work):
    # Ctrl-C while a write waits for a peer that drains nothing stops the
    # wait at once; close writes the rest when the peer reads.
    fifo = os.path.join(work, "stalled.fifo")
    os.mkfifo(fifo)
    text = ('(setq s "abcdefgh")\n(setq n 0)\n'
            '(loop () (cond ((greaterp n 14) (return (strlng s)))) (setq s (concat s s)) (setq n (add1 n)))\n'
            '(setq o (openw "stalled.fifo"))\n(setq k 0)\n'
            '(loop () (cond ((greaterp k 3) (return nil))) (fwrites o s) (setq k (add1 k)))\n')
    p = start(work, text, ["--heap-blocks", "64"])
    try:
        with open(fifo, "rb") as f:
            time.sleep(1.0)
            p.send_signal(signal.SIGINT)
            end = time.time() + 5
            out = b""
            while b"Error! Interrupted !" not in out and time.time() < end:
                if select.select([p.stdout], [], [], 0.1)[0]:
                    out += os.read(p.stdout.fileno(), 4096)
            assert b"Error! Interrupted !" in out, out[-200:]
            p.stdin.write(b"(close o)\n")
            p.stdin.close()
            data = f.read()
    finally:
        if p.poll() is None and not p.stdin.closed:
            p.kill()
    code, rest, err = finish(p)
    assert code == 0 and err == "", (code, err)
    assert (out.decode() + rest).endswith("Error! Interrupted !\n0>>(close o)\nt\n0>>"), rest[-100:]
    # The interrupt came in the first write, whose bytes all arrive.
    assert data == b"abcdefgh" * (1 << 15), len(data)


PRINT_LOOP = "(setq n 0)\n(loop () (print n) (setq n (add1 n)))\n"


def console_numbers(out):
    """The numbers the print loop wrote, checked to be 0, 1, 2... whole,
    and what followed them."""
    body = out.split("(loop () (print n) (setq n (add1 n)))\n", 1)[1] if "0>>" in out else out
    numbers, rest = [], body
    while rest and rest[0].isdigit() and "\n" in rest:
        line, rest = rest.split("\n", 1)
        numbers.append(int(line))
    assert numbers == list(range(len(numbers))) and len(numbers) > 100, (len(numbers), numbers[-5:])
    return rest


class TerminalMaster:
    """A pty's master end read as a stream: once the program is gone the
    read fails (EIO), which is its end."""

    def __init__(self, fd):
        self.fd = fd

    def read(self, n):
        try:
            return os.read(self.fd, n)
        except OSError:
            return b""


def through_pipe(work):
    """velk at the console with its output into a pipe: the process and the
    stream to drain."""
    p = start(work, PRINT_LOOP)
    return p, p.stdout, lambda: None


def through_terminal(work):
    """The same with its output into a terminal (a pty that passes the bytes
    as they are)."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    p = subprocess.Popen([VELK, "--console"], cwd=work, stdin=subprocess.PIPE, stdout=slave,
                         stderr=subprocess.PIPE, start_new_session=True)
    os.close(slave)
    p.stdin.write(PRINT_LOOP.encode())
    p.stdin.flush()
    return p, TerminalMaster(master), lambda: os.close(master)


def check_console_into_slow_reader(work):
    # The console's output drained slowly (a pager on a pipe, a terminal that
    # is slow to show it): after Ctrl-C no line is missing, the interrupt is
    # reported and the session goes on; after SIGTERM or SIGHUP every line
    # printed arrives before the end.
    for output in (through_pipe, through_terminal):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            what = (output.__name__, sig)
            p, stream, done = output(work)
            reader = SlowReader(stream, gap=0.01, piece=1024)
            reader.start()
            time.sleep(1.5)
            p.send_signal(sig)
            time.sleep(0.3)
            if sig == signal.SIGINT:
                p.stdin.write(b'(print "after")\n')
            p.stdin.close()
            code = p.wait(60)
            reader.join(30)
            done()
            err = p.stderr.read().decode()
            rest = console_numbers(reader.data.decode())
            assert err == "", (what, err)
            if sig != signal.SIGINT:
                assert code == 128 + sig, (what, code)
                assert rest == "", (what, rest[:100])
                continue
            assert code == 0, (what, code, err)
            # The form applied last, then the report.
            form, report, rest = rest.split("\n", 2)
            assert form.startswith("( ") and report == "Error! Interrupted !", (what, form, report)
            assert rest.endswith('0>>(print "after")\nafter\nafter\n0>>'), (what, rest[-100:])


def check_script_into_slow_pipe(work):
    # A script's output into a slow pipe: Ctrl-C ends it (status 1, the
    # report on standard error) with every line it printed delivered whole.
    with open(os.path.join(work, "loop.vk"), "w") as f:
        f.write(PRINT_LOOP)
    p = subprocess.Popen([VELK, "-s", "loop.vk"], cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    reader = SlowReader(p.stdout, gap=0.01, piece=1024)
    reader.start()
    time.sleep(1.5)
    p.send_signal(signal.SIGINT)
    code = p.wait(60)
    reader.join(30)
    err = p.stderr.read().decode()
    assert code == 1, (code, err)
    assert "Error! Interrupted !\n" in err, err
    assert console_numbers(reader.data.decode()) == ""


def check_read_error(work):
    # A read that fails (EIO, as /proc/self/mem gives at its start) is said
    # on standard error; it is not the end of a file read whole.
    text = ('(load "/proc/self/mem")\n(setq i (openr "/proc/self/mem"))\n(freads i)\n(freadc i)\n'
            '(fread i)\n(close i)\n')
    p = start(work, text)
    p.stdin.close()
    code, out, err = finish(p)
    lines = out.splitlines()[4:]
    assert code == 0, (code, err)
    assert lines == ['0>>(load "/proc/self/mem")', "nil", '0>>(setq i (openr "/proc/self/mem"))', "i",
                     "0>>(freads i)", "nil", "0>>(freadc i)", "nil", "0>>(fread i)", "nil", "0>>(close i)", "nil",
                     "0>>"], lines
    assert err == "velk: cannot read from /proc/self/mem: Input/output error\n" * 2, err
    # Standard input that fails to read (a directory) ends the session with
    # the reason and status 1.
    fd = os.open("/", os.O_RDONLY)
    try:
        r = subprocess.run([VELK, "--console"], cwd=work, stdin=fd, capture_output=True, timeout=10)
    finally:
        os.close(fd)
    assert r.returncode == 1, r.returncode
    assert r.stderr == b"velk: cannot read from standard input: Is a directory\n", r.stderr


def main():
    run_checks([check_copy_from_fifo, check_copy_from_fifo_ending, check_interrupted_partial_line,
                check_write_into_slow_fifo, check_interrupt_stalled_fifo,
                check_console_into_slow_reader, check_script_into_slow_pipe, check_read_error])


if __name__ == "__main__":
    main()
