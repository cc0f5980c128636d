#!/usr/bin/env python3
"""velk behind pipes and as a script: exit codes, what goes to standard
output and what to standard error, interrupts, and output that arrives
soon after it is printed.

Usage: pipes_and_scripts.py VELK
"""
import os
import resource
import signal
import subprocess
import sys
import tempfile
import time

VELK = sys.argv[1]
BANNER = 4

# name, files in the working directory, arguments, standard input,
# expected standard output, texts standard error must hold, exit status.
CASES = [
    ("script with a shebang line",
     {"job.vk": "#!/usr/bin/env -S velk --script\n(print \"hi\")\n(setq x 2)\n(print (plus x 1))\n"},
     ["--script", "job.vk"], "", "hi\n3\n", [], 0),
    ("script error on line 4",
     {"job.vk": "(print 1)\n; a comment\n\n(car 1 2)\n(print 2)\n"},
     ["-s", "job.vk"], "", "1\n", ["Error! Argment number is wrong !", "job.vk:4:"], 1),
    ("script ended by bye",
     {"job.vk": "(print 1)\n(bye)\n(print 2)\n"}, ["-s", "job.vk"], "", "1\n", [], 0),
    ("script reads standard input without prompt or echo",
     {"job.vk": "(print (plus (read) 1))\n(print (sread))\n"}, ["-s", "job.vk"], "41\nsome line\n",
     "42\nsome line\n", [], 0),
    ("script that is missing", {}, ["-s", "none.vk"], "", "", ["velk: cannot open none.vk: No such file"], 1),
    ("script that is a directory", {}, ["-s", "."], "", "", ["velk: cannot open .: Is a directory"], 1),
    ("script running out of stack",
     {"job.vk": "(de 'down '(lambda (n) (down (add1 n))))\n(down 0)\n"}, ["-s", "job.vk"], "", "",
     ["Stack over flow", "job.vk:2:"], 1),
    ("script does not load auto.vk",
     {"job.vk": "(print 1)\n", "auto.vk": "(print 99)\n"}, ["-s", "job.vk"], "", "1\n", [], 0),
    ("script past the catch limit",
     {"job.vk": "(print 1)\n(de 'f '(lambda (n) (cond ((eq n 0) 0) (t (catch k (f (sub1 n)))))))\n(f 150)\n"
                "(print 2)\n"},
     ["-s", "job.vk"], "", "1\n", [("Global jump buffer over flow !!\n", 50), "job.vk:3: load stopped"], 1),
    ("script out of cells",
     {"job.vk": "(print 1)\n(prog (l) a (setq l (cons 1 l)) (go a))\n(print 2)\n"},
     ["--heap-blocks", "1", "-s", "job.vk"], "", "1\n", ["Cannot get memory !!\n", "job.vk:2: load stopped"], 1),
    ("eval prints the value", {}, ["-e", "(plus 1 2)"], "", "3\n", [], 0),
    ("eval after an error", {}, ["--eval", "(car 1 2)"], "", "", ["Error! Argment number is wrong !"], 1),
    ("backtrace of a script",
     {"job.vk": "; g fails when f calls it\n(setq x 'global)\n\n(de 'g '(lambda (a b)\n  (car a b)))\n"
                "(de 'f '(lambda (n)\n  (g (list n 1) \"text\")))\n(print 'start)\n(f 5)\n(print 'never)\n"},
     ["-s", "job.vk"], "", "start\n",
     ["( car a b ) \nError! Argment number is wrong !\nbacktrace, innermost first:\n"
      "  in (g (5 1) \"text\"), defined at job.vk:4\n  in (f 5), defined at job.vk:6\n"
      "job.vk:9: load stopped"], 1),
    ("backtrace of a recursion, each frame its own values",
     {"job.vk": "(de 'down '(lambda (n) (cond ((eq n 0) (car 1 2)) (t (down (sub1 n))))))\n"
                "(de 'two '(lambda (n m) (down n)))\n(df 'quietly '(lambda (l) (two 2 (car l))))\n(quietly x)\n"},
     ["-s", "job.vk"], "", "",
     ["  in (down 0), defined at job.vk:1\n  in (down 1), defined at job.vk:1\n  in (down 2), defined at job.vk:1\n"
      "  in (two 2 x), defined at job.vk:2\n  in (quietly (x)), defined at job.vk:3\njob.vk:4: load stopped"], 1),
    ("backtrace through methods",
     {"job.vk": "(class 'point '(nil nil ((x . 0)) nil ((bad (lambda (k) (none))) (none (lambda () (car 1 2))))))\n"
                "(instance 'point 'p)\n(de 'none '(lambda () (p 'none)))\n(p 'bad 7)\n"},
     ["-s", "job.vk"], "", "",
     ["  in (none), a method of point\n  in (none), defined at job.vk:3\n  in (bad 7), a method of point\n"], 1),
    ("backtrace leaves out a method whose argument fails",
     {"job.vk": "(class 'point '(nil nil ((x . 0)) nil ((id (lambda (k) k)))))\n(instance 'point 'p)\n"
                "(de 'f '(lambda (a) (p 'id (car a 2))))\n(f 1)\n"},
     ["-s", "job.vk"], "", "", ["backtrace, innermost first:\n  in (f 1), defined at job.vk:3\njob.vk:4:"], 1),
    ("backtrace of a deep recursion is cut",
     {"job.vk": "(de 'down '(lambda (n) (cond ((eq n 0) (car 1 2)) (t (down (sub1 n))))))\n(down 30)\n"},
     ["-s", "job.vk"], "", "", [("  in (down ", 20), "  in (down 19), defined at job.vk:1\n  ... and 11 more\n"], 1),
    ("backtrace leaves out calls not running",
     {"job.vk": "(de 'f '(lambda (x) x))\n(de 'g '(lambda (x) (car (f x) 2)))\n(g 1)\n(f 1 2)\n"},
     ["-s", "job.vk"], "", "", ["backtrace, innermost first:\n  in (g 1), defined at job.vk:2\njob.vk:3:"], 1),
    ("backtrace of a circular argument",
     {"job.vk": "(setq l (list 1 2))\n(rplacd (cdr l) l)\n(de 'f '(lambda (x) (car x 2)))\n(f l)\n"},
     ["-s", "job.vk"], "", "", ["  in (f (1 2 1 2 1 ...)), defined at job.vk:3\n"], 1),
    ("backtrace after an eval", {}, ["-e", "(de 'f '(lambda (x) (car x 2)))", "-e", "(f 'a)"], "", "f\n",
     ["Error! Argment number is wrong !\nbacktrace, innermost first:\n  in (f a)\n"], 1),
    ("no backtrace at the console unless asked",
     {"lib.vk": "(de 'f '(lambda (x) (car x 2)))\n"}, ["--console", "lib.vk"], "(f 1)\n",
     "f\n0>>(f 1)\n( car x 2 ) \nError! Argment number is wrong !\n0>>", [], 0),
    ("backtrace at the console when asked",
     {"lib.vk": "(de 'f '(lambda (x) (car x 2)))\n"}, ["--console", "--backtrace", "lib.vk"], "(f 1)\n",
     "f\n0>>(f 1)\n( car x 2 ) \nError! Argment number is wrong !\n0>>",
     ["backtrace, innermost first:\n  in (f 1), defined at lib.vk:1\n"], 0),
    ("evals in order", {}, ["-e", "(setq a 1)", "-e", "a"], "", "a\n1\n", [], 0),
    ("eval stops at the first error", {}, ["-e", "(print 1)", "-e", "(car 1 2)", "-e", "(print 3)"], "",
     "1\n1\n", ["Error! Argment number is wrong !"], 1),
    ("eval of an unclosed list", {}, ["-e", "(print 1)", "-e", "(plus 1 2"], "", "1\n1\n",
     ["velk: -e (plus 1 2: a list is not closed"], 1),
    ("eval with text after the datum", {}, ["-e", "(plus 1 2) (print 4)"], "", "",
     ["velk: -e (plus 1 2) (print 4): text after the datum"], 1),
    ("eval of a stray parenthesis", {}, ["-e", ")"], "", "", ["text after the datum"], 1),
    ("eval ended by bye", {}, ["-e", "(bye)", "-e", "(print 2)"], "", "", [], 0),
    ("evals before a script, in order",
     {"job.vk": "(print (list 'script x))\n"}, ["-e", "(setq x 5)", "-s", "job.vk", "-e", "z"], "",
     "x\n( script 5 ) \n", [], 0),
    ("script from standard input", {}, ["-s", "-"], "(print 7)\n(print (plus 1 2))\n", "7\n3\n", [], 0),
    ("script arguments",
     {"args.vk": "(print argv)\n(print (length argv))\n"}, ["-s", "args.vk", "x", "-e", "y z"], "",
     "( x -e y z ) \n3\n", [], 0),
    ("script without arguments", {"args.vk": "(print argv)\n"}, ["-s", "args.vk"], "", "nil\n", [], 0),
    # The newest symbol comes right after oblist itself.
    ("argv is made in script mode", {"job.vk": "(print (car (cdr oblist)))\n"}, ["-s", "job.vk"], "", "argv\n",
     [], 0),
    ("argv is made in script mode only", {}, ["-e", "(car (cdr oblist))"], "", "ms_left\n", [], 0),
    ("filter that counts the lines of its input",
     {"count.vk": "(setq n 0)\n(prog (l) again (setq l (sread)) (if (null l) (return n))"
                  " (setq n (add1 n)) (go again))\n(print (list 'lines n))\n(print (list (read) (sread)))\n"},
     ["-s", "count.vk"], "one\ntwo\n\nfour\n", "( lines 4 ) \n( nil nil ) \n", [], 0),
    ("read at the end of input closes the datum",
     {"job.vk": "(print (read))\n(print (read))\n"}, ["-s", "job.vk"], "(a (b", "( a ( b ) ) \nnil\n", [], 0),
    ("no-auto skips the start-up file",
     {"auto.vk": "(print 99)\n"}, ["--console", "--no-auto"], "(plus 1 1)\n", "0>>(plus 1 1)\n2\n0>>", [], 0),
    ("error in a loaded file names its line",
     {"lib.vk": "(print 1)\n(print 2)\n(car 1 2)\n"}, ["--console", "lib.vk"], "",
     "1\n1\n2\n2\n( car 1 2 ) \nError! Argment number is wrong !\n0>>", ["lib.vk:3:"], 0),
    ("missing parenthesis",
     {"lib.vk": "(print 1)\n(print 2)\n(de 'f '(lambda (x)\n  (plus x 1))\n(print 3)\n"}, ["--console", "lib.vk"], "",
     "1\n1\n2\n2\n3\n( de ( quote f ) ( quote ( lambda ( x ) ( plus x 1 ) ) ) ( print 3 ) ) \n"
     "Error! Argment number is wrong !\n0>>",
     ["lib.vk:3: warning: the datum that starts on this line is still open", "lib.vk:3: load stopped"], 0),
    ("indented comment ends a load",
     {"lib.vk": "(print 1)\n   ; indented\n(print 2)\n"}, ["--console", "lib.vk"], "",
     "1\n1\n0>>", ["lib.vk:2: warning: load ends at this line"], 0),
    ("load at the prompt",
     {"lib.vk": "(print 1)\n(car 1 2)\n"}, ["--console"], "(load \"lib.vk\")\n",
     "0>>(load \"lib.vk\")\n1\n1\n( car 1 2 ) \nError! Argment number is wrong !\n0>>", ["lib.vk:2:"], 0),
]


def run_case(name, files, args, stdin, out, err_parts, status, limit=None):
    """An entry of err_parts is a text standard error holds, or (text, n):
    a text it holds exactly n times. limit caps the address space."""
    with tempfile.TemporaryDirectory() as work:
        for f, text in files.items():
            with open(os.path.join(work, f), "w") as h:
                h.write(text)
        cap = (lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))) if limit else None
        p = subprocess.run([VELK] + args, cwd=work, input=stdin.encode(), capture_output=True, timeout=60,
                           preexec_fn=cap)
        got = p.stdout.decode(errors="replace")
        if "--console" in args:
            got = "".join(got.splitlines(True)[BANNER:])
        err = p.stderr.decode(errors="replace")
        problems = []
        if got != out:
            problems.append(f"standard output {got!r}, expected {out!r}")
        for part in err_parts:
            text, count = part if isinstance(part, tuple) else (part, None)
            if text not in err or (count is not None and err.count(text) != count):
                problems.append(f"standard error lacks {count or ''} {text!r}: {err!r}")
        if not err_parts and err:
            problems.append(f"unexpected standard error {err!r}")
        if p.returncode != status:
            problems.append(f"exit status {p.returncode}, expected {status}")
        return problems


def sanitized():
    # An address-space cap leaves no room for a sanitizer's shadow memory.
    libraries = subprocess.run(["ldd", VELK], capture_output=True, text=True).stdout
    return "libasan" in libraries or "libubsan" in libraries


def check_address_space_limit():
    if sanitized():
        return []
    return run_case("script at the address-space limit",
                    {"job.vk": "(print 1)\n(prog (l) a (setq l (cons (make-array 100000) l)) (go a))\n"},
                    ["-s", "job.vk"], "", "1\n", ["Cannot get memory !!\n", "job.vk:2: load stopped"], 1,
                    limit=400 << 20)


def interrupted_session(before, after):
    """A console session given `before`, then Ctrl-C, then `after`: its
    standard output and the problems with its ending."""
    p = subprocess.Popen([VELK, "--console", "--no-auto"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    p.stdin.write(before)
    p.stdin.flush()
    time.sleep(0.5)
    p.send_signal(signal.SIGINT)
    time.sleep(0.2)
    out, err = p.communicate(after, timeout=20)
    problems = [] if p.returncode == 0 else [f"exit status {p.returncode}, standard error {err[-200:]!r}"]
    return out.decode(), problems


def check_interrupt_through_a_pipe():
    out, problems = interrupted_session(b"(print 'before)\n(loop () (setq spin 1))\n", b"(print 'after)\n")
    if "Error! Interrupted !" not in out or "after\nafter\n" not in out or "before\nbefore\n" not in out:
        problems.append(f"output {out!r}")
    return problems


def check_interrupt_during_a_report():
    # The form of this report is circular, so only Ctrl-C ends its printing;
    # the report then ends with its message and the session goes on.
    out, problems = interrupted_session(
        b"(setq l (list 1 2))\n(setq d (rplacd (cdr l) l))\n(apply 'car (list (list 'quote l) 2))\n",
        b"(print 'after)\n")
    if not out.endswith(" \nError! Argment number is wrong !\n0>>(print 'after)\nafter\nafter\n0>>"):
        problems.append(f"output ends {out[-120:]!r}")
    return problems


# Prints 0, 1 and 2, each after the clock's next second begins.
TICKS = ("(prog (n t0) (setq n 0) (loop () (print n) (if (eq n 2) (return t)) (setq n (add1 n))"
         " (setq t0 (time)) (loop () (if (not (equal t0 (time))) (return t)))))")


# Prints 0 to N-1 at once.
def burst(n):
    return f"(prog (n) (setq n 0) again (print n) (setq n (add1 n)) (if (lessp n {n}) (go again)))"


def check_lines_arrive_as_printed(before):
    # A whole second passes between printing 1 and 2: they arrive apart,
    # also after a burst of lines has made the output go out in blocks.
    program = f"(list {burst(before)} {TICKS})" if before else TICKS
    p = subprocess.Popen([VELK, "-e", program], stdout=subprocess.PIPE)
    arrived = []
    for _ in range(before + 3):
        p.stdout.readline()
        arrived.append(time.time())
    p.communicate(timeout=20)
    gap = arrived[-1] - arrived[-2]
    return [] if gap > 0.5 else [f"lines 1 and 2 arrived {gap:.3f} s apart"]


def check_reports_follow_output():
    # Standard output goes out in blocks: a report on standard error still
    # comes after what was printed before it, and the end loses nothing.
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "job.vk"), "w") as h:
            h.write(burst(3000) + "\n(car 1 2)\n")
        p = subprocess.run([VELK, "-s", "job.vk"], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=60)
    lines = p.stdout.decode(errors="replace").splitlines()
    expected = [str(n) for n in range(3000)]
    if lines[:3000] != expected or not any("Argment number is wrong" in l for l in lines[3000:]):
        return [f"output {lines[:3]!r} ... {lines[2998:]!r}"]
    return []


def main():
    failures = 0
    checks = [(c[0], lambda c=c: run_case(*c)) for c in CASES]
    checks += [("script at the address-space limit", check_address_space_limit),
               ("interrupt through a pipe", check_interrupt_through_a_pipe),
               ("interrupt during a report", check_interrupt_during_a_report),
               ("lines arrive as printed", lambda: check_lines_arrive_as_printed(0)),
               ("lines arrive as printed after a burst", lambda: check_lines_arrive_as_printed(300)),
               ("reports follow output", check_reports_follow_output)]
    for name, check in checks:
        problems = check()
        if problems:
            failures += 1
            print(f"FAILED {name}: " + "; ".join(problems))
        else:
            print(f"ok {name}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
