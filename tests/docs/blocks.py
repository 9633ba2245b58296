"""The blocks of a document, each with the notes just before it: the one
reading of a Markdown document or a man page that every check takes; and
the blocks of a page's HTML, as a browser shows them.

  blocks.py FILE LANG [HEADING]
      the blocks of one language of a Markdown document (under headings that
      start with HEADING), NUL after each, for the shell checks
"""
import html.parser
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


class Pending:
    """The notes read since the last block, for the next one; notes that
    reach prose, or the end, instead of a block go to problems at the line
    of the first of them."""

    def __init__(self, problems):
        self.problems, self.notes, self.first = problems, [], None

    def add(self, line, comment):
        """Takes a comment at line (1-based) that is a note, or says why it
        cannot be one; returns whether it was a note."""
        if misspelt(comment):
            self.problems.append((line, misspelt(comment)))
            return False
        if not note(comment):
            return False
        if not self.notes:
            self.first = line
        self.notes.append(note(comment))
        return True

    def take(self):
        notes, self.notes = self.notes, []
        return notes

    def stray(self, why):
        if self.notes:
            kinds = ", ".join(k + ":" for k, _ in self.notes)
            self.problems.append((self.first, f"{kinds} {why}: a note stands just before its "
                                  "block"))
        self.notes = []


def markdown_blocks(text, problems=None):
    """The blocks of a Markdown document, each with the notes just before it.
    What would leave a note unread goes to problems as (line, why): a comment
    that reads as a note but names none, and notes that stand before prose or
    before nothing."""
    pending = Pending([] if problems is None else problems)
    blocks, lines = [], text.split("\n")
    heading, prose = "", None
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r"<!--\s*(.*?)\s*-->\s*$", line)
        fence = re.match(r"(\s*)```(\w*)\s*$", line)
        if m:
            # A comment that is no note is the document's own, and stays.
            pending.add(i + 1, m.group(1))
        elif fence:
            start = i + 1
            i += 1
            while i < len(lines) and not re.match(r"\s*```\s*$", lines[i]):
                i += 1
            # A block inside a list item, indented with it.
            indent = len(fence.group(1))
            body = [x[indent:] if x[:indent].isspace() else x for x in lines[start:i]]
            blocks.append(Block(fence.group(2), "\n".join(body) + "\n", start, pending.take(),
                                heading, prose))
            prose = 0
        elif line.strip():
            if line.startswith("#"):
                heading, prose = line.lstrip("#").strip(), None
            elif prose is not None:
                prose += 1
            pending.stray(f"before the prose of line {i + 1}")
        i += 1
    pending.stray("at the end, before no block")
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
    pending = Pending([] if problems is None else problems)
    blocks, section, lines = [], "", text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith((".Sh ", ".SH ")):
            section = line[4:].strip()
        if line.startswith('.\\"'):
            pending.add(i + 1, line[3:].strip())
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
            notes = pending.take()
            lang = dict(notes).get("example")
            if lang is None:  # cmd's examples are shown for Windows, never run
                lang = "bat" if section == "WINDOWS" else \
                    "console" if body[0].startswith("$ ") else "unmarked"
            blocks.append(Block(lang, "\n".join(body) + "\n", start, notes))
        elif not line.startswith((".Pp", ".PP", ".RS")):
            pending.stray(f"before the text of line {i + 1}")
        i += 1
    pending.stray("at the end, before no block")
    return blocks


def document_blocks(path, problems=None):
    """The blocks of a document by its kind: a man page, else Markdown."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return man_blocks(text, problems) if path.endswith((".1", ".1.in")) else \
        markdown_blocks(text, problems)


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
