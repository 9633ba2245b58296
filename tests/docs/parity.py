"""A document and its translation (NAME.md and NAME.es.md) hold the same
code: every block of one has an identical block in the other, comments
inside the code and the text of the messages it prints aside, which a
translation may translate."""
import re
from collections import Counter

# Comments, which a translation may translate: whole lines, and for the HDLs
# what follows the comment mark.
LINE_COMMENT = {"sh": "#", "make": "#", "cmake": "#", "powershell": "#", "tcl": "#",
                "bat": "rem ", "verilog": "//", "vhdl": "--"}



def language(doc):
    return "es" if re.search(r"\.es\.(md|1)(\.in)?$", doc) else "en"


# A line that prints a message (a refusal, a warning), whose quoted text a
# translation gives in its own language.
MESSAGE = {"powershell": re.compile(r"\bthrow\b|\bWrite-Warning\b"),
           "sh": re.compile(r">&2|/dev/stderr|\brefuse\(")}


def messages_aside(lang, line):
    """A line with the quoted text of its message left out."""
    if lang in MESSAGE and MESSAGE[lang].search(line):
        return re.sub(r'"[^"]*"|\'[^\']*\'', '""', line)
    return line


def code(block):
    """A block's code without its comments and its messages' text, which a
    translation may change."""
    mark = LINE_COMMENT.get(block.lang)
    lines = []
    for line in block.text.split("\n"):
        if mark and line.strip().lower().startswith(mark.strip()):
            continue
        line = messages_aside(block.lang, line)
        if block.lang in ("verilog", "vhdl") and mark in line:
            line = line[:line.index(mark)]
        if line.strip():
            lines.append(line.rstrip())
    return block.lang, "\n".join(lines)


def same_code(docs):
    """Failures where a document and its translation hold different code."""
    failures = []
    for doc in docs:
        other = re.sub(r"\.es\.md$", ".md", doc)
        if other == doc or other not in docs:
            continue
        for a, b in ((doc, other), (other, doc)):
            theirs = Counter(code(x) for x in docs[b])
            for block in docs[a]:
                key = code(block)
                if theirs[key] > 0:
                    theirs[key] -= 1
                else:
                    failures.append(f"{a}:{block.line} ({block.lang}): no identical block in {b}")
    return failures
