"""Runs a script's checks, each in a fresh scratch folder, and ends with
status 1 when any failed. A check is a function of that folder that raises
AssertionError with what it found."""
import sys
import tempfile


def run_checks(checks):
    failures = 0
    for check in checks:
        with tempfile.TemporaryDirectory() as work:
            try:
                check(work)
                print(f"ok {check.__name__}")
            except AssertionError as e:
                failures += 1
                print(f"FAILED {check.__name__}: {e}")
    sys.exit(1 if failures else 0)
