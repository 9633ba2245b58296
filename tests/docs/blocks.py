"""The blocks of a document, each with the notes just before it: the one
reading of a Markdown document or a man page that every check takes.

  blocks.py FILE LANG [HEADING]
      the blocks of one language of a Markdown document (under headings that
      start with HEADING), NUL after each, for the shell checks
"""
import os
import re
import sys

if __package__ in (None, ""):
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from docs.notes import files_named, misspelt, not_a_note, note  # noqa: E402


class Block:
    def __init__(self, lang, text, line, notes, heading="", lead=None):
        self.lang, self.text, self.line = lang, text, line
        self.notes = notes  # (kind, value) from the comments before it
        self.heading = heading  # the heading it stands under
        # Lines of prose between it and the block before it under the same
        # heading (None: none before it there).
        self.lead = lead


# Blocks that are shown, never run, and why (a skip: note says why for others).
SHOWN = {"text": "output or a form, not a command",
         "tcl": "Vivado's Tcl, and Vivado does not run here"}


def spelt_out(block):
    """A block's text with what names a file spelt out: in a Makefile, each
    recipe's $@ and $< (its target and first prerequisite)."""
    if block.lang != "make":
        return block.text
    out, target, first = [], "", ""
    for line in block.text.split("\n"):
        rule = re.match(r"([^\s:=#]+)\s*:(?!=)\s*(\S*)", line)
        if rule:
            target, first = rule.groups()
        elif line.startswith("\t"):
            line = line.replace("$@", target).replace("$<", first)
        out.append(line)
    return "\n".join(out)


class Pending:
    """The run of comments since the last block or prose, for the next block:
    each there must be a note, else it goes to problems at its line; notes
    that reach prose, or the end, instead of a block go to problems at the
    line of the first of them."""

    def __init__(self, problems):
        self.problems, self.notes, self.first, self.lines = problems, [], None, []
        self.odd = []  # (line, why) of the comments of the run that are no note

    def add(self, line, comment, why=None):
        """Takes a comment at line (1-based); why, if given, says why it cannot
        be a note whatever it reads (split over lines, indented)."""
        if misspelt(comment):
            self.problems.append((line, misspelt(comment)))
            return
        found = note(comment)
        why = why or not_a_note(comment)
        if why:
            self.odd.append((line, why))
            return
        if not self.notes:
            self.first = line
        self.notes.append(found)
        self.lines.append(line)

    def take(self, block):
        """The notes of the run, for block; a comment of the run that is no
        note, and a note on a block that is only shown, go to problems."""
        self.problems.extend(self.odd)
        notes, first, lines = self.notes, self.first, self.lines
        self.notes, self.odd, self.lines = [], [], []
        shown = [k for k, _ in notes if k != "example"]
        if block.lang in SHOWN and shown:
            self.problems.append((first, f"{', '.join(k + ':' for k in shown)} on a {block.lang} "
                                  f"block, which is only shown ({SHOWN[block.lang]}): its notes "
                                  "would check nothing; fence it as the language it runs in"))
        # A name the block builds as it runs (firmware$width.mem) is not in its
        # text; a makes: note of it proves, once run, that the block writes it.
        made = {value.split()[0] for kind, value in notes if kind == "makes"}
        for (kind, value), line in zip(notes, lines):
            for name in files_named(kind, value):
                if name not in made and not re.search(r"(?<![\w./\\-])" + re.escape(name) + r"(?![\w-]|\.\w)",
                                 spelt_out(block)):
                    self.problems.append((line, f"{kind}: names {name}, which the block never "
                                          "writes or reads: its check would check nothing"))
        block.notes = notes
        return block

    def stray(self, why):
        if self.notes:
            kinds = ", ".join(k + ":" for k, _ in self.notes)
            self.problems.append((self.first, f"{kinds} {why}: a note stands just before its "
                                  "block"))
        # Comments that are no note, before prose: the document's own.
        self.notes, self.odd, self.lines = [], [], []


# A fence opens with three or more backticks or tildes, and the block's
# language; it closes with as many of the same or more, and nothing else.
FENCE = re.compile(r"(\s*)(`{3,}|~{3,})\s*([^`\s]*)[^`]*$")


def markdown_blocks(text, problems=None):
    """The blocks of a Markdown document, each with the notes just before it.
    What would leave a note unread goes to problems as (line, why): a comment
    just before a block that is no note, a note that reads as a note but names
    none, notes that stand before prose or before nothing, notes on a block
    that is only shown, and a fence never closed."""
    problems = [] if problems is None else problems
    pending = Pending(problems)
    blocks, lines = [], text.split("\n")
    heading, prose = "", None
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = FENCE.match(line)
        if line.lstrip().startswith("<!--"):
            # A comment, over as many lines as it takes; what follows its end
            # on that line is prose.
            j = i
            while "-->" not in (lines[j].split("<!--", 1)[1] if j == i else lines[j]):
                j += 1
                if j == len(lines):
                    problems.append((i + 1, "a comment opened here is never closed: the rest of "
                                     "the document would be hidden"))
                    break
            if j == len(lines):
                break
            body = "\n".join(lines[i:j + 1]).split("<!--", 1)[1].split("-->", 1)[0]
            after = lines[j].split("-->", 1)[1]
            why = None
            if j > i:
                why = "a comment over several lines stands just before a block: a note is one " \
                    "line, <!-- kind: value -->; a comment meant as prose stands apart from blocks"
            elif line != line.lstrip():
                why = "an indented comment stands just before a block: a note starts its line, " \
                    "<!-- kind: value -->; a comment meant as prose stands apart from blocks"
            pending.add(i + 1, body.strip(" \t"), why)
            if after.strip():
                pending.stray(f"before the prose of line {j + 1}")
            i = j
        elif fence:
            indent, mark, lang = len(fence.group(1)), fence.group(2), fence.group(3)
            start = i + 1
            i += 1
            closing = re.compile(r"\s*" + re.escape(mark[0]) + "{%d,}\\s*$" % len(mark))
            while i < len(lines) and not closing.match(lines[i]):
                i += 1
            if i == len(lines):
                problems.append((start, f"the fence {mark}{lang} opened here is never closed: the "
                                 "rest of the document would be one block"))
                pending = Pending([])  # its notes are that block's, named by its line
                break
            # A fence with a language inside a block opens one: the fence
            # before it was never closed, and every block after is out of step.
            inner = next((start + 1 + k for k, x in enumerate(lines[start:i])
                          if FENCE.match(x) and FENCE.match(x).group(3)), None)
            if inner:
                problems.append((start, f"the fence {mark}{lang} opened here is not closed before "
                                 f"the fence of line {inner}, which opens another block"))
            # A block inside a list item, indented with it.
            body = [x[indent:] if x[:indent].isspace() else x for x in lines[start:i]]
            first = pending.first
            blocks.append(pending.take(Block(lang, "\n".join(body) + "\n", start, [], heading,
                                             prose)))
            if "example" in dict(blocks[-1].notes):
                problems.append((first, "example: is a man page's: in Markdown the fence names "
                                 "the block's language"))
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


# The ways roff starts a comment; a note is written only the first way, at
# the start of its line.
MAN_COMMENTS = ('.\\"', "'\\\"", ".\\#", "'\\#", '\\"', "\\#")


def man_blocks(text, problems=None):
    """The literal blocks of a man page (mdoc or man): a block whose first
    line is a "$ " command is a console session, one in WINDOWS is cmd's,
    any other needs an example: note. The run of comments just before one,
    across .Pp, .PP and .RS, is its notes, as in Markdown."""
    problems = [] if problems is None else problems
    pending = Pending(problems)
    blocks, section, lines = [], "", text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith((".Sh ", ".SH ")):
            section = line[4:].strip()
        comment = line.lstrip()
        if comment.startswith(MAN_COMMENTS):
            mark = next(m for m in MAN_COMMENTS if comment.startswith(m))
            why = None
            if line != comment or mark != '.\\"':
                why = f"a comment written {'indented, ' if line != comment else ''}{mark} " \
                    "stands just before a block: a note is written .\\\" kind: value at the start " \
                    "of its line; a comment meant as prose stands apart from blocks"
            pending.add(i + 1, comment[len(mark):].strip(" \t"), why)
            i += 1
            continue
        body = None
        start = i + 1
        if line.startswith((".Bd -literal", ".EX")):
            end = ".Ed" if line.startswith(".Bd") else ".EE"
            j = i + 1
            while j < len(lines) and not lines[j].startswith(end):
                j += 1
            if j == len(lines):
                problems.append((i + 1, f"the {line.split()[0]} opened here is never closed by "
                                 f"{end}: the rest of the page would be one block"))
                pending = Pending([])  # its notes are that block's, named by its line
                break
            inner = next((i + 2 + k for k, x in enumerate(lines[i + 1:j])
                          if x.startswith((".Bd ", ".EX"))), None)
            if inner:
                problems.append((i + 1, f"the {line.split()[0]} opened here is not closed by {end} "
                                 f"before the {lines[inner - 1].split()[0]} of line {inner}"))
            body = [unroff(x) for x in lines[i + 1:j]]
            start, i = i + 2, j
        elif line.startswith(".Dl "):
            body = [unroff(line[4:])]
        if body is not None:
            lang = dict(pending.notes).get("example")
            if lang is None:  # cmd's examples are shown for Windows, never run
                lang = "bat" if section == "WINDOWS" else \
                    "console" if body[0].startswith("$ ") else "unmarked"
            blocks.append(pending.take(Block(lang, "\n".join(body) + "\n", start, [])))
        elif line.split(" ", 1)[0] in (".Pp", ".PP", ".RS"):
            if '\\"' in line:
                pending.add(i + 1, line.split('\\"', 1)[1].strip(" \t"),
                            "a comment after a request stands just before a block: a note is a "
                            "line of its own, .\\\" kind: value")
        else:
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
