#!/usr/bin/env python3
"""How velk ends when the world around it fails: signals, a closed output
pipe, memory limits, full disks, odd start-up files.

Usage: endings.py VELK [--no-memory-limits]
The memory checks are left out with --no-memory-limits and under the
collector stress switch, which makes them take hours.
Each check runs velk --console in a scratch directory and looks at its exit
status, what it said and the files it left on disk.
"""
import contextlib
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from checks import run_checks  # noqa: E402

VELK = os.path.abspath(sys.argv[1])
BANNER_LINES = 4


def start(work, args=()):
    return subprocess.Popen([VELK, "--console", *args], cwd=work, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def wait_for_file(path, seconds=10):
    end = time.time() + seconds
    while not os.path.exists(path):
        if time.time() > end:
            raise AssertionError(f"{path} never appeared")
        time.sleep(0.02)


KEPT = "kept bytes"


def start_with_unflushed_file(work, name, then):
    # velk holding KEPT unflushed in a file slot, then reading `then`;
    # returns once the slot is open, with the file's path.
    out = os.path.join(work, f"{name}.txt")
    ready = os.path.join(work, f"{name}-ready")
    p = start(work)
    p.stdin.write(f'(setq o (openw "{out}"))\n(fwrites o "{KEPT}")\n(close (openw "{ready}"))\n{then}'.encode())
    p.stdin.flush()
    wait_for_file(ready)
    return p, out


def check_signals(work):
    # Each signal, both while a form runs and while velk waits for a line:
    # the buffered bytes reach the file, the status is 128 + the signal.
    busy = '(loop () (setq spin 1))\n'
    for sig in (signal.SIGTERM, signal.SIGHUP):
        for name, then in (("busy", busy), ("waiting", "")):
            p, out = start_with_unflushed_file(work, f"{name}{sig}", then)
            time.sleep(0.2)
            p.send_signal(sig)
            try:
                p.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                raise AssertionError(f"signal {sig} ({name}) did not end velk")
            assert p.returncode == 128 + sig, (sig, name, p.returncode)
            assert open(out).read() == KEPT, (sig, name)


def check_closed_pipe(work):
    p, out = start_with_unflushed_file(work, "piped", '(loop () (print "a line nobody reads"))\n')
    p.stdin.close()
    # Output reaches the pipe while the loop runs: close it once it prints.
    for line in p.stdout:
        if b"a line nobody reads" in line:
            break
    p.stdout.close()
    try:
        p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        p.kill()
        raise AssertionError("a closed output pipe did not end velk")
    assert p.returncode == 128 + signal.SIGPIPE, p.returncode
    assert open(out).read() == KEPT


def check_stalled_pipe(work):
    # Output fills a pipe nobody reads: the ending signal, sent again as a
    # person would, still ends velk in order.
    p, out = start_with_unflushed_file(work, "stalled", '(loop () (print "a line nobody reads yet"))\n')
    p.stdin.close()
    time.sleep(0.5)
    end = time.time() + 20
    while p.poll() is None and time.time() < end:
        p.send_signal(signal.SIGTERM)
        time.sleep(0.3)
    if p.poll() is None:
        p.kill()
        raise AssertionError("velk writing to a full pipe did not end on SIGTERM")
    p.stdout.close()
    p.stderr.close()
    assert p.returncode == 128 + signal.SIGTERM, p.returncode
    assert open(out).read() == KEPT


def check_startup_file_kinds(work):
    # A FIFO would block the start and a directory reads as nothing: both are
    # skipped, as a missing file is.
    for kind in ("fifo", "directory"):
        d = os.path.join(work, kind)
        os.mkdir(d)
        if kind == "fifo":
            os.mkfifo(os.path.join(d, "auto.vk"))
        else:
            os.mkdir(os.path.join(d, "auto.vk"))
        r = subprocess.run([VELK, "--console"], cwd=d, input=b"(plus 1 2)\n", capture_output=True, timeout=10)
        lines = r.stdout.decode().splitlines()[BANNER_LINES:]
        assert r.returncode == 0, (kind, r.returncode)
        assert lines == ["0>>(plus 1 2)", "3", "0>>"], (kind, lines)


def check_untrusted_auto_file(work):
    # An auto.vk that someone else could have written is not run: one line
    # on standard error says why and how to load it; --no-auto silences it.
    # A file of another owner needs root to be made.
    cases = [("0644", None, None), ("0666", None, "others than its owner may write to it"),
             ("0620", None, "others than its owner may write to it")]
    if os.geteuid() == 0:
        cases.append(("0644", 4242, "it is owned by another user (uid 4242)"))
    else:
        print("  (not root: the case of another owner is skipped)")
    for mode, owner, why in cases:
        d = os.path.join(work, f"{mode}-{owner}")
        os.mkdir(d)
        path = os.path.join(d, "auto.vk")
        with open(path, "w") as f:
            f.write("(setq ran 'yes)\n")
        os.chmod(path, int(mode, 8))
        if owner is not None:
            os.chown(path, owner, owner)
        for args in ([], ["--no-auto"]):
            r = subprocess.run([VELK, "--console", *args], cwd=d, input=b'ran\n(load "auto.vk")\nran\n',
                               capture_output=True, timeout=10)
            out, err = r.stdout.decode(), r.stderr.decode()
            loaded = why is None and not args
            assert r.returncode == 0, (mode, owner, args, r.returncode)
            assert ("Now reading" in out) == loaded, (mode, owner, args, out)
            assert out.endswith(f'0>>ran\n{"yes" if loaded else "nil"}\n0>>(load "auto.vk")\nran\nt\n0>>ran\nyes\n0>>'), \
                (mode, owner, args, out[-200:])
            expected = "" if why is None or args else \
                f'velk: auto.vk is not loaded: {why}; load it with (load "auto.vk"), or start with --no-auto to silence this\n'
            assert err == expected, (mode, owner, args, err)


def run_session(work, text, args=(), timeout=60):
    r = subprocess.run([VELK, "--console", *args], cwd=work, input=text.encode(), capture_output=True,
                       timeout=timeout)
    return r.returncode, r.stdout.decode(errors="replace").splitlines()[BANNER_LINES:], r.stderr.decode()


@contextlib.contextmanager
def full_places(work):
    """Files that take no bytes (/dev/full) and, where a tmpfs can be
    mounted, a 16 KiB disk: (path, takes_a_few) pairs, the disk's file
    removed after each use."""
    disk = os.path.join(work, "tiny")
    os.mkdir(disk)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", disk],
                             capture_output=True).returncode == 0
    if not mounted:
        print("  (no tmpfs could be mounted: the full-disk case is skipped)")
    try:
        yield [("/dev/full", False)] + ([(os.path.join(disk, "data.txt"), True)] if mounted else [])
    finally:
        if mounted:
            subprocess.run(["umount", disk])


def used(place):
    if place != "/dev/full" and os.path.exists(place):
        os.remove(place)


def check_write_errors(work):
    # A small write fails only when close flushes it; a large one at once.
    # Either way: one warning naming the file, and close answers nil.
    big = "x" * 100
    writes_of = {"small": '(fwrites o "hello")',
                 "large": f'(loop () (cond ((lessp n 1) (return nil))) (fwrites o "{big}")'
                          ' (setq n (difference n 1)))'}
    with full_places(work) as places:
        for place, takes_a_few in places:
            # 70,000 bytes overflow the 16 KiB disk; five do not.
            for label in ("large",) if takes_a_few else ("small", "large"):
                code, lines, err = run_session(work, f'(setq o (openw "{place}"))\n(setq n 700)\n'
                                               f'{writes_of[label]}\n(close o)\n')
                used(place)
                assert code == 0, (place, label, code)
                assert lines[-3:-1] == ["0>>(close o)", "nil"], (place, label, lines[-4:])
                assert err.count(f"velk: cannot write to {place}: No space left on device") == 1, (place, label, err)
                assert err.count("velk:") == 1, err


def check_output_errors(work):
    # Standard output on a full disk: said once on standard error, status 1,
    # whether the bytes fail at the end (a few) or while the program prints
    # (8,000 lines, which the output helper writes).
    script = os.path.join(work, "count.vk")
    with open(script, "w") as f:
        f.write("(setq n 0)\n(loop () (cond ((greaterp n 8000) (return nil))) (print n) (setq n (add1 n)))\n")
    few = [["-e", '(print "hello")'], ["--help"], ["--doc", "car"]]
    many = [["-s", script], ["--console", script]]
    with full_places(work) as places:
        for place, takes_a_few in places:
            for args in many if takes_a_few else few + many:
                with open(place, "w") as out:
                    r = subprocess.run([VELK, *args], cwd=work, stdin=subprocess.DEVNULL, stdout=out,
                                       stderr=subprocess.PIPE, timeout=60)
                used(place)
                err = r.stderr.decode()
                assert r.returncode == 1, (place, args, r.returncode, err)
                assert err == "velk: cannot write to standard output: No space left on device\n", (place, args, err)


MEMORY_LOOPS = [
    ("conses", "(loop () (setq l (cons 1 l)))"),
    ("nested conses", "(loop () (setq l (cons l (cons l nil))))"),
    ("arrays", "(loop () (setq l (cons (make-array 100000) l)))"),
]


def make_cgroup(work):
    """A memory cgroup of 80 MB (v2 or v1), or None where none can be made."""
    name = f"velk-test-{os.getpid()}-{os.path.basename(work)}"
    for base, limit_file in (("/sys/fs/cgroup", "memory.max"), ("/sys/fs/cgroup/memory", "memory.limit_in_bytes")):
        group = os.path.join(base, name)
        # Only a cgroup file system makes the controller's files itself.
        if not os.path.exists(os.path.join(base, "cgroup.procs")):
            continue
        try:
            os.mkdir(group)
        except OSError:
            continue
        try:
            with open(os.path.join(group, limit_file), "w") as f:
                f.write(str(80 << 20))
            return group
        except OSError:
            os.rmdir(group)
    return None


def memory_limiters(work, group):
    limiters = [("address space", ["prlimit", "--as=150000000"]), ("data", ["prlimit", "--data=150000000"])]
    if group:
        limiters.append(("cgroup", ["sh", "-c", f'echo $$ > {group}/cgroup.procs && exec "$0" "$@"']))
    else:
        print("  (no memory cgroup could be made: the cgroup case is skipped)")
    return limiters


def check_long_lines(work):
    # A file whose one line is a string of 10 or 30 MB: the line's buffers
    # are counted with the blocks, so the kernel never kills velk for them.
    group = make_cgroup(work)
    try:
        for limiter, prefix in memory_limiters(work, group):
            for megabytes in (10, 30):
                with open(os.path.join(work, "line.vk"), "w") as f:
                    f.write('(setq s "' + "a" * (megabytes << 20) + '")\n')
                text = '(setq o (openw "mem.txt"))\n(fwrites o "kept")\n(load "line.vk")\n'
                r = subprocess.run([*prefix, VELK, "--console", "--heap-blocks", "1000000"], cwd=work,
                                   input=text.encode(), capture_output=True, timeout=120)
                out = r.stdout.decode(errors="replace")
                assert r.returncode == 0, (limiter, megabytes, r.returncode, r.stderr.decode()[-300:])
                # 10 MB may fit; 30 MB never does.
                ends = ['0>>(load "line.vk")\nCannot get memory !!\n']
                if megabytes == 10:
                    ends.append('0>>(load "line.vk")\ns\nt\n0>>')
                assert any(out.endswith(e) for e in ends), (limiter, megabytes, out[-200:])
                assert open(os.path.join(work, "mem.txt")).read() == "kept", (limiter, megabytes)
    finally:
        if group:
            os.rmdir(group)


def check_startup_reservation(work):
    # A heap limit far beyond the address space reserves nothing at start-up:
    # velk runs, or says it has no memory, in order.
    r = subprocess.run(["prlimit", "--as=15000000", VELK, "--console", "--heap-blocks", "1048576"], cwd=work,
                       input=b"(plus 1 2)\n", capture_output=True, timeout=60)
    lines = r.stdout.decode(errors="replace").splitlines()[BANNER_LINES:]
    assert r.returncode == 0 and r.stderr == b"", (r.returncode, r.stderr.decode()[-300:])
    assert lines in (["0>>(plus 1 2)", "3", "0>>"], ["Cannot get memory !!"]), lines


def check_memory_limits(work):
    # Whatever runs out first, the program says so and stops in order: exit
    # 0, the file written before on disk.
    group = make_cgroup(work)
    try:
        for limiter, prefix in memory_limiters(work, group):
            for label, loop in MEMORY_LOOPS:
                text = f'(setq o (openw "mem.txt"))\n(fwrites o "kept")\n(setq l nil)\n{loop}\n'
                r = subprocess.run([*prefix, VELK, "--console", "--heap-blocks", "1000000"], cwd=work,
                                   input=text.encode(), capture_output=True, timeout=120)
                out = r.stdout.decode(errors="replace")
                assert r.returncode == 0, (limiter, label, r.returncode, r.stderr.decode()[-300:])
                assert out.endswith(f"0>>{loop}\nCannot get memory !!\n"), (limiter, label, out[-200:])
                assert open(os.path.join(work, "mem.txt")).read() == "kept", (limiter, label)
    finally:
        if group:
            os.rmdir(group)


def main():
    checks = [check_signals, check_closed_pipe, check_stalled_pipe, check_startup_file_kinds,
              check_untrusted_auto_file, check_write_errors,
              check_output_errors]
    if "--no-memory-limits" not in sys.argv and not os.environ.get("VELK_GC_STRESS"):
        checks += [check_memory_limits, check_long_lines, check_startup_reservation]
    run_checks(checks)

if __name__ == "__main__":
    main()
