"""The notes a block may carry: every kind, and the forms its value may take.
A note of another kind, or whose value reads as none of its forms, is an
error at its line before anything runs; the checks read the values with the
same forms."""
import re

# How a memory's words are made from a file's bytes (oracle.words reads it).
FORM = r"(?:bytes|\d+-bit (?:little|big)-endian words(?:, chip \d+ of \d+)?|byte lane \d+ of \d+)"
# One check of a memory: [#(PARAMETERS) ]MEM holds FILE as FORM[, then zeros to N].
CHECK = r"(?:#\(.+?\)\s+)?[\w.]+ holds \S+ as " + FORM + r"(?:, then zeros to \d+)?"
# The forms of makes:, each read by oracle.made.
MAKES_VENDOR = r"(\S+) is an? (MIF|COE) of (\S+) as (" + FORM + r")(?:, depth (\d+))?"
MAKES_TEXT = r"(\S+) holds (\S+) as (" + FORM + r"(?:, then zeros to \d+)?)" \
    r"(?: from word (\d+))?(?:, (one|\d+) per line)?"
MAKES_DUMP = r"(\S+) is the dump of (\S+)"
MAKES_COPY = r"(\S+) is (\S+?)(?:, then zeros to (\d+)|'s first (\d+) bytes)?"
NOTES = {
    "skip": [r".+"],
    "file": [r"\S+"],
    "then": [r".+"],
    "check": [CHECK + r"(?:;\s*" + CHECK + r")*"],
    "example": [r"\w+"],
    "simulator": [r"Icarus Verilog|Verilator|GHDL"],
    "makes": [MAKES_VENDOR, MAKES_TEXT, MAKES_DUMP, MAKES_COPY],
    "fails": [r"without (\S+), leaves no (\S+)"],
    "refuses": [r"a firmware\.hex of (\d+) bytes, leaves no (\S+)",
                r"a base of (0x[0-9A-Fa-f]+), leaves no (\S+)"],
    "keeps": [r"a compiler's (\S+)"],
    "instead": [r"of the form before, which made (\S+)"],
    "pads": [r"(\S+) to (\d+) as (\S+)"],
    "prints": [r"\S+=(?:OK|FAILED)(?:, \S+=(?:OK|FAILED))*"],
    "pwsh7": [r".+"],
    "also": [r"as (\d+)-bit (little|big)-endian words(?:; as \d+-bit (?:little|big)-endian words)*"],
    "tail": [r"a firmware\.bin of (\d+) bytes, the last word padded with zeros"],
    "far": [r"(\S+) with a block at (0x[0-9A-Fa-f]+) makes the same (\S+)"],
}


def note(line):
    """(kind, value) of a comment that is a note of a known kind, or None."""
    m = re.match(r"(%s):\s*(.*?)\s*$" % "|".join(NOTES), line)
    return (m.group(1), m.group(2)) if m else None


def note_value(kind, value):
    """The match of a note's value against its first form that reads it, or
    None."""
    return next((m for m in (re.fullmatch(f, value) for f in NOTES[kind]) if m), None)


def misspelt(comment):
    """What is wrong with a comment that reads as a note (a word and a
    colon) but names none, or names one and gives a value it cannot read: a
    typo would otherwise turn a check off, or fail it only when it runs."""
    m = re.match(r"([A-Za-z][\w-]*)\s*:", comment)
    if m and not note(comment):
        return f"'{m.group(1)}:' is no note (the notes: {', '.join(NOTES)})"
    if m and not note_value(*note(comment)):
        kind, value = note(comment)
        return f"'{kind}: {value}' does not read as a {kind}: note (see the notes above)"
    return None
