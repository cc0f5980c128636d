#!/usr/bin/env python3
"""velk --doc shows, for every built-in, the entry the reference's index
links it to, and for each predefined symbol its own entry; a name with no
entry gets a plain answer. Usage: doc_entries.py VELK REFERENCE"""
import re
import subprocess
import sys

velk, page = sys.argv[1], sys.argv[2]
with open(page, encoding="utf-8") as f:
    text = f.read()
headings = {}
seen = {}
for line in text.split("\n"):
    m = re.match(r"^#+ (.*)$", line)
    if m:
        s = re.sub(r"[^\w\- ]", "", m.group(1).strip().lower()).replace(" ", "-")
        n = seen.get(s, 0)
        seen[s] = n + 1
        headings[s if n == 0 else f"{s}-{n}"] = line
rows = re.findall(r"^\| \[`(.+?)`\]\(#([^)]*)\) \|", text, re.M)
cases = [(name.replace("\\|", "|"), headings[anchor]) for name, anchor in rows]
cases += [(name, "### " + name) for name in ["nil", "t", "f", "quote", "lambda", "self", "super", "oblist"]]
faults = []
builtins = subprocess.run([velk, "--builtins"], capture_output=True, text=True, check=True).stdout.split()[::2]
if len(rows) < len(builtins):
    faults.append(f"the index has {len(rows)} rows for {len(builtins)} built-ins")
for name, heading in cases:
    run = subprocess.run([velk, "--doc", name], capture_output=True, text=True)
    first = run.stdout.split("\n", 1)[0]
    if run.returncode != 0 or first != heading:
        faults.append(f"--doc {name}: {first or run.stderr.strip()!r}, not {heading!r}")
for name in ["n", "x", "nosuch", "Car", "cad"]:
    run = subprocess.run([velk, "--doc", name], capture_output=True, text=True)
    if run.returncode != 1 or run.stdout or run.stderr != f"velk: the reference has no entry for '{name}'\n":
        faults.append(f"--doc {name}: status {run.returncode}, {run.stdout[:40]!r} {run.stderr!r}")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
