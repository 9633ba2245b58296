"""The notes a block may carry: every kind, the forms its value may take,
what it asks of the block, and which of its words name files. One table,
NOTES, read by the reading of the documents (blocks.py), by the checks and
by the runners, and printed by `doc_examples.py --notes`.

A note is a comment of one line just before a block, `<!-- kind: value -->`
in Markdown, `.\\" kind: value` in a man page: its kind and separator in
ASCII, its value of one of its kind's forms, and, but for the reasons of
skip: and pwsh7: (prose, in the document's language), all of it ASCII. Any
other comment in the run of comments just before a block is an error at its
line, before anything runs, as is a note that stands before prose or
nothing: a comment meant as prose stands apart from blocks."""
import re
import unicodedata
from typing import NamedTuple

# How a memory's words are made from a file's bytes (oracle.words reads it).
FORM = r"(?:bytes|\d+-bit (?:little|big)-endian words(?:, chip \d+ of \d+)?|byte lane \d+ of \d+)"
# One check of a memory: [#(PARAMETERS) ]MEM holds FILE as FORM[, then zeros to N];
# its groups are PARAMETERS, MEM, FILE and FORM (with its zeros).
CHECK = r"(?:#\((.+?)\)\s+)?([\w.]+) holds (\S+) as (" + FORM + r"(?:, then zeros to \d+)?)"
# The forms of makes:, each read by oracle.made; the first group is always FILE.
MAKES_VENDOR = r"(\S+) is an? (MIF|COE) of (\S+) as (" + FORM + r")(?:, depth (\d+))?"
MAKES_TEXT = r"(\S+) holds (\S+) as (" + FORM + r"(?:, then zeros to \d+)?)" \
    r"(?: from word (\d+))?(?:, (one|\d+) per line)?"
MAKES_DUMP = r"(\S+) is the dump of (\S+)"
MAKES_COPY = r"(\S+) is (\S+?)(?:, then zeros to (\d+)|'s first (\d+) bytes)?"


class Kind(NamedTuple):
    forms: list  # the regular expressions its value may match, whole
    usage: str  # how it is written
    says: str  # what it asks
    files: tuple = ()  # the groups of any form that name a file the block writes or reads
    prose: bool = False  # its value is a reason, in the document's language


NOTES = {
    "skip": Kind([r".+"], "skip: WHY", "the block is not run, and WHY says why", prose=True),
    "file": Kind([r"\S+"], "file: NAME", "the block is only written to NAME, for later blocks"),
    "then": Kind([r".+"], "then: COMMAND",
                 "a shell command that must succeed after the block, in the block's folder"),
    "makes": Kind(
        [MAKES_VENDOR, MAKES_TEXT, MAKES_DUMP, MAKES_COPY],
        "makes: FILE is SOURCE[, then zeros to N | 's first N bytes]\n"
        "makes: FILE is the dump of SOURCE\n"
        "makes: FILE holds SOURCE as FORM[ from word N][, one per line | , N per line]\n"
        "makes: FILE is a MIF of SOURCE as FORM[, depth N]\n"
        "makes: FILE is a COE of SOURCE as FORM",
        "what a block must have made (a powershell block must say), compared with bytes worked "
        "out here: a copy of SOURCE (padded or cut); its dump; $readmemh text of FORM (as for "
        "check:) with no byte-order mark, and if so said one word a line and no marker, or N "
        "words a line (bar the first line and the last, and none more), its words from address "
        "N (a .mem of words also compared, by content, with srec_cat's -VMem writing); "
        "Quartus' Memory Initialization File (WIDTH, DEPTH, HEX radixes, the words and their "
        "addresses, every address once, to DEPTH; also read back by srec_cat) or Vivado's "
        "coefficient file (radix 16, the vector's words, ended by ;), each read by its vendor's "
        "grammar; a name made up as the block runs (lane$k.hex) is checked by what was made"),
    "fails": Kind([r"without (\S+)(?:, leaves no (\S+))?"],
                  "fails: without SOURCE[, leaves no TEMPORARY]",
                  "run again with SOURCE a folder, which no program can read as a file, the "
                  "block must fail, leave no TEMPORARY (the temporary file it writes on its way, "
                  "if it writes one), and change no file of its folder", files=(1, 2)),
    "refuses": Kind([r"a firmware\.hex of (\d+) bytes, leaves no (\S+)",
                     r"a base of (0x[0-9A-Fa-f]+), leaves no (\S+)"],
                    "refuses: a firmware.hex of N bytes, leaves no FILE\n"
                    "refuses: a base of ADDRESS, leaves no FILE",
                    "run again, after the run that made FILE, with firmware.hex the dump of N "
                    "bytes (or with the block's $base = or base= set to ADDRESS), the block must "
                    "fail and leave no FILE, neither a new one nor the one the run before made",
                    files=(2,)),
    "keeps": Kind([r"a compiler's (\S+)"], "keeps: a compiler's FILE",
                  "run again with FILE an Intel HEX, as a compiler leaves it: the block must "
                  "fail and leave FILE as it was", files=(1,)),
    "pads": Kind([r"(\S+) to (\d+) as (\S+)"], "pads: SOURCE to N as OUTPUT",
                 "run again with SOURCE of N bytes, it must make OUTPUT of those bytes; with "
                 "N + 1, it must fail and make neither OUTPUT nor its .hex", files=(1, 3)),
    "instead": Kind([r"of the form before, which made (\S+)"],
                    "instead: of the form before, which made FILE",
                    "the block is another form of the one before it, which a reader runs in its "
                    "stead: FILE is removed first"),
    "prints": Kind([r"\S+=(?:OK|FAILED)(?:, \S+=(?:OK|FAILED))*"],
                   "prints: SOURCE=OK|FAILED[, ...]",
                   "a powershell block that checks downloads: run once with SOURCE's hashes in "
                   "SHA256SUMS, each FAILED one changed by a byte, it must print \"SOURCE: OK\" or "
                   "\"SOURCE: FAILED\" for each, in order, and the session stay open after a "
                   "failure"),
    "also": Kind([r"as (\d+)-bit (little|big)-endian words"
                  r"(?:; as \d+-bit (?:little|big)-endian words)*"],
                 "also: as FORM[; as FORM...]",
                 "run again for each FORM (N-bit little- or big-endian words), the block's $width "
                 "and $little (width= and order=) set to it: its makes: notes, read with that "
                 "form and a name holding the width changed with it (firmware32.mem to "
                 "firmware64.mem), must hold"),
    "tail": Kind([r"a firmware\.bin of (\d+) bytes, the last word padded with zeros"],
                 "tail: a firmware.bin of N bytes, the last word padded with zeros",
                 "run again with firmware.bin and firmware.hex of N bytes, not whole words: its "
                 "makes: notes must hold, the last word padded with zeros"),
    "far": Kind([r"(\S+) with a block at (0x[0-9A-Fa-f]+) makes the same (\S+)"],
                "far: IHEX with a block at ADDRESS makes the same OUTPUT",
                "run again with IHEX given a block far from the others (option bytes at "
                "ADDRESS), the block must make OUTPUT as it did, without that block",
                files=(1, 3)),
    "pwsh7": Kind([r".+"], "pwsh7: WHY",
                  "a powershell block that needs PowerShell 7, and why: it must fail the 5.1 "
                  "check without this note, and stand in its step beside a form for Windows "
                  "PowerShell 5.1 (a powershell block without pwsh7:)", prose=True),
    "simulator": Kind([r"Icarus Verilog|Verilator|GHDL"], "simulator: NAME",
                      "an sh block holding the commands that run a test bench tb.v and a design "
                      "rom.v (or tb.vhd) under NAME: run for every verilog (or vhdl) block"),
    "check": Kind([CHECK + r"(?:;\s*" + CHECK + r")*"],
                  "check: [#(PARAMETERS) ]MEM holds FILE as FORM[, then zeros to DEPTH][; ...]\n"
                  "check: OUT holds FILE as FORM",
                  "after a verilog block: the memory MEM of rom (the first check: mem, as the "
                  "guide's test bench has it), dumped by $writememh, holds FILE's bytes as FORM: "
                  "bytes, N-bit little-endian words, N-bit big-endian words (N-bit ... words, chip K of C: "
                  "words K, K + C, K + 2C...), or byte lane K of L, the last word or lane padded "
                  "with zeros; "
                  "after a vhdl block: what the test bench wrote to OUT"),
    "example": Kind([r"\w+"], "example: LANG",
                    "in a man page, the language of the literal block after it"),
}


def note(line):
    """(kind, value) of a comment that is a note of a known kind, or None."""
    m = re.match(r"(%s):\s*(.*?)\s*$" % "|".join(NOTES), line)
    return (m.group(1), m.group(2)) if m else None


def note_value(kind, value):
    """The match of a note's value against its first form that reads it, or
    None."""
    return next((m for m in (re.fullmatch(f, value) for f in NOTES[kind].forms) if m), None)


def checks(value):
    """The checks of a check: note, each (PARAMETERS or None, MEM, FILE,
    FORM)."""
    return [re.fullmatch(CHECK, c.strip()).groups() for c in value.split(";")]


def files_named(kind, value):
    """The files a note names, that its block writes or reads."""
    m = note_value(kind, value)
    return [m.group(g) for g in NOTES[kind].files if m.group(g)] if m else []


def misspelt(comment):
    """What is wrong with a comment that reads as a note (a word and a
    colon) but names none, or names one and gives a value it cannot read: a
    typo would otherwise turn a check off, or fail it only when it runs."""
    m = re.match(r"([A-Za-z][\w-]*)\s*:", comment)
    if m and not note(comment):
        return f"'{m.group(1)}:' is no note (the notes: {', '.join(NOTES)})"
    if m and not note_value(*note(comment)):
        kind, value = note(comment)
        return f"'{kind}: {value}' does not read as a {kind}: note ({NOTES[kind].usage.replace(chr(10), '; ')})"
    return None


def unseen(ch):
    return f"U+{ord(ch):04X} ({unicodedata.name(ch, 'unnamed')})"


def not_a_note(comment):
    """Why a comment that stands just before a block is not a note, or None:
    a comment there is a note or an error, so that no note can be lost to a
    slip that makes it read as prose."""
    why = misspelt(comment)
    if why:
        return why
    found = note(comment)
    if not found:
        odd = next((c for c in comment if not (" " <= c <= "~")), None)
        head = comment if len(comment) <= 40 else comment[:40] + "..."
        return (f"the comment '{head}' stands just before a block and is no note"
                + (f" (it holds {unseen(odd)})" if odd else "")
                + ": a note reads 'kind: value' in ASCII, of the kinds "
                f"{', '.join(NOTES)}; a comment meant as prose stands apart from blocks")
    kind, value = found
    for c in comment:
        visible = unicodedata.category(c)[0] in "LMNPS"
        if not (" " <= c <= "~") and not (NOTES[kind].prose and visible):
            return f"the {kind}: note holds {unseen(c)}: a note is ASCII" + \
                (", bar the visible letters of its reason" if NOTES[kind].prose else "")
    return None


def usage():
    """The notes' documentation, as doc_examples.py --notes prints it."""
    out = []
    for kind in NOTES.values():
        out += kind.usage.split("\n")
        words, line = kind.says.split(), "   "
        for w in words:
            if len(line) + len(w) > 76:
                out.append(line)
                line = "   "
            line += " " + w
        out.append(line)
    return "\n".join(out)
