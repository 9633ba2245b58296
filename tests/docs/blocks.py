"""The blocks of a document, each with the notes just before it: the one
reading of a Markdown document, a man page or a page's HTML that every check
takes.

  blocks.py FILE LANG [HEADING]
      the blocks of one language of a Markdown document (under headings that
      start with HEADING), NUL after each, for the shell checks
"""
import os
import re
import sys

if __package__ in (None, ""):
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from docs.notes import misspelt, note  # noqa: E402


class Block:
    def __init__(self, lang, text, line, notes, heading="", lead=None):
        self.lang, self.text, self.line = lang, text, line
        self.notes = notes  # (kind, value) from the comments before it
        self.heading = heading  # the heading it stands under
        # Lines of prose between it and the block before it under the same
        # heading (None: none before it there).
        self.lead = lead


def markdown_blocks(text, problems=None):
    """The blocks of a Markdown document, each with the notes just before it.
    What would leave a note unread goes to problems as (line, why): a comment
    that reads as a note but names none, and notes that stand before prose or
    before nothing."""
    problems = [] if problems is None else problems
    blocks, notes, lines = [], [], text.split("\n")
    first_note = None
    heading, prose = "", None

    def stray(why):
        if notes:
            kinds = ", ".join(k + ":" for k, _ in notes)
            problems.append((first_note, f"{kinds} {why}: a note stands just before its block"))
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r"<!--\s*(.*?)\s*-->\s*$", line)
        fence = re.match(r"(\s*)```(\w*)\s*$", line)
        if m and misspelt(m.group(1)):
            problems.append((i + 1, misspelt(m.group(1))))
        elif m and note(m.group(1)):
            if not notes:
                first_note = i + 1
            notes.append(note(m.group(1)))
        elif fence:
            start = i + 1
            i += 1
            while i < len(lines) and not re.match(r"\s*```\s*$", lines[i]):
                i += 1
            # A block inside a list item, indented with it.
            indent = len(fence.group(1))
            body = [x[indent:] if x[:indent].isspace() else x for x in lines[start:i]]
            blocks.append(Block(fence.group(2), "\n".join(body) + "\n", start, notes, heading,
                                prose))
            notes, prose = [], 0
        elif line.strip():
            if line.startswith("#"):
                heading, prose = line.lstrip("#").strip(), None
            elif prose is not None:
                prose += 1
            stray(f"before the prose of line {i + 1}")
            notes = []
        i += 1
    stray("at the end, before no block")
    return blocks


def unroff(s):
    for a, b in (("\\(dq", '"'), ("\\(aq", "'"), ("\\(mu", "x"), ("\\-", "-"), ("\\&", ""),
                 ("\\e", "\\")):
        s = s.replace(a, b)
    return s


def man_blocks(text, problems=None):
    """The literal blocks of a man page (mdoc or man): a block whose first
    line is a "$ " command is a console session, one in WINDOWS is cmd's,
    any other needs an example: note."""
    problems = [] if problems is None else problems
    blocks, notes, section, lines = [], [], "", text.split("\n")
    first_note = None

    def stray(why):
        if notes:
            kinds = ", ".join(k + ":" for k, _ in notes)
            problems.append((first_note, f"{kinds} {why}: a note stands just before its block"))
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith('.\\"') and misspelt(line[3:].strip()):
            problems.append((i + 1, misspelt(line[3:].strip())))
        if line.startswith((".Sh ", ".SH ")):
            section = line[4:].strip()
        if line.startswith('.\\"') and note(line[3:].strip()):
            if not notes:
                first_note = i + 1
            notes.append(note(line[3:].strip()))
            i += 1
            continue
        body = None
        start = i + 1
        if line.startswith((".Bd -literal", ".EX")):
            j = i + 1
            while not lines[j].startswith((".Ed", ".EE")):
                j += 1
            body = [unroff(x) for x in lines[i + 1:j]]
            start, i = i + 2, j
        elif line.startswith(".Dl "):
            body = [unroff(line[4:])]
        if body is not None:
            lang = dict(notes).get("example")
            if lang is None:  # cmd's examples are shown for Windows, never run
                lang = "bat" if section == "WINDOWS" else \
                    "console" if body[0].startswith("$ ") else "unmarked"
            blocks.append(Block(lang, "\n".join(body) + "\n", start, notes))
            notes = []
        elif not line.startswith('.\\"') and not line.startswith((".Pp", ".PP", ".RS")):
            stray(f"before the text of line {i + 1}")
            notes = []
        i += 1
    stray("at the end, before no block")
    return blocks


def document_blocks(path, problems=None):
    """The blocks of a document by its kind: a man page, else Markdown."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return man_blocks(text, problems) if path.endswith((".1", ".1.in")) else \
        markdown_blocks(text, problems)


def print_blocks(args):
    if len(args) not in (2, 3):
        sys.exit("usage: blocks.py FILE LANG [HEADING]")
    with open(args[0], encoding="utf-8") as f:
        blocks = markdown_blocks(f.read())
    for b in blocks:
        if b.lang == args[1] and b.heading.startswith(args[2] if len(args) == 3 else ""):
            sys.stdout.write(b.text + "\0")


if __name__ == "__main__":
    print_blocks(sys.argv[1:])
