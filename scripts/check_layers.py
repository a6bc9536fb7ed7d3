#!/usr/bin/env python3
"""Checks that every #include of the project's own headers goes down the
layers: between the areas of one library (a header of a higher area is never
included by a lower one) and between the top-level areas. Tests, benchmarks,
fuzz targets and tools of an area may include anything below the top.

  usage: check_layers.py [SOURCE_DIR]      exit 1 and a line per upward include;
                                           silent with exit 0 when none goes up

The layers are listed here, lowest first; an area not listed inside its
library is an error too, so a new folder has to take its place."""
import os
import re
import sys

# Top-level areas (folder prefixes), lowest first. An area may include itself
# and those before it. The cables sit below the simulator, which bridges to
# them; the simulator's stream module above the link modules it serves.
TOP = ["platform", "idl", "firmware", "testsupport", "io/cable", "sim", "link", "io/simulator", "debugger", "tools",
       "fuzz", "tests"]

# Inside a library: its areas, lowest first.
INNER = {
    "sim": ["model", "hardware", "cpu", "link", "machine", "keys", "testing"],
    "link": ["common", "text", "files", "vars", "protocol", "hostvar", "convert", "object", "k5xfer", "k3"],
    "debugger": ["core", "ui", "bench", "tools", "tests"],
}

# Folders that only hold tests, benchmarks or generated files: they sit on
# top of their own area.
TOP_OF_AREA = {"tests", "bench", "testing", "tools"}

# Folders named like one of those that are areas of their own code and so
# are checked like any other: the debugger's Tools commands and dialogs.
NOT_TOP_OF_AREA = {"debugger/core/tools", "debugger/ui/tools"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE = (".h", ".cpp", ".cc", ".hpp", ".inc")


def top_of(path):
    """The top-level area a path lies in: its longest prefix in TOP, or None."""
    best = None
    for t in TOP:
        if path == t or path.startswith(t + "/"):
            if best is None or len(t) > len(best):
                best = t
    return best


def area_of(path):
    """(top, inner, is_top_of_area) of a repository path like sim/cpu/cz80.h."""
    parts = path.split("/")
    top = top_of(path)
    inner = None
    if top in INNER and len(parts) > 2:
        inner = parts[1]
    on_top = any(p in TOP_OF_AREA and "/".join(parts[:i + 2]) not in NOT_TOP_OF_AREA
                 for i, p in enumerate(parts[1:-1]))
    return top, inner, on_top


def rank(seq, name):
    return seq.index(name) if name in seq else None


def check(root):
    problems = []
    for top in sorted({t.split("/")[0] for t in TOP}):
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for dirpath, _, files in os.walk(base):
            if "/build" in dirpath or "/corpus" in dirpath:
                continue
            for f in files:
                if not f.endswith(SOURCE):
                    continue
                full = os.path.join(dirpath, f)
                rel = os.path.relpath(full, root)
                src_top, src_inner, src_on_top = area_of(rel)
                if src_inner is not None and src_inner not in INNER[src_top] and not src_on_top:
                    problems.append(f"{rel}: area {src_top}/{src_inner} has no place in the layers")
                    continue
                with open(full, encoding="utf-8", errors="replace") as fh:
                    for n, line in enumerate(fh, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        inc = m.group(1)
                        inc_top = top_of(inc)
                        if inc_top is None or src_top is None:
                            continue  # a generated or local header
                        if src_on_top and inc_top == src_top:
                            continue
                        if rank(TOP, inc_top) > rank(TOP, src_top) and not src_on_top:
                            problems.append(f"{rel}:{n}: {src_top} includes {inc} of {inc_top}, a higher area")
                            continue
                        if inc_top != src_top or src_top not in INNER or src_on_top:
                            continue
                        inc_inner = inc.split("/")[1] if inc.count("/") >= 2 else None
                        if src_inner is None or inc_inner is None:
                            continue
                        r_src, r_inc = rank(INNER[src_top], src_inner), rank(INNER[src_top], inc_inner)
                        if r_inc is None or r_src is None:
                            continue
                        if r_inc > r_src:
                            problems.append(f"{rel}:{n}: {src_top}/{src_inner} includes {inc}, a higher area")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} include(s) go up a layer")
        return 1
    return 0  # silent when every include goes down the layers


if __name__ == "__main__":
    sys.exit(main())
