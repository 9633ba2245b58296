#!/usr/bin/env python3
"""Checks the maintainers' maps: every file that git tracks is named, by its
whole name in backticks, in its folder's README.md (the nearest folder above
it that has one), or else in the layout table of doc/building.md, where a
row that starts with a folder (`tests/`) names that folder's files by their
names and its subfolders (`corpus/`) as wholes. `{a,b}` in a name stands for
both. A map that leaves a file out (a row deleted, a file added) sends a
maintainer to guess: it fails, naming the map and the files.

  check-maps.py
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAYOUT = "doc/building.md"


def expand(name):
    """`dump.{hpp,cpp}` is dump.hpp and dump.cpp."""
    m = re.search(r"\{([^{}]*)\}", name)
    if not m:
        return [name]
    return [x for part in m.group(1).split(",")
            for x in expand(name[:m.start()] + part + name[m.end():])]


def names(text):
    """The whole names in backticks: the first word of each, braces expanded."""
    return [x for token in re.findall(r"`([^`\s]+)[^`]*`", text) for x in expand(token)]


def main():
    files = subprocess.run(["git", "ls-files"], cwd=ROOT, capture_output=True, text=True,
                           check=True).stdout.split()
    readmes = sorted((os.path.dirname(f) for f in files if f.endswith("/README.md")),
                     key=len, reverse=True)
    failed = False

    def fail(why):
        nonlocal failed
        failed = True
        print(f"FAIL {why}")

    # Each folder README: its names, each a file or folder below it.
    by_readme = {d: set() for d in readmes}
    for d in readmes:
        readme = f"{d}/README.md"
        with open(os.path.join(ROOT, readme), encoding="utf-8") as f:
            by_readme[d].update(names(f.read()))
    # The layout: paths from the repository's root; in a row that starts
    # with a folder, names in that folder.
    layout, rows = set(), []
    with open(os.path.join(ROOT, LAYOUT), encoding="utf-8") as f:
        text = f.read()
    table = text[text.index("## Layout"):]
    table = table[:table.index("\n## ", 1)]
    start = text.index("## Layout")
    for offset, line in enumerate(table.split("\n")):
        if not line.startswith("| `"):
            continue
        cells = line.split(" | ")
        folders = [n for n in names(cells[0]) if n.endswith("/")]
        rows.append((text[:start].count("\n") + offset + 1, folders, names(line)))
        layout.update(names(line))

    def in_layout(path):
        if path in layout:
            return True
        for _, folders, row in rows:
            for folder in folders:
                rest = path[len(folder):]
                if path.startswith(folder) and (rest in row or any(
                        rest.startswith(n) for n in row if n.endswith("/"))):
                    return True
        return False

    unnamed = {}
    for path in files:
        if path.endswith("README.md") and os.path.dirname(path) in readmes:
            continue
        home = next((d for d in readmes if path.startswith(d + "/")), None)
        if home is not None:
            rest = path[len(home) + 1:]
            if not (rest in by_readme[home] or os.path.basename(rest) in by_readme[home]
                    or any(rest.startswith(n) for n in by_readme[home] if n.endswith("/"))):
                unnamed.setdefault(f"{home}/README.md", []).append(rest)
        elif not in_layout(path):
            unnamed.setdefault(f"{LAYOUT} (Layout)", []).append(path)
    for where, missing in unnamed.items():
        fail(f"{where} does not name: {' '.join(missing)}")

    if not failed:
        print(f"ok   every one of {len(files)} tracked files is named in its folder's README or "
              f"in {LAYOUT}'s layout")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
