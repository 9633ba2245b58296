"""Every file the project's documents name as its own (tests/..., src/...,
checks/...) is there: a test, a check or a source file named in a guide or a
README that does not exist sends its reader nowhere.

  paths.py ROOT
      checks doc/*.md, README*.md, checks/README.md, scripts/README.md and
      web/README.md under ROOT; names each one missing, with its line
"""
import glob
import os
import re
import sys

DOCUMENTS = ["doc/*.md", "README*.md", "checks/README.md", "scripts/README.md", "web/README.md"]
# A path of the project's, up to where the name ends (a trailing dot ends a
# sentence).
PATH = re.compile(r"(?<![\w./-])((?:tests|src|checks)/[\w./-]*[\w/])")
# Made by scripts/setup.sh, never tracked.
MADE = {"tests/browser/node_modules"}


def missing(root):
    """(document, line, path) for each path named that is not there. A
    part in capitals (encode_ARCH.cpp, OUTDIR) stands for any name."""
    found = []
    for pattern in DOCUMENTS:
        for doc in sorted(glob.glob(os.path.join(root, pattern))):
            with open(doc, encoding="utf-8") as f:
                for n, line in enumerate(f, 1):
                    for path in PATH.findall(line):
                        path = path.rstrip("/")
                        if path in MADE or re.search(r"(^|[/_.])[A-Z]{3,}([/_.]|$)", path):
                            continue
                        if not os.path.exists(os.path.join(root, path)):
                            found.append((os.path.relpath(doc, root), n, path))
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: paths.py ROOT")
    found = missing(sys.argv[1])
    for doc, n, path in found:
        print(f"FAIL {doc}:{n}: names {path}, which is not there")
    print(f"{len(found)} named files missing" if found else
          "ok   every tests/, src/ and checks/ path the documents name is there")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
