#!/usr/bin/python3
"""Opens the Windows zip's guide pages as a reader does, in headless
Chromium, and checks what it shows against the guides they come from: no
note to the test in the text, every code block of the Markdown there
verbatim and labelled with its shell or language, a Windows form first,
every link leading to a file of the zip and to an id in it, UTF-8 declared. Leaves a screenshot of each page in SHOTS, for a person to look at.

    guide-pages.py FOLDER SHOTS PAGE.html=GUIDE.md ...

FOLDER is the zip's unpacked folder.
Needs: scripts/setup.sh test (chromium).
"""
import html.parser
import os
import re
import subprocess
import sys
import tempfile

# The guides' blocks as the docs test reads them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from docs.blocks import markdown_blocks  # noqa: E402

# What a page may say a block is for; the Windows shells among them.
WINDOWS = {"PowerShell", "cmd (Command Prompt)", "cmd (símbolo del sistema)"}
LABELS = WINDOWS | {"sh: Linux, macOS, MSYS2, Git Bash", "Verilog", "VHDL", "Tcl (Vivado)",
                    "Text", "Texto", "Makefile", "CMake"}

CHROMIUM = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--hide-scrollbars"]


class Page(html.parser.HTMLParser):
    """The ids, links, text and <pre> blocks of a page as Chromium has it, and
    the label shown just above each block (None where there is none)."""

    def __init__(self, dom):
        super().__init__(convert_charrefs=True)
        self.ids, self.links, self.pres, self.text, self.comments = set(), [], [], [], []
        self.labels = []
        self._pre = None
        self._body = False
        self._label, self._last_label = None, None
        self.feed(dom)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])
        if tag == "pre":
            self._pre = []
            self.labels.append(self._last_label)
        if tag == "p" and attrs.get("class") == "shell":
            self._label = []
        elif tag != "pre":
            self._last_label = None
        if tag == "body":
            self._body = True

    def handle_endtag(self, tag):
        if tag == "p" and self._label is not None:
            self._last_label = "".join(self._label)
            self._label = None
            return
        if tag == "pre" and self._pre is not None:
            self.pres.append("".join(self._pre))
            self._pre = None

    def handle_data(self, data):
        if self._body:
            self.text.append(data)
        if self._pre is not None:
            self._pre.append(data)
        if self._label is not None:
            self._label.append(data)

    def handle_comment(self, data):
        self.comments.append(data)


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: guide-pages.py FOLDER SHOTS PAGE.html=GUIDE.md ...")
    folder, shots = sys.argv[1], sys.argv[2]
    pages = dict(a.split("=", 1) for a in sys.argv[3:])
    os.makedirs(shots, exist_ok=True)
    failed = False

    def check(what, ok, why=""):
        nonlocal failed
        print(("ok   " if ok else "FAIL ") + what + ("" if ok or not why else ": " + why))
        failed |= not ok

    doms = {}
    with tempfile.TemporaryDirectory() as profile:
        for page in pages:
            url = "file://" + os.path.abspath(os.path.join(folder, page))
            dom = subprocess.run(CHROMIUM + [f"--user-data-dir={profile}", "--dump-dom", url],
                                 capture_output=True, text=True, timeout=120).stdout
            doms[page] = Page(dom)
            subprocess.run(CHROMIUM + [f"--user-data-dir={profile}", "--window-size=1100,1400",
                                       f"--screenshot={os.path.join(shots, page + '.png')}", url],
                           capture_output=True, timeout=120)
    for page, guide in pages.items():
        seen = doms[page]
        with open(os.path.join(folder, page), encoding="utf-8") as f:
            source = f.read()
        with open(guide, encoding="utf-8") as f:
            markdown = f.read()
        text = "".join(seen.text)
        print(f"     {page}, as Chromium shows it, starts: "
              + " ".join(text.split())[:160])
        check(f"{page} declares UTF-8", '<meta charset="utf-8">' in source)
        # The notes are HTML comments: left in, they would be comments in the
        # page, or shown as text if escaped.
        check(f"{page} holds no note to the test", "<!--" not in text and not seen.comments,
              str(seen.comments[:3]))
        blocks = [b.text for b in markdown_blocks(markdown)]
        missing = [b.split("\n")[0] for b in blocks if b not in seen.pres]
        check(f"{page} shows all {len(blocks)} code blocks of {os.path.basename(guide)} verbatim",
              not missing, f"missing, by first line: {missing}")
        unlabelled = [p.split("\n")[0] for p, label in zip(seen.pres, seen.labels)
                      if label not in LABELS]
        check(f"{page} labels every code block with its shell or language", not unlabelled,
              f"unlabelled, by first line: {unlabelled}")
        check(f"{page} gives a Windows form first", bool(seen.labels)
              and seen.labels[0] in WINDOWS, f"its first block is for {seen.labels[:1]}")
        broken = []
        for link in seen.links:
            target, _, anchor = link.partition("#")
            target = target or page
            if re.match(r"\w+:", target) or target not in doms and not os.path.exists(
                    os.path.join(folder, target)):
                broken.append(link)
            elif anchor and (target not in doms or anchor not in doms[target].ids):
                broken.append(link)
        check(f"{page}: its {len(seen.links)} links lead to files of the zip and ids in them",
              not broken, str(broken))
        check(f"{page}: a screenshot", os.path.getsize(os.path.join(shots, page + ".png")) > 0)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
