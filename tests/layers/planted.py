#!/usr/bin/env python3
"""check-layers on a scratch copy of the sources, once per planted include:
each upward include must fail the check, each permitted one must not; so
must an include that names no file of the tree, one that climbs out of its
folder, and a source in a folder no layer owns.

Usage: planted.py ROOT
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

# (file that gets the include, the include, whether the check must pass)
CASES = [
    ("core/error.cpp", "reader/printer.h", False),
    ("core/storage.h", "session/registry.h", False),
    ("reader/reader.cpp", "eval/eval.h", False),
    ("eval/eval.cpp", "builtins/lists.h", False),
    ("builtins/lists.cpp", "session/toplevel.h", False),
    ("session/registry.cpp", "ui/terminal/terminal.h", False),
    ("graphics/gwin.cpp", "builtins/files.h", False),
    ("platform/platform.cpp", "graphics/gwin.h", False),
    ("builtins/files.cpp", "platform/platform.h", False),
    ("ui/terminal/terminal.cpp", "ui/windowed/frame.h", False),
    ("core/error.cpp", "core/console.h", True),
    ("graphics/gwin.cpp", "session/gui_module.h", True),
    ("ui/windowed/frame.cpp", "graphics/gwin.h", True),
    ("ui/main.cpp", "session/toplevel.h", True),
    ("web/platform/channel.cpp", "session/toplevel.h", False),
    ("web/platform/platform.cpp", "web/console.h", False),
    ("builtins/files.cpp", "web/files.h", False),
    ("web/platform/platform.cpp", "platform/platform.h", True),
    ("web/console.cpp", "ui/text/transcript.h", True),
    ("web/console.cpp", "ui/windowed/frame.h", False),
    ("web/console.cpp", "ui/terminal/terminal.h", False),
    ("ui/windowed/textwindow.cpp", "web/console.h", False),
    ("ui/windowed/textwindow.cpp", "ui/text/columns.h", True),
    ("web/main.cpp", "web/platform/channel.h", True),
    # A quoted include resolves beside the file, then from the root.
    ("core/strings.h", "../eval/eval.h", False),
    ("core/strings.h", "../core/value.h", True),
    ("core/value.h", "kernel/k.h", False),
    ("reader/printer.cpp", "../../outside.h", False),
]
# (file planted in a folder of its own, whether the check must pass)
FOLDER_CASES = [
    ("kernel/planted.h", False),
    ("core/extra/planted.h", False),
    ("ui/lsp/planted.h", True),
    ("tests/unit/planted.h", True),
]
LAYERS = ["core", "reader", "eval", "builtins", "session", "ui", "platform", "graphics", "web"]


def check(scratch):
    script = pathlib.Path(sys.argv[1]).resolve() / "scripts" / "check-layers"
    return subprocess.run([sys.executable, script, scratch], capture_output=True, text=True)


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        scratch = pathlib.Path(tmp)
        for layer in LAYERS:
            shutil.copytree(root / layer, scratch / layer, ignore=shutil.ignore_patterns("*.svg", "*.desktop"))
        clean = check(scratch)
        if clean.returncode != 0:
            print("the unchanged sources fail:\n" + clean.stdout)
            return 1
        for target, include, passes in CASES:
            path = scratch / target
            original = path.read_text()
            path.write_text(f'#include "{include}"\n' + original)
            result = check(scratch)
            path.write_text(original)
            if (result.returncode == 0) != passes:
                verdict = "passes" if result.returncode == 0 else "fails"
                print(f"{target} including {include}: check-layers {verdict}\n{result.stdout}")
                failures += 1
        for target, passes in FOLDER_CASES:
            path = scratch / target
            assert not path.exists(), target
            made = [p for p in reversed(path.parents) if not p.exists()]
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text('#include "core/value.h"\n')
            result = check(scratch)
            path.unlink()
            for folder in reversed(made):
                folder.rmdir()
            if (result.returncode == 0) != passes:
                verdict = "passes" if result.returncode == 0 else "fails"
                print(f"a source at {target}: check-layers {verdict}\n{result.stdout}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
