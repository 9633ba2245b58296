#!/usr/bin/env python3
"""Runs every example of the documents given, so that none can rot unseen.

  doc_examples.py [--pwsh=PATH] OCTOVUELCO DOCUMENT...

Markdown: each fenced block runs by its language. Man pages (mdoc): each
literal block (.Bd -literal, .Dl) whose first line is a "$ " command runs as
a console session; any other needs a ".\\" example: LANG" comment before it.
A document's blocks run in order in one scratch folder, which holds
firmware.bin (4096 bytes), SHA256SUMS over it, and octovuelco on PATH, as a
reader would have; and what a compiler would have given: firmware.elf (those
bytes as .text at 0, and a .data section in RAM at 0x80000000) and
firmware.ihex (those bytes at 0, and option bytes at 0x00F00000), with
firmware.reference.bin, a copy of firmware.bin for the checks.

  sh          run with sh -eu
  console     each "$ " line run; the lines after it are what it must print
  powershell  pasted, as a Windows reader would: pwsh (PowerShell 7) starts
              in another folder, goes to the reader's folder with
              Set-Location, and runs the block, given on standard input, in
              its own scope; it fails if the block ends the session, or
              leaves an error behind. The reader's folder is the document's
              own for its PowerShell blocks: firmware.bin, SHA256SUMS and what
              the PowerShell blocks before it made, never an sh block's
              output; its name has a space and an accent. Every block is
              first read by powershell_check.ps1: a block not marked pwsh7
              may use only what powershell-5.1.tsv lists as Windows
              PowerShell 5.1's, and none of 7's syntax; exit, relative
              names and $PWD given to .NET are refused in any. Then each
              block (a pwsh7 one standing in for the form the document
              gives 5.1) runs again, in a fresh folder of the same kind,
              reached through a drive of PowerShell's own (fw:), with 5.1's
              defaults for writing files (see PWSH_DRIVER): its notes must
              hold there too. Without --pwsh, named as not run; with CI
              set, that fails.
  verilog     a whole module, rom, saved as rom.v beside the test bench the
              guide gives (the block with a file: tb.v note, of the same
              language), and run through the simulators' commands that the
              guide shows (blocks with a simulator: note), as written; the
              test bench writes rom's mem to loaded.hex. A rom with ports
              (clk, addr, data) is also read through them at each address,
              under Icarus Verilog, as a design reads it. What else a check:
              names (rom with other parameters, its other memories) is
              dumped by a test bench of this script's, run the same way
              under Icarus Verilog.
              Verilator's C++ is compiled unoptimised, through the
              environment its makefile reads (OPT_FAST and the like).
  vhdl        the package, written to NAME.vhd for its package NAME, beside
              the guide's tb.vhd, run through the guide's GHDL commands, as
              written
  make        a Makefile in a folder of its own, holding firmware.bin and the
              files that file: notes wrote: make
  cmake       a CMakeLists.txt in such a folder (project() added if missing):
              configured and built in its build/
  text, bat, tcl: shown, never run (output or a form; cmd's; Vivado's)

Comments just before a block (<!-- ... --> in Markdown, .\\" in a man page),
each of a kind below and with a value of its form (NOTES holds them all; any
other, misspelt or malformed, fails at its line before anything runs):
  skip: WHY             the block is not run, and WHY says why
  file: NAME            the block is only written to NAME, for later blocks
  then: COMMAND         a shell command that must succeed after the block, in
                        the block's folder
  makes: FILE is SOURCE[, then zeros to N | 's first N bytes]
  makes: FILE holds SOURCE as FORM[, one per line | , N per line]
                        what a block must have made (a powershell block must
                        say), compared with bytes worked out here: a copy of
                        SOURCE (padded or cut), the dump of it ("FILE is the
                        dump of SOURCE"), or $readmemh text of FORM (as for
                        check:) with no byte-order mark, and if so said one
                        word a line and no marker, or N words a line (bar
                        the first line and the last, and none more)
  makes: FILE is a MIF of SOURCE as FORM[, depth N]
  makes: FILE is a COE of SOURCE as FORM
                        Quartus' Memory Initialization File (WIDTH, DEPTH,
                        HEX radixes, the words and their addresses, every
                        address once, to DEPTH) or Vivado's coefficient file
                        (radix 16, the vector's words, ended by ;), read here
                        by the vendors' grammars; a MIF is also read back by
                        srec_cat and compared, by content, with srec_cat's own
  makes: FILE holds SOURCE as FORM from word N
                        $readmemh text whose words start at address N; a
                        .mem of words is also compared, by content, with
                        srec_cat's -VMem writing of the same bytes
  keeps: a compiler's FILE
                        run again with FILE an Intel HEX, as a compiler leaves
                        it: the block must fail and leave FILE as it was
  pads: SOURCE to N as OUTPUT
                        run again with SOURCE of N bytes, it must make OUTPUT
                        of those bytes; with N + 1, it must fail and make
                        neither OUTPUT nor its .hex
  instead: of the form before, which made FILE
                        the block is another form of the one before it, which
                        a reader runs in its stead: FILE is removed first
  refuses: a firmware.hex of N bytes, leaves no FILE
                        run again with firmware.hex the dump of N bytes, the
                        block must fail and make no FILE
  fails: without SOURCE, leaves no TEMPORARY
                        run again with SOURCE a folder, which no program can
                        read as a file, the block must fail, leave no
                        TEMPORARY, and change no file of its folder
  prints: SOURCE=OK|FAILED[, ...]
                        a powershell block that checks downloads: run once
                        with SOURCE's hashes in SHA256SUMS, each FAILED one
                        changed by a byte, it must print "SOURCE: OK" or
                        "SOURCE: FAILED" for each, in order, and the session
                        stay open after a failure
  pwsh7: WHY            a powershell block that needs PowerShell 7, and why
  simulator: NAME       an sh block holding the commands that run a test bench
                        tb.v and a design rom.v (or tb.vhd) under NAME: run
                        for every verilog (or vhdl) block
  check: [#(PARAMETERS) ]MEM holds FILE as FORM[, then zeros to DEPTH][; ...]
                        after a verilog block: the memory MEM of rom (the
                        first check: mem, as the guide's test bench has it),
                        dumped by $writememh, holds FILE's bytes as FORM:
                        bytes, N-bit little-endian words, N-bit big-endian
                        words, or byte lane K of L
  check: OUT holds FILE as FORM
                        after a vhdl block: what the test bench wrote to OUT

A document and its translation (NAME.md and NAME.es.md, both given) must
hold the same code: every block of one has an identical block in the other,
comments inside the code aside.

Every command runs in a process group of its own, killed whole on a timeout,
with a file-size limit; a console block whose shell ends before its last
command fails. As root, a command also runs in a PID namespace of its own, and
fails if it leaves a process behind (setsid does not escape it), and each
document's folder is a tmpfs of FOLDER_LIMIT, so that what its blocks write
in all is bounded; elsewhere the summary says these are not enforced. A failure names the document, the line of the block and what
went wrong. At the end, each document's blocks are counted by language, and
those shown but not run are listed with their reasons.
"""
import concurrent.futures
import hashlib
import multiprocessing
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
from collections import Counter

RUN = {"sh", "console", "powershell", "verilog", "vhdl", "make", "cmake"}
# Why a block of these is shown and never run, unless a skip: note says.
SHOWN = {"text": "output or a form, not a command", "bat": "cmd's, and there is no cmd here",
         "tcl": "Vivado's Tcl, and Vivado does not run here"}
TOOLS = {"verilog": ["iverilog", "vvp", "verilator"], "vhdl": ["ghdl"], "make": ["make"],
         "cmake": ["cmake"]}
# What a block's commands may write to any one file, and how long they may run.
FILE_LIMIT = 128 << 20
TIMEOUT = 300
# What a document's blocks may write in all, where the folder can be a tmpfs.
FOLDER_LIMIT = 256 << 20
# As root, each command is the child of a reaper that is PID 1 of a namespace
# of its own: orphans, setsid's included, end up its children. It says what
# is left once the command is done, and the kernel kills it all as it exits.
REAPER = r"""
import os, subprocess, sys
status = subprocess.call(sys.argv[1:])
while True:
    try:
        if os.waitpid(-1, os.WNOHANG)[0] == 0:
            break
    except ChildProcessError:
        break
left = []
for pid in os.listdir("/proc"):
    if pid.isdigit() and int(pid) != os.getpid():
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                left.append(f.read().replace(b"\0", b" ").decode(errors="replace").strip())
        except OSError:
            pass
if left:
    sys.stderr.write("\nleft running: " + "; ".join(left) + "\n")
    sys.exit(121)
sys.exit(status if status >= 0 else 128 - status)
"""
LEFT_RUNNING = 121
# Whether commands run in namespaces: set once, in main().
namespaces = False
# Where powershell_check.ps1 and its list are read from: beside this script,
# or their copy once the shared folders are covered.
checks_folder = os.path.dirname(os.path.abspath(__file__))
# Where what the commands print is kept: the system's temporary folder, or
# once that is covered, the copy's.
output_folder = None
# Comments, which a translation may translate: whole lines, and for the HDLs
# what follows the comment mark.
LINE_COMMENT = {"sh": "#", "make": "#", "cmake": "#", "powershell": "#", "tcl": "#",
                "bat": "rem ", "verilog": "//", "vhdl": "--"}


class Block:
    def __init__(self, lang, text, line, notes, heading=""):
        self.lang, self.text, self.line = lang, text, line
        self.notes = notes  # (kind, value) from the comments before it
        self.heading = heading  # the heading it stands under


# How a memory's words are made from a file's bytes (words() reads it).
FORM = r"(?:bytes|\d+-bit (?:little|big)-endian words|byte lane \d+ of \d+)"
# One check of a memory: [#(PARAMETERS) ]MEM holds FILE as FORM[, then zeros to N].
CHECK = r"(?:#\(.+?\)\s+)?[\w.]+ holds \S+ as " + FORM + r"(?:, then zeros to \d+)?"
# The forms of makes:, each read by made().
MAKES_VENDOR = r"(\S+) is an? (MIF|COE) of (\S+) as (" + FORM + r")(?:, depth (\d+))?"
MAKES_TEXT = r"(\S+) holds (\S+) as (" + FORM + r"(?:, then zeros to \d+)?)" \
    r"(?: from word (\d+))?(?:, (one|\d+) per line)?"
MAKES_DUMP = r"(\S+) is the dump of (\S+)"
MAKES_COPY = r"(\S+) is (\S+?)(?:, then zeros to (\d+)|'s first (\d+) bytes)?"
# Every note a block may carry, and the forms its value may take: a note of
# another kind, or whose value reads as none of them, is an error at its line
# before anything runs. The checks read their values with the same forms.
NOTES = {
    "skip": [r".+"],
    "file": [r"\S+"],
    "then": [r".+"],
    "check": [CHECK + r"(?:;\s*" + CHECK + r")*"],
    "example": [r"\w+"],
    "simulator": [r"Icarus Verilog|Verilator|GHDL"],
    "makes": [MAKES_VENDOR, MAKES_TEXT, MAKES_DUMP, MAKES_COPY],
    "fails": [r"without (\S+), leaves no (\S+)"],
    "refuses": [r"a firmware\.hex of (\d+) bytes, leaves no (\S+)"],
    "keeps": [r"a compiler's (\S+)"],
    "instead": [r"of the form before, which made (\S+)"],
    "pads": [r"(\S+) to (\d+) as (\S+)"],
    "prints": [r"\S+=(?:OK|FAILED)(?:, \S+=(?:OK|FAILED))*"],
    "pwsh7": [r".+"],
}


def note(line):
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


def markdown_blocks(text, problems=None):
    """The blocks of a Markdown document, each with the notes just before it.
    What would leave a note unread goes to problems as (line, why): a comment
    that reads as a note but names none, and notes that stand before prose or
    before nothing."""
    problems = [] if problems is None else problems
    blocks, notes, lines = [], [], text.split("\n")
    first_note = None
    heading = ""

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
            blocks.append(Block(fence.group(2), "\n".join(body) + "\n", start, notes, heading))
            notes = []
        elif line.strip():
            if line.startswith("#"):
                heading = line.lstrip("#").strip()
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
    problems = [] if problems is None else problems
    blocks, notes, section, lines = [], [], "", text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith('.\\"') and misspelt(line[3:].strip()):
            problems.append((i + 1, misspelt(line[3:].strip())))
        if line.startswith((".Sh ", ".SH ")):
            section = line[4:].strip()
        if line.startswith('.\\"') and note(line[3:].strip()):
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
        elif not line.startswith('.\\"'):
            notes = notes if line.startswith((".Pp", ".PP", ".RS")) else []
        i += 1
    return blocks


def limit_child():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_LIMIT, FILE_LIMIT))


def run(cmd, cwd, env, timeout=TIMEOUT, stdin=None):
    """Runs cmd (a list, or a string for sh) in a session of its own (and, as
    root, a PID namespace), under the file-size limit, its output to a file
    under the same limit, its standard input the file stdin or nothing; the
    whole group is killed at the timeout, and whatever it left running at
    the end."""
    if isinstance(cmd, str):
        cmd = ["sh", "-c", cmd]
    if namespaces:
        cmd = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
               sys.executable, "-c", REAPER] + cmd
    with tempfile.TemporaryFile(dir=output_folder) as out, \
            open(stdin or os.devnull, "rb") as given:
        p = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=given, stdout=out,
                             stderr=subprocess.STDOUT, start_new_session=True,
                             preexec_fn=limit_child)
        try:
            code = p.wait(timeout)
        except subprocess.TimeoutExpired:
            code = None
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait()
        size = out.seek(0, os.SEEK_END)
        out.seek(max(0, size - (1 << 20)))
        text = out.read().decode("utf-8", "replace")
    if code is None:
        raise Failure(f"stopped: still running after {timeout} s:\n{text[-3000:]}")
    if code in (-signal.SIGXFSZ, 128 + signal.SIGXFSZ):
        raise Failure(f"stopped: a command wrote past the {FILE_LIMIT >> 20} MiB file-size limit "
                      f"(SIGXFSZ):\n{text[-3000:]}")
    if namespaces and code == LEFT_RUNNING and "\nleft running: " in text:
        raise Failure("it left a process running: "
                      + text.rsplit("\nleft running: ", 1)[1].strip())
    if namespaces and "No space left on device" in text:
        raise Failure(f"a folder it wrote to is full: the blocks of one document may write "
                      f"{FOLDER_LIMIT >> 20} MiB in all to its folder, and as much to each of "
                      f"{', '.join(SHARED_FOLDERS)}:\n{text[-3000:]}")
    return code, text


def expect_ok(cmd, cwd, env, what):
    code, out = run(cmd, cwd, env)
    if code != 0:
        raise Failure(f"{what} failed with status {code}:\n{out[-3000:]}")
    return out


class Failure(Exception):
    pass


def words(data, form):
    m = re.fullmatch(r"(bytes|(\d+)-bit (little|big)-endian words|byte lane (\d+) of (\d+))"
                     r"(?:, then zeros to (\d+))?", form)
    if not m:
        raise Failure(f"unknown form '{form}'")
    if m.group(1) == "bytes":
        out = list(data)
    elif m.group(2):
        n = int(m.group(2)) // 8
        out = [int.from_bytes(data[k:k + n], m.group(3)) for k in range(0, len(data), n)]
    else:
        out = list(data[int(m.group(4))::int(m.group(5))])
    if m.group(6):
        out += [0] * (int(m.group(6)) - len(out))
    return out


# What a byte-order mark says of the program that wrote it.
BOMS = {b"\xff\xfe": "a UTF-16LE byte-order mark (FF FE), as Windows PowerShell 5.1's Out-File, "
                     "> and >> write",
        b"\xfe\xff": "a UTF-16BE byte-order mark (FE FF)",
        b"\xef\xbb\xbf": "a UTF-8 byte-order mark (EF BB BF), as Windows PowerShell 5.1's "
                         "-Encoding utf8 writes"}


def read_dump(path):
    """The words of a $readmemh file, in address order; a Failure if it holds
    what $readmemh does not read (a byte-order mark, bytes that are not hex
    text)."""
    with open(path, "rb") as f:
        raw = f.read()
    for bom, what in BOMS.items():
        if raw.startswith(bom):
            raise Failure(f"{os.path.basename(path)} starts with {what}: $readmemh reads it as "
                          f"an invalid character")
    text = re.sub(rb"//[^\n]*", b"", raw)
    bad = re.search(rb"[^0-9A-Fa-fxXzZ_@ \t\r\n\f\v]", text)
    if bad:
        raise Failure(f"{os.path.basename(path)}: byte 0x{bad.group()[0]:02X} is not "
                      f"$readmemh text")
    got, at = {}, 0
    for token in text.decode("ascii").split():
        if token.startswith("@"):
            at = int(token[1:], 16)
            continue
        got[at] = token.lower()
        at += 1
    return [got.get(k) for k in range(max(got) + 1)] if got else []


def hex_words(words):
    """Words written in hex, without their leading zeros; None stays."""
    return [None if w is None else (w.lstrip("0") or "0") for w in words]


def compare(got, want, what):
    want_text = [None if w is None else format(w, "x") for w in want]
    got_norm = hex_words(got)
    if got_norm != want_text:
        k = next((k for k in range(max(len(got_norm), len(want_text)))
                  if k >= len(got_norm) or k >= len(want_text) or got_norm[k] != want_text[k]), 0)
        show = lambda s: s[k] if k < len(s) else "nothing"
        raise Failure(f"{what}: {len(got_norm)} words loaded, {len(want_text)} wanted; "
                      f"word {k} is {show(got_norm)}, wanted {show(want_text)}")


# Which language each simulator of the guide runs.
SIMULATES = {"Icarus Verilog": "verilog", "Verilator": "verilog", "GHDL": "vhdl"}


def simulate(lang, sims, cwd, env, outputs, only=None):
    """Runs the guide's commands for each simulator of lang (or the one named
    only), as written, with the outputs of the run before removed; yields
    each one's name once it has run, for its outputs to be checked."""
    found = [(name, text) for name, text in sims.items()
             if SIMULATES.get(name) == lang and only in (None, name)]
    if not found:
        raise Failure(f"no document given shows the commands that run a {lang} test bench "
                      "(a sh block with a simulator: note)")
    for name, text in found:
        for out in outputs:
            if os.path.exists(os.path.join(cwd, out)):
                os.remove(os.path.join(cwd, out))
        expect_ok(["sh", "-eu", "-c", text], cwd, env, f"{name}, as the guide runs it")
        yield name


def verilog(block, cwd, env, sims, benches):
    """Runs a recipe's module as the guide has the reader run it: saved as
    rom.v beside the guide's tb.v, through the guide's commands. The first
    check is of mem, which that test bench writes to loaded.hex; the others
    (rom with other parameters, or its other memories) go through a test
    bench of this script's, which instantiates rom as they say, under Icarus
    Verilog."""
    if not re.search(r"^module rom\b", block.text, re.M):
        raise Failure("a verilog block is a whole module named rom, which the guide's test "
                      "bench tb.v instantiates")
    if "tb.v" not in benches:
        raise Failure("no document of this language gives the test bench tb.v (a verilog "
                      "block with a file: tb.v note)")
    checks = [c.strip() for kind, v in block.notes if kind == "check" for c in v.split(";")]
    if not checks:
        raise Failure("a verilog block needs a check: comment saying what it loads")
    parsed = []
    for c in checks:
        m = re.fullmatch(r"(?:#\((.+?)\)\s+)?([\w.]+) holds (\S+) as (.+)", c)
        if not m:
            raise Failure(f"cannot read the check '{c}'")
        parsed.append(m.groups())
    if parsed[0][:2] != (None, "mem"):
        raise Failure("a verilog block's first check is of mem, which the guide's tb.v writes")
    with open(os.path.join(cwd, "rom.v"), "w") as f:
        f.write(block.text)

    def load(data, form):
        with open(os.path.join(cwd, data), "rb") as f:
            return words(f.read(), form)
    # Verilator's C++ unoptimised, in a tenth of the time: make takes
    # MAKEFLAGS's variables as if they were on its command line.
    sim_env = dict(env, MAKEFLAGS="OPT_FAST=-O0 OPT_SLOW=-O0 OPT_GLOBAL=-O0")
    names = []
    with open(os.path.join(cwd, "tb.v"), "w") as f:
        f.write(benches["tb.v"])
    _, _, data, form = parsed[0]
    for name in simulate("verilog", sims, cwd, sim_env, ["loaded.hex"]):
        compare(read_dump(os.path.join(cwd, "loaded.hex")), load(data, form),
                f"{name}, the guide's tb.v, mem")
        names.append(name)
    ports, through = re.search(r"^module rom\s*\(([^)]*)\)", block.text, re.M), ""
    if ports:
        # Read through the port, as a design does: a wrong address fails
        # here, whatever mem holds.
        aw = re.search(r"\binput\s+(?:wire\s+)?\[(\d+):0\]\s*addr\b", ports.group(1))
        dw = re.search(r"\boutput\s+(?:reg\s+|wire\s+)?\[(\d+):0\]\s*data\b", ports.group(1))
        if not (aw and dw and re.search(r"\binput\s+(?:wire\s+)?clk\b", ports.group(1))):
            raise Failure("a rom with ports has input clk, input [N:0] addr and output [M:0] "
                          "data, which a design reads it through")
        want = load(data, form)[:1 << (int(aw.group(1)) + 1)]
        with open(os.path.join(cwd, "tb.v"), "w") as f:
            f.write(f"""module tb;
  reg clk = 0;
  reg [{aw.group(1)}:0] addr = 0;
  wire [{dw.group(1)}:0] data;
  integer i, f;
  rom u (.clk(clk), .addr(addr), .data(data));
  initial begin
    f = $fopen("port.hex", "w");
    for (i = 0; i < {len(want)}; i = i + 1) begin
      addr = i;
      #1 clk = 1;
      #1 clk = 0;
      $fdisplay(f, "%h", data);
    end
    $fclose(f);
    $finish;
  end
endmodule
""")
        for name in simulate("verilog", sims, cwd, sim_env, ["port.hex"], only="Icarus Verilog"):
            compare(read_dump(os.path.join(cwd, "port.hex")), want,
                    f"{name}, data read through the port at each addr")
        through = "; the port read at each address under Icarus Verilog"
        with open(os.path.join(cwd, "tb.v"), "w") as f:
            f.write(benches["tb.v"])
    rest = parsed[1:]
    if rest:
        instances = {}
        for params, _, _, _ in rest:
            instances.setdefault(params, f"u{len(instances)}")
        outputs = [f"doc_mem{k}.out" for k in range(len(rest))]
        declared = "".join(f"  rom {'#(' + p + ') ' if p else ''}{u} ();\n" for p, u in instances.items())
        dumps = "".join(f'    $writememh("{out}", {instances[p]}.{path});\n'
                        for out, (p, path, _, _) in zip(outputs, rest))
        with open(os.path.join(cwd, "tb.v"), "w") as f:
            f.write(f"module tb;\n{declared}  initial begin\n    #1;\n{dumps}    $finish;\n  end\n"
                    "endmodule\n")
        # Under Icarus alone: both simulators have loaded mem above, and
        # Verilator's build is most of a block's time.
        for name in simulate("verilog", sims, cwd, sim_env, outputs, only="Icarus Verilog"):
            for out, (params, path, data, form) in zip(outputs, rest):
                compare(read_dump(os.path.join(cwd, out)), load(data, form),
                        f"{name}, {'#(' + params + ') ' if params else ''}{path}")
        with open(os.path.join(cwd, "tb.v"), "w") as f:
            f.write(benches["tb.v"])
    return " and ".join(names) + ", with the guide's tb.v: " + "; ".join(checks) + through


def vhdl(block, cwd, env, sims, benches):
    """Runs a VHDL package as the guide has the reader run it: saved as
    NAME.vhd for its package NAME, beside the guide's tb.vhd, through the
    guide's commands; the check names the file the test bench writes."""
    m = re.search(r"^package (\w+) is", block.text, re.M)
    if not m:
        raise Failure("a vhdl block is a package, which the guide's test bench tb.vhd uses")
    if "tb.vhd" not in benches:
        raise Failure("no document of this language gives the test bench tb.vhd (a vhdl block "
                      "with a file: tb.vhd note)")
    checks = [v for kind, v in block.notes if kind == "check"]
    if not checks:
        raise Failure("a vhdl block needs a check: comment saying what it loads")
    with open(os.path.join(cwd, f"{m.group(1)}.vhd"), "w") as f:
        f.write(block.text)
    with open(os.path.join(cwd, "tb.vhd"), "w") as f:
        f.write(benches["tb.vhd"])
    for c in checks:
        m = re.fullmatch(r"(\S+) holds (\S+) as (.+)", c)
        if not m:
            raise Failure(f"cannot read the check '{c}'")
        out, data, form = m.groups()
        with open(os.path.join(cwd, data), "rb") as f:
            want = words(f.read(), form)
        for sim in simulate("vhdl", sims, cwd, env, [out]):
            compare(read_dump(os.path.join(cwd, out)), want, f"{sim}, the guide's tb.vhd")
    return "GHDL, with the guide's tb.vhd: " + "; ".join(checks)


def console(block, cwd, env):
    session, cmd, expected = [], None, []
    for line in block.text.rstrip("\n").split("\n"):
        if line.startswith("$ "):
            if cmd is not None:
                session.append((cmd, expected))
            cmd, expected = line[2:], []
        elif cmd is None:
            raise Failure(f"output before any command: '{line}'")
        else:
            expected.append(line)
    session.append((cmd, expected))
    # One shell, as at a prompt: $? and the folder carry over. A mark before
    # each command, and one after the last, show how far the shell got.
    mark = "@@octovuelco-doc-example@@"
    end = "@@octovuelco-doc-example-end@@"
    script = "exec 2>&1\n" + "".join(
        f"s=$?; printf '\\n{mark}\\n'; (exit $s); {cmd}\n" for cmd, _ in session) + \
        f"printf '\\n{end}\\n'\n"
    _, out = run(["sh", "-c", script], cwd, env)
    finished = ("\n" + end + "\n") in out
    out = out.split("\n" + end + "\n")[0]
    outputs = re.split(r"\n" + re.escape(mark) + r"\n", out)[1:]
    if not finished:
        ran = len(outputs)
        raise Failure(f"the shell ended during command {ran} of {len(session)}: "
                      f"'$ {session[ran - 1][0] if ran else session[0][0]}'; "
                      "what follows never ran")
    for (cmd, expected), out in zip(session, outputs):
        got = [x.rstrip() for x in out.rstrip("\n").split("\n")] if out.strip() else []
        want = [x.rstrip() for x in expected]
        if got != want:
            raise Failure(f"'$ {cmd}' printed:\n" + "\n".join(got) + "\nwhere the document shows:\n"
                          + "\n".join(want))
    return f"{len(session)} commands, output as shown"


def own_folder(cwd, n, kind, written):
    """A folder of its own: firmware.bin, and the files that file: notes wrote,
    but nothing a block made, so that a recipe must make its output itself."""
    d = os.path.join(cwd, f"{kind}-{n}")
    os.makedirs(d)
    for name in ["firmware.bin"] + written:
        shutil.copy(os.path.join(cwd, name), d)
    return d


# Runs a pasted block, given on standard input, in the session's own scope
# after a Set-Location, as at a prompt: exit ends the session. A native
# command that fails leaves an error too. The line after the block says the
# session is still open, and how many errors it holds.
#
# With OCTOVUELCO_DOC_51 set, the session writes files as Windows PowerShell
# 5.1 does: Out-File, > and >> in UTF-16LE with a byte-order mark
# (pwsh 7 takes Out-File's default for the operators too), Set-Content and
# Add-Content in the ANSI code page (1252, Western European Windows'), which
# Get-Content also reads a file without a mark as; what is piped to a
# program goes as ASCII ($OutputEncoding), and what a program prints is read
# as the console's OEM code page (850). With OCTOVUELCO_DOC_DRIVE, the
# reader's folder is reached through a drive of PowerShell's own
# (New-PSDrive), whose paths .NET does not know.
PWSH_END = "@@octovuelco-doc-example-end@@"
PWSH_DRIVER = """$PSNativeCommandUseErrorActionPreference = $true
if ($env:OCTOVUELCO_DOC_51) {
  $PSDefaultParameterValues['Out-File:Encoding'] = 'unicode'
  $PSDefaultParameterValues['Set-Content:Encoding'] = [Text.Encoding]::GetEncoding(1252)
  $PSDefaultParameterValues['Add-Content:Encoding'] = [Text.Encoding]::GetEncoding(1252)
  $PSDefaultParameterValues['Get-Content:Encoding'] = [Text.Encoding]::GetEncoding(1252)
  $OutputEncoding = [Text.Encoding]::ASCII
  [Console]::OutputEncoding = [Text.Encoding]::GetEncoding(850)
}
if ($env:OCTOVUELCO_DOC_DRIVE) {
  $null = New-PSDrive -Name $env:OCTOVUELCO_DOC_DRIVE -PSProvider FileSystem -Root $env:OCTOVUELCO_DOC_FOLDER
  Set-Location "${env:OCTOVUELCO_DOC_DRIVE}:"
} else {
  Set-Location -LiteralPath $env:OCTOVUELCO_DOC_FOLDER
}
$block = [Console]::In.ReadToEnd()
. ([scriptblock]::Create($block))
"%s $($Error.Count)"
""" % PWSH_END
# The 5.1 run's drive.
DRIVE = "fw"


def pasted(block, folder, elsewhere, env, pwsh, n, drive=None):
    """Runs a powershell block as pasted into a session started in another
    folder; if drive is given, from that drive, and with 5.1's defaults unless
    the block is marked pwsh7. Returns what it printed."""
    text = os.path.join(elsewhere, f"block-{n}.ps1")
    with open(text, "w") as f:
        f.write(block.text)
    env = dict(env, OCTOVUELCO_DOC_FOLDER=folder)
    if drive:
        env["OCTOVUELCO_DOC_DRIVE"] = drive
        if "pwsh7" not in dict(block.notes):
            env["OCTOVUELCO_DOC_51"] = "1"
    code, out = run([pwsh, "-NoLogo", "-NoProfile", "-NonInteractive", "-Command", PWSH_DRIVER],
                    elsewhere, env, stdin=text)
    m = re.search(re.escape(PWSH_END) + r" (\d+)\s*$", out)
    if not m:
        raise Failure(f"the block ended the PowerShell session (status {code}): the line after "
                      f"it never ran:\n{out[-3000:]}")
    if m.group(1) != "0":
        raise Failure(f"the block left {m.group(1)} errors:\n{out[-3000:]}")
    return out[:m.start()]


def dump_of(data):
    return b"@00000000 " + b"".join(b"%02X " % x for x in data)


def made(value, folder):
    """Fails unless the file a makes: note names holds what it says, worked
    out from the source's bytes here, not by the tools the recipes use."""
    def read(name):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            raise Failure(f"it did not make {name}")
        with open(path, "rb") as f:
            return f.read()

    m = re.fullmatch(MAKES_VENDOR, value)
    if m:
        name, kind, source, form, depth = m.groups()
        want = words(read(source), form)
        if kind == "MIF":
            mif_holds(os.path.join(folder, name), read(source), form, want, depth)
        else:
            coe_holds(name, read(name), form, want)
        return
    m = re.fullmatch(MAKES_TEXT, value)
    if m:
        name, source, form, start, per_line = m.groups()
        got = read(name)
        compare(read_dump(os.path.join(folder, name)),
                [None] * int(start or 0) + words(read(source), form), name)
        if name.endswith(".mem") and form != "bytes":
            vmem_agrees(os.path.join(folder, name), read(source), form, int(start or 0))
        if per_line:
            shape(name, got, per_line)
        return
    m = re.fullmatch(MAKES_DUMP, value)
    if m:
        name, want = m.group(1), dump_of(read(m.group(2)))
    else:
        m = re.fullmatch(MAKES_COPY, value)
        if not m:
            raise Failure(f"cannot read the makes: note '{value}'")
        name, data, zeros_to, first = m.groups()
        want = read(data)
        if zeros_to:
            want += bytes(max(0, int(zeros_to) - len(want)))
        elif first:
            want = want[:int(first)]
    got = read(name)
    if got != want:
        k = next((k for k in range(min(len(got), len(want))) if got[k] != want[k]),
                 min(len(got), len(want)))
        raise Failure(f"{name}: {len(got)} bytes where {len(want)} are wanted, "
                      f"first difference at byte {k}")


def form_width(form):
    m = re.fullmatch(r"(\d+)-bit (little|big)-endian words|bytes", form)
    if not m:
        raise Failure(f"a MIF or COE holds bytes or words, not {form}")
    return int(m.group(1) or 8), m.group(2) or "big"


def mif_words(name, text):
    """The header and the words of a Memory Initialization File, read by
    Intel's grammar: KEYWORD = VALUE; lines, CONTENT BEGIN, then ADDRESS :
    WORD [WORD...]; (the words at consecutive addresses) or [FIRST..LAST] :
    WORD;, then END;, with -- and % ... % comments. Every address from 0 to
    DEPTH - 1 must be given once."""
    text = re.sub(r"%[^%]*%", " ", text)
    text = re.sub(r"--[^\n]*", " ", text)
    head, sep, body = text.partition("CONTENT")
    body = re.match(r"\s*BEGIN(.*)END\s*;\s*$", body, re.S)
    if not sep or not body:
        raise Failure(f"{name}: no CONTENT BEGIN ... END; as a MIF must have")
    header = dict((k.upper(), v.strip()) for k, v in re.findall(r"(\w+)\s*=\s*([^;]*);", head))
    for key, value in (("ADDRESS_RADIX", "HEX"), ("DATA_RADIX", "HEX")):
        if header.get(key, "").upper() != value:
            raise Failure(f"{name}: {key} is {header.get(key)}, where {value} is wanted")
    depth = int(header.get("DEPTH", "-1"))
    got = {}
    for entry in body.group(1).split(";"):
        if not entry.strip():
            continue
        m = re.fullmatch(r"\s*(?:\[([0-9A-Fa-f]+)\.\.([0-9A-Fa-f]+)\]|([0-9A-Fa-f]+))\s*:\s*"
                         r"((?:[0-9A-Fa-f]+\s*)+)", entry)
        if not m:
            raise Failure(f"{name}: '{entry.strip()[:40]}' is no ADDRESS : WORD entry")
        values = [int(v, 16) for v in m.group(4).split()]
        if m.group(3):
            at = list(range(int(m.group(3), 16), int(m.group(3), 16) + len(values)))
        elif len(values) == 1:
            at = list(range(int(m.group(1), 16), int(m.group(2), 16) + 1))
            values = values * len(at)
        else:
            raise Failure(f"{name}: a range of addresses takes one word")
        for a, v in zip(at, values):
            if a in got:
                raise Failure(f"{name}: address {a:X} is given twice")
            got[a] = v
    if sorted(got) != list(range(depth)):
        missing = next((a for a in range(depth) if a not in got), None)
        raise Failure(f"{name}: DEPTH = {depth}, but the addresses given are not 0 to DEPTH - 1"
                      + (f" (no {missing:X})" if missing is not None else
                         f" ({max(got):X} is past it)"))
    return int(header.get("WIDTH", "0")), depth, [got[a] for a in range(depth)]


def srec_cat_writes(source, form, output, offset=0):
    """What srec_cat writes, as output (its -o format and arguments), of the
    bytes source as words of form placed offset words in."""
    width, order = form_width(form)
    n = width // 8
    swap = ["-byte-swap", str(n)] if order == "little" and n > 1 else []
    theirs = subprocess.run(["srec_cat", "-", "-binary", *swap, "-offset", str(offset * n), "-o",
                             "-", *output], input=source, capture_output=True)
    if theirs.returncode != 0:
        raise Failure(f"srec_cat cannot write {form} as {' '.join(output)}: "
                      f"{theirs.stderr.decode()[-500:]}")
    return theirs.stdout


def mif_holds(path, source, form, want, depth):
    """A MIF's words by Intel's grammar, then as srec_cat reads it back and
    as srec_cat itself writes the same bytes: all three the same words."""
    name = os.path.basename(path)
    width = form_width(form)[0]
    with open(path, "rb") as f:
        raw = f.read()
    got_width, got_depth, got = mif_words(name, raw.decode("ascii", "replace"))
    want_depth = int(depth) if depth else len(want)
    if got_width != width or got_depth != want_depth:
        raise Failure(f"{name}: WIDTH = {got_width} and DEPTH = {got_depth}, where {width} and "
                      f"{want_depth} are wanted")
    compare([format(w, "x") for w in got], want + [0] * (want_depth - len(want)), name)
    # srec_cat reads a word as its bytes least significant first, at its
    # address times the word's size (and writes a word of the bytes in file
    # order, most significant first: its own MIF of words that the file holds
    # little-endian is made of the bytes swapped). Past the file, the padding.
    n = width // 8
    back = subprocess.run(["srec_cat", path, "-Memory_Initialization_File", "-o", "-", "-binary"],
                          capture_output=True)
    if back.returncode != 0:
        raise Failure(f"srec_cat cannot read {name}: {back.stderr.decode()[-500:]}")
    expected = b"".join(w.to_bytes(n, "little") for w in want) + bytes(n * (want_depth - len(want)))
    if back.stdout != expected:
        raise Failure(f"{name}: srec_cat reads {len(back.stdout)} bytes back, not the "
                      f"{len(expected)} of the words")
    theirs = srec_cat_writes(source, form, ["-Memory_Initialization_File", str(width)])
    _, _, their_words = mif_words("srec_cat's MIF", theirs.decode("ascii", "replace"))
    if their_words != got[:len(their_words)]:
        raise Failure(f"{name}: its words differ from those of srec_cat's own MIF of {form}")


def vmem_agrees(path, source, form, start):
    """A Vivado .mem's words and their addresses against srec_cat's own
    -VMem writing of the same bytes at the same place, by content."""
    name = os.path.basename(path)
    theirs = srec_cat_writes(source, form, ["-VMem", str(form_width(form)[0])], start)
    with tempfile.NamedTemporaryFile(suffix=".mem") as f:
        f.write(re.sub(rb"/\*.*?\*/", b"", theirs, flags=re.S))
        f.flush()
        their_words = read_dump(f.name)
    if hex_words(their_words) != hex_words(read_dump(path)):
        raise Failure(f"{name}: its words or their addresses differ from srec_cat's -VMem "
                      f"writing of the same bytes")


def coe_holds(name, raw, form, want):
    """A coefficient file by AMD's grammar: ; comment lines, then
    memory_initialization_radix=16; and memory_initialization_vector= with
    the words, separated by commas or blanks, the last ended by ;."""
    text = "\n".join(x for x in raw.decode("ascii", "replace").replace("\r\n", "\n").split("\n")
                     if not x.lstrip().startswith(";"))
    m = re.fullmatch(r"\s*memory_initialization_radix\s*=\s*(\d+)\s*;\s*"
                     r"memory_initialization_vector\s*=([^;]*);\s*", text, re.I)
    if not m:
        raise Failure(f"{name}: not memory_initialization_radix=...; then "
                      f"memory_initialization_vector=...; and nothing else")
    if m.group(1) != "16":
        raise Failure(f"{name}: radix {m.group(1)}, where 16 is wanted")
    vector = [v for v in re.split(r"[\s,]+", m.group(2)) if v]
    if re.search(r",\s*$", m.group(2)):
        raise Failure(f"{name}: the vector ends with a comma before its ;")
    compare([v.lower() for v in vector], want, name)


def shape(name, data, per_line):
    """Fails unless the lines of a $readmemh file are as promised: one word
    each and no marker, or N words each, bar the first and the last (the
    marker's own, and the rest), and none more."""
    lines = [x.split() for x in data.decode("ascii").replace("\r\n", "\n").split("\n")]
    lines = [[w for w in x if not w.startswith("@")] for x in lines if x]
    if per_line == "one":
        k = next((k for k, x in enumerate(lines) if len(x) != 1), None)
        if k is not None or b"@" in data:
            raise Failure(f"{name} is not one word per line, without a marker: line "
                          f"{(k or 0) + 1} holds {' '.join(lines[k or 0]) or 'nothing'}")
        return
    n = int(per_line)
    for k, x in enumerate(lines):
        if len(x) > n or (len(x) != n and 0 < k < len(lines) - 1):
            raise Failure(f"{name} is not in lines of {n} words: line {k + 1} holds {len(x)}")


def download_check(block, value, cwd, elsewhere, env, pwsh, n, drive=None):
    """Runs a block that checks downloads against SHA256SUMS: each source's
    hash listed, each marked FAILED then changed by a byte, and a file listed
    that is not there; it must print a verdict for each file there, in order,
    and the session stay open."""
    folder = os.path.join(cwd, f"download-{n}{'-' + drive if drive else ''}")
    os.makedirs(folder)
    verdicts = [x.strip().split("=") for x in value.split(",")]
    sums = []
    for name, _ in verdicts + [["absent.bin", None]]:
        data = random.Random(name).randbytes(1000)
        sums.append(f"{hashlib.sha256(data).hexdigest()}  {name}\n")
        if name != "absent.bin":
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    with open(os.path.join(folder, "SHA256SUMS"), "w") as f:
        f.writelines(sums)
    for name, verdict in verdicts:
        if verdict == "FAILED":
            with open(os.path.join(folder, name), "r+b") as f:
                f.seek(500)
                f.write(bytes([f.read(1)[0] ^ 1]))
    out = pasted(block, folder, elsewhere, env, pwsh, n, drive)
    got = [x.strip() for x in out.strip().split("\n") if x.strip()]
    want = [f"{name}: {verdict}" for name, verdict in verdicts]
    if got != want:
        raise Failure("it printed:\n" + "\n".join(got) + "\nwhere these were wanted:\n" +
                      "\n".join(want))
    return "; ".join(want) + ", the session still open"


def powershell_problems(blocks, pwsh, cwd, env):
    """What PowerShell's parser finds in each powershell block that a reader
    pasting it into Windows PowerShell 5.1 (or, for a pwsh7 block, 7) would
    trip on: {block index: [problem]}."""
    folder = os.path.join(cwd, ".powershell-check")
    os.makedirs(folder)
    files = {}
    for n, block in enumerate(blocks):
        if block.lang == "powershell":
            path = os.path.join(folder, f"{n}.7.ps1" if "pwsh7" in dict(block.notes) else f"{n}.ps1")
            with open(path, "w") as f:
                f.write(block.text)
            files[path] = n
    problems = {}
    if not files:
        return problems
    for line in powershell_check(pwsh, list(files), folder, env):
        path, _, problem = line.partition(": ")
        if path in files:
            problems.setdefault(files[path], []).append(problem)
    return problems


def powershell_check(pwsh, paths, cwd, env):
    """powershell_check.ps1's lines on the files paths; a Failure if the check
    itself did not run to its end."""
    checker = os.path.join(checks_folder, "powershell_check.ps1")
    for attempt in (1, 2):
        code, out = run([pwsh, "-NoLogo", "-NoProfile", "-NonInteractive", "-File", checker] +
                        paths, cwd, env)
        # pwsh itself killed by a signal (a SIGSEGV, seen once here) says
        # nothing of the blocks, and the check only reads them: once more.
        if code is None or code < 128:
            break
        print(f"note powershell_check.ps1 ended by signal {code - 128}; run again", flush=True)
    if code != 0:
        raise Failure(f"powershell_check.ps1 itself failed (status {code}):\n{out[-3000:]}")
    return out.splitlines()


# Known to the check before it judges anything: blocks it must refuse (7's
# syntax; an -Encoding, abbreviated in the colon form, that 5.1 reads
# otherwise; parameters splatted past the binder; an overload that only
# later .NET has; a script block that 5.1 would substitute as text), and one
# it must take (.NET's own words, such as a FileMode, are not names; $true,
# $false and $null are PowerShell's).
CHECK_SAMPLES = {
    "refused.ps1": ("Get-Content firmware.bin && Get-Content SHA256SUMS\n", True),
    "refused-encoding.ps1": ("Get-Content firmware.hex | Set-Content -Enc:utf8 firmware.txt\n", True),
    "refused-splatting.ps1": ("$to = @{ Path = 'firmware.bytes'; Encoding = 'utf8' }\n"
                              "'x' | Set-Content @to\n", True),
    "refused-overload.ps1": ("$hex = (Get-Content firmware.hex -Raw).Substring(10)\n"
                             "$hex.Replace(' ', \"`n\", 'Ordinal') | Set-Content -Encoding ascii b\n",
                             True),
    "refused-replace-block.ps1": ("$hex = (Get-Content firmware.hex -Raw).Substring(10)\n"
                                  "$hex -replace (' ', { \"`n\" }) | Set-Content -Encoding ascii b\n",
                                  True),
    "taken.ps1": ("$f = [IO.File]::Open((Join-Path (Convert-Path .) firmware.bin), 'Open', 'Read')\n"
                  "$f.Close()\n$ok = $null -ne $f -and $true -and -not $false\n", False),
}


def check_the_check(pwsh, cwd, env):
    """Fails unless the PowerShell check refuses its known-bad samples and
    takes its known-good one."""
    folder = os.path.join(cwd, ".powershell-samples")
    os.makedirs(folder)
    paths = {}
    for name, (text, _) in CHECK_SAMPLES.items():
        paths[name] = os.path.join(folder, name)
        with open(paths[name], "w") as f:
            f.write(text)
    said = powershell_check(pwsh, list(paths.values()), folder, env)
    for name, (_, refused) in CHECK_SAMPLES.items():
        lines = [x for x in said if x.startswith(paths[name] + ": ")]
        if bool(lines) != refused:
            raise Failure(f"the PowerShell check {'took' if refused else 'refused'} its sample "
                          f"{name}: {lines or 'nothing said'}")


class NotRun(Exception):
    """A block shown and not run, and why."""


class WrittenOnly(Exception):
    """A block written to a file for later blocks, not run itself."""


def run_block(block, cwd, env, n, written, sims, benches, pwsh, windows):
    notes = dict(block.notes)
    if block.lang == "powershell" and windows["problems"].get(n):
        raise Failure("; ".join(windows["problems"][n]))
    if "skip" in notes:
        raise NotRun(notes["skip"])
    if block.lang in SHOWN:
        raise NotRun(SHOWN[block.lang])
    if "file" in notes:
        for folder in (cwd, windows["folder"]):
            with open(os.path.join(folder, notes["file"]), "w") as f:
                f.write(block.text)
        written.append(notes["file"])
        raise WrittenOnly("written to " + notes["file"])
    if "simulator" in notes:
        if block.lang != "sh" or notes["simulator"] not in SIMULATES:
            raise Failure(f"a simulator: note names one of {', '.join(SIMULATES)}, on a sh block")
        return f"the commands of {notes['simulator']}, run for every " \
               f"{SIMULATES[notes['simulator']]} block"
    here = cwd
    if block.lang != "powershell":
        set_aside(notes, here)
    if block.lang == "sh":
        expect_ok(["sh", "-eu", "-c", block.text], cwd, env, "the block")
        what = "ran"
    elif block.lang == "console":
        what = console(block, cwd, env)
    elif block.lang == "powershell":
        if not pwsh:
            raise NotRun("pwsh (PowerShell 7) not found: scripts/setup.sh test installs it where "
                         "the .NET SDK is")
        if "prints" in notes:
            return download_check(block, notes["prints"], cwd, windows["elsewhere"], env, pwsh, n)
        if "makes" not in notes:
            raise Failure("a powershell block needs a makes: or prints: note saying what it does")
        here = windows["folder"]
        set_aside(notes, here)
        pasted(block, here, windows["elsewhere"], env, pwsh, n)
        what = "pasted into pwsh, in the reader's folder after Set-Location"
    elif block.lang == "verilog":
        what = verilog(block, cwd, env, sims, benches)
    elif block.lang == "vhdl":
        what = vhdl(block, cwd, env, sims, benches)
    elif block.lang == "make":
        here = own_folder(cwd, n, "make", written)
        with open(os.path.join(here, "Makefile"), "w") as f:
            f.write(block.text)
        expect_ok(["make"], here, env, "make")
        what = "make ran"
    elif block.lang == "cmake":
        here = own_folder(cwd, n, "cmake", written)
        text = block.text
        if "project(" not in text:
            text = "cmake_minimum_required(VERSION 3.25)\nproject(doc_example NONE)\n" + text
        with open(os.path.join(here, "CMakeLists.txt"), "w") as f:
            f.write(text)
        expect_ok(["cmake", "-S", ".", "-B", "build"], here, env, "cmake configure")
        expect_ok(["cmake", "--build", "build"], here, env, "cmake --build")
        what = "configured and built"
    else:
        raise Failure(f"a block fenced '{block.lang}' is neither run nor marked as shown only "
                      f"({', '.join(sorted(RUN | set(SHOWN)))})")
    return what + checked(block, here, env, windows, pwsh, n)


def set_aside(notes, here):
    """Removes what the form before an instead: block made, as a reader who
    runs only this form would not have it."""
    if "instead" in notes:
        m = note_value("instead", notes["instead"])
        if not m:
            raise Failure(f"cannot read the instead: note '{notes['instead']}'")
        target = os.path.join(here, m.group(1))
        if os.path.exists(target):
            os.remove(target)


def checked(block, here, env, windows, pwsh, n, drive=None):
    """Checks what a block's makes:, fails: and then: notes say, in the
    folder it ran in; says what was checked."""
    what = ""
    for kind, value in block.notes:
        if kind == "makes":
            made(value, here)
        elif kind == "fails":
            fails(block, value, here, env, windows, pwsh, n, drive)
        elif kind == "refuses":
            refuses(block, value, here, env, windows, pwsh, n, drive)
        elif kind == "keeps":
            keeps(block, value, here, env, windows, pwsh, n, drive)
        elif kind == "pads":
            pads(block, value, here, env, windows, pwsh, n, drive)
        elif kind == "then":
            expect_ok(value, here, env, f"then: {value}")
        else:
            continue
        what += f"; {kind}: {value}"
    return what


def fails_again(block, here, env, windows, pwsh, n, drive):
    """Whether a block, run again in its folder as it ran the first time,
    fails."""
    if block.lang == "powershell":
        try:
            pasted(block, here, windows["elsewhere"], env, pwsh, n, drive)
            return False
        except Failure:
            return True
    if block.lang == "make":
        return run(["make"], here, env)[0] != 0
    text = block.text if block.lang == "sh" else "\n".join(
        x[2:] for x in block.text.split("\n") if x.startswith("$ "))
    return run(["sh", "-eu", "-c", text], here, env)[0] != 0


def fails(block, value, here, env, windows, pwsh, n, drive):
    """Runs a block again with its source replaced by a folder of that name,
    which no program can read as a file: it must fail, leave the temporary
    file it names nowhere, and change no file that was there."""
    m = note_value("fails", value)
    if not m:
        raise Failure(f"cannot read the fails: note '{value}'")
    source, temporary = (os.path.join(here, x) for x in m.groups())

    def files():
        found = {}
        for name in os.listdir(here):
            if os.path.isfile(os.path.join(here, name)):
                with open(os.path.join(here, name), "rb") as f:
                    found[name] = hashlib.sha256(f.read()).hexdigest()
        return found
    os.rename(source, source + ".kept")
    os.mkdir(source)
    before = files()
    try:
        failed = fails_again(block, here, env, windows, pwsh, n, drive)
        after = files()
    finally:
        os.rmdir(source)
        os.rename(source + ".kept", source)
    if not failed:
        raise Failure(f"with {m.group(1)} a folder, which cannot be read, it did not fail")
    if os.path.exists(temporary):
        raise Failure(f"a failed run left {m.group(2)} behind")
    changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
    if changed:
        raise Failure(f"a failed run changed {', '.join(changed)}")


def refuses(block, value, here, env, windows, pwsh, n, drive):
    """Runs a block again with firmware.hex the dump of a larger file: it
    must fail and make no FILE."""
    m = note_value("refuses", value)
    if not m:
        raise Failure(f"cannot read the refuses: note '{value}'")
    source, target = os.path.join(here, "firmware.hex"), os.path.join(here, m.group(2))
    os.rename(source, source + ".kept")
    if os.path.exists(target):
        os.rename(target, target + ".kept")
    with open(source, "wb") as f:
        f.write(dump_of(random.Random(int(m.group(1))).randbytes(int(m.group(1)))))
    try:
        failed = fails_again(block, here, env, windows, pwsh, n, drive)
        made = os.path.exists(target)
    finally:
        os.replace(source + ".kept", source)
        if os.path.exists(target + ".kept"):
            os.replace(target + ".kept", target)
        elif os.path.exists(target):
            os.remove(target)
    if not failed:
        raise Failure(f"with firmware.hex of {m.group(1)} bytes, it did not fail")
    if made:
        raise Failure(f"with firmware.hex of {m.group(1)} bytes, it still made {m.group(2)}")


# What a microcontroller's compiler leaves as NAME.hex beside NAME.bin.
COMPILERS_HEX = b":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n"


def keeps(block, value, here, env, windows, pwsh, n, drive):
    """Runs a block again with FILE a compiler's Intel HEX, as a first dump
    meets it: the block must fail, saying so, and leave that file as it was."""
    m = note_value("keeps", value)
    if not m:
        raise Failure(f"cannot read the keeps: note '{value}'")
    target = os.path.join(here, m.group(1))
    had = os.path.exists(target)
    if had:
        os.rename(target, target + ".kept")
    with open(target, "wb") as f:
        f.write(COMPILERS_HEX)
    try:
        failed = fails_again(block, here, env, windows, pwsh, n, drive)
        with open(target, "rb") as f:
            kept = f.read() == COMPILERS_HEX
    finally:
        os.remove(target)
        if had:
            os.rename(target + ".kept", target)
    if not kept:
        raise Failure(f"it replaced a compiler's {m.group(1)}")
    if not failed:
        raise Failure(f"with a compiler's {m.group(1)} there, it did not fail")


def pads(block, value, here, env, windows, pwsh, n, drive):
    """Runs a padding block again with SOURCE as large as the memory, which it
    must pad to itself, and one byte larger, which it must refuse, failing
    and making no OUTPUT (nor its dump)."""
    m = note_value("pads", value)
    if not m:
        raise Failure(f"cannot read the pads: note '{value}'")
    source, size, output = os.path.join(here, m.group(1)), int(m.group(2)), \
        os.path.join(here, m.group(3))
    made_here = [output, os.path.splitext(output)[0] + ".hex"]
    kept = [x for x in [source] + made_here if os.path.exists(x)]
    for x in kept:
        os.rename(x, x + ".kept")
    try:
        for length in (size, size + 1):
            data = random.Random(length).randbytes(length)
            with open(source, "wb") as f:
                f.write(data)
            failed = fails_again(block, here, env, windows, pwsh, n, drive)
            if length == size:
                with open(output, "rb") as f:
                    if failed or f.read() != data:
                        raise Failure(f"a {m.group(1)} of {length} bytes, the memory's size, "
                                      f"did not give {m.group(3)} as it is")
            elif not failed:
                raise Failure(f"a {m.group(1)} of {length} bytes, larger than the memory, "
                              f"was not refused")
            elif any(os.path.exists(x) for x in made_here):
                raise Failure(f"a {m.group(1)} of {length} bytes, refused, still made "
                              f"{', '.join(os.path.basename(x) for x in made_here if os.path.exists(x))}")
            for x in made_here:
                if os.path.exists(x):
                    os.remove(x)
    finally:
        os.remove(source)
        for x in kept:
            os.rename(x + ".kept", x)


def windows_powershell(block, n, windows, env, pwsh, work):
    """Runs a powershell block again, in the fresh folder of the 5.1 run,
    reached through a drive of PowerShell's, with Windows PowerShell 5.1's
    defaults for writing files (a pwsh7 block without them, standing in for
    the form the document gives 5.1): its notes must hold there too."""
    notes = dict(block.notes)
    if "prints" in notes:
        return download_check(block, notes["prints"], work, windows["elsewhere"], env, pwsh, n,
                              DRIVE)
    here = windows["folder51"]
    set_aside(notes, here)
    pasted(block, here, windows["elsewhere"], env, pwsh, n, DRIVE)
    how = "as 7, standing in for its 5.1 form" if "pwsh7" in notes else "with 5.1's defaults"
    return f"pasted into pwsh {how}, from {DRIVE}: on its folder" + \
        checked(block, here, env, windows, pwsh, n, DRIVE)


COMPILER_OUTPUTS = ("firmware.elf", "firmware.ihex", "firmware.reference.bin")


def compiler_outputs(work, env):
    """Makes from firmware.bin what a compiler gives, each with the trap the
    guides warn of: a section far from the code."""
    expect_ok("cp firmware.bin firmware.reference.bin && printf DATA > far.bin && "
              "riscv64-unknown-elf-objcopy -I binary -O elf32-littleriscv -B riscv "
              "--rename-section .data=.text,alloc,load,readonly,code,contents "
              "firmware.bin code.elf && "
              "riscv64-unknown-elf-objcopy --add-section .data=far.bin "
              "--set-section-flags .data=alloc,load,contents,data "
              "--change-section-address .data=0x80000000 code.elf firmware.elf && "
              "objcopy -I binary -O ihex firmware.bin code.ihex && "
              "objcopy -I binary -O ihex --change-addresses 0x00F00000 far.bin far.ihex && "
              "grep -v '^:00000001FF' code.ihex | cat - far.ihex > firmware.ihex && "
              "rm far.bin code.elf code.ihex far.ihex", work, env, "the compiler's outputs")


def language(doc):
    return "es" if re.search(r"\.es\.(md|1)(\.in)?$", doc) else "en"


def code(block):
    """A block's code without its comments, which a translation may change."""
    mark = LINE_COMMENT.get(block.lang)
    lines = []
    for line in block.text.split("\n"):
        if mark and line.strip().lower().startswith(mark.strip()):
            continue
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


def can_use_namespaces():
    """Whether this process may make PID and mount namespaces (root)."""
    try:
        return subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", "--kill-child", "true"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        return False


# Folders that any program may write to, besides its own: in the namespace
# each becomes a tmpfs of bounded size, so no block writes past the bound
# anywhere (HOME and TMPDIR are the document's own folder).
SHARED_FOLDERS = ("/tmp", "/var/tmp", "/dev/shm")


# What the blocks and the checks need of the checkout and the build: copied
# past the shared folders' covering, since either may live under /tmp.
STAGED = {"octovuelco": None, "powershell_check.ps1": "tests", "powershell-5.1.tsv": "tests"}


def cover_shared_folders(exe):
    """Mounts a bounded tmpfs on each shared folder, with a copy of what the
    blocks and checks need of the checkout and the build in one of them;
    returns the folders covered and the copy's folder."""
    here = os.path.dirname(os.path.abspath(__file__))
    kept = {}
    for name, where in STAGED.items():
        with open(exe if where is None else os.path.join(here, name), "rb") as f:
            kept[name] = f.read()
    covered = []
    for folder in SHARED_FOLDERS:
        if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={FOLDER_LIMIT},mode=1777",
                           "octovuelco-doc-shared", folder]).returncode == 0:
            covered.append(folder)
    # A tmpfs of its own, apart from the bounded ones, so that a block that
    # fills /tmp cannot also swallow what the commands print.
    stage = tempfile.mkdtemp(prefix="octovuelco-doc-staged-")
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={3 * FILE_LIMIT},mode=0700",
                    "octovuelco-doc-staged", stage], check=True)
    for name, data in kept.items():
        with open(os.path.join(stage, name), "wb") as f:
            f.write(data)
    os.chmod(os.path.join(stage, "octovuelco"), 0o755)
    return covered, stage


def document(doc, blocks, exe, pwsh, sims, benches):
    """Runs one document's blocks in a scratch folder of its own: returns
    the lines it says of them, how many passed and failed, and its summary."""
    out, passed, failures = [], 0, 0
    work = tempfile.mkdtemp(prefix="octovuelco-doc-")
    if namespaces:
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={FOLDER_LIMIT},mode=0700",
                        "octovuelco-doc", work], check=True)
    bindir = os.path.join(work, ".bin")
    os.makedirs(bindir)
    os.symlink(exe, os.path.join(bindir, "octovuelco"))
    env = {"PATH": bindir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
           "HOME": work, "LC_ALL": "C.UTF-8", "TMPDIR": work}
    with open(os.path.join(work, "firmware.bin"), "wb") as f:
        f.write(random.Random(4096).randbytes(4096))
    compiler_outputs(work, env)
    # As a release's SHA256SUMS lists its files, with sha256sum's own format.
    expect_ok("sha256sum firmware.bin > SHA256SUMS", work, env, "sha256sum")
    # The Windows reader's folder, which only the PowerShell blocks fill,
    # the one their pwsh starts in, and the fresh one of the 5.1 run:
    # names with a space and an accent, as a reader's often have.
    windows = {"folder": os.path.join(work, "Mis diseños"),
               "folder51": os.path.join(work, "Diseños 5.1"),
               "elsewhere": os.path.join(work, "elsewhere"), "problems": {}}
    for folder in (windows["folder"], windows["folder51"]):
        os.makedirs(folder)
        for name in ("firmware.bin", "SHA256SUMS") + COMPILER_OUTPUTS:
            shutil.copy(os.path.join(work, name), folder)
    os.makedirs(windows["elsewhere"])
    written, ran, shown, only_written = [], Counter(), [], []
    if pwsh:
        try:
            check_the_check(pwsh, work, env)
            windows["problems"] = powershell_problems(blocks, pwsh, work, env)
        except Failure as e:
            out.append(f"FAIL {doc}: the PowerShell check: {e}")
            failures += 1
    for n, block in enumerate(blocks):
        missing = [t for t in TOOLS.get(block.lang, []) if shutil.which(t) is None]
        where = f"{doc}:{block.line} ({block.lang})"
        try:
            if missing and block.lang not in SHOWN and "skip" not in dict(block.notes):
                raise Failure(f"needs {', '.join(missing)} (scripts/setup.sh test)")
            what = run_block(block, work, env, n, written, sims, benches, pwsh, windows)
            out.append(f"ok   {where}: {what}")
            ran[block.lang] += 1
            passed += 1
        except NotRun as e:
            shown.append(f"{where}: {e}")
        except WrittenOnly as e:
            only_written.append(f"{where}: {e}")
        except (Failure, subprocess.TimeoutExpired, OSError) as e:
            out.append(f"FAIL {where}: {e}")
            failures += 1
    if pwsh:
        for name in written:
            shutil.copy(os.path.join(work, name), windows["folder51"])
        for n, block in enumerate(blocks):
            notes = dict(block.notes)
            if block.lang != "powershell" or "skip" in notes or windows["problems"].get(n):
                continue
            where = f"{doc}:{block.line} (powershell, 5.1 run)"
            try:
                what = windows_powershell(block, n, windows, env, pwsh, work)
                out.append(f"ok   {where}: {what}")
                ran["powershell 5.1 run"] += 1
                passed += 1
            except (Failure, subprocess.TimeoutExpired, OSError) as e:
                out.append(f"FAIL {where}: {e}")
                failures += 1
    shutil.rmtree(work, ignore_errors=True)
    if namespaces:
        subprocess.run(["umount", "-l", work], check=False)
        os.rmdir(work)
    counts = ", ".join(f"{lang} {k}" for lang, k in sorted(ran.items()))
    summary = [f"{doc} ({language(doc)}): {sum(ran.values())} blocks ran ({counts}); "
                   f"{len(only_written)} written to a file for later blocks; "
                   f"{len(shown)} shown, not run"]
    summary += [f"  not run: {x}" for x in shown]
    return out, passed, failures, summary


def print_blocks(args):
    """doc_examples.py --blocks FILE LANG [HEADING]: the blocks of one
    language of a Markdown document (under headings that start with HEADING),
    as this test reads them, NUL after each: the one reading the other checks
    take too."""
    if len(args) not in (2, 3):
        sys.exit("usage: doc_examples.py --blocks FILE LANG [HEADING]")
    with open(args[0], encoding="utf-8") as f:
        blocks = markdown_blocks(f.read())
    for b in blocks:
        if b.lang == args[1] and b.heading.startswith(args[2] if len(args) == 3 else ""):
            sys.stdout.write(b.text + "\0")


def main():
    global namespaces, checks_folder, output_folder
    args = sys.argv[1:]
    if args[:1] == ["--blocks"]:
        return print_blocks(args[1:])
    pwsh = None
    if args and args[0].startswith("--pwsh="):
        pwsh = args.pop(0)[len("--pwsh="):] or None
    if len(args) < 2:
        sys.exit("usage: doc_examples.py [--pwsh=PATH] OCTOVUELCO DOCUMENT...")
    namespaces = can_use_namespaces()
    if namespaces and not os.environ.get("OCTOVUELCO_DOC_NAMESPACE"):
        # A mount namespace of its own, where each document's folder is a
        # tmpfs of bounded size that goes when this process does.
        os.environ["OCTOVUELCO_DOC_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              os.path.abspath(__file__)] + sys.argv[1:])
    exe = os.path.abspath(args[0])
    docs, problems = {}, []
    for doc in args[1:]:
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        found = []
        docs[doc] = man_blocks(text, found) if doc.endswith((".1", ".1.in")) else \
            markdown_blocks(text, found)
        problems += [f"{doc}:{line}: {why}" for line, why in found]
    # Read first: the documents may live under a folder covered here.
    covered = []
    if namespaces:
        covered, checks_folder = cover_shared_folders(exe)
        output_folder = checks_folder
        exe = os.path.join(checks_folder, "octovuelco")
    # Each simulator's commands as the first document of each language shows
    # them: the Spanish blocks run with the Spanish guide's.
    # Likewise the test benches the guide gives (tb.v, tb.vhd).
    sims, benches = {}, {}
    for doc, blocks in docs.items():
        for b in blocks:
            if "simulator" in dict(b.notes):
                sims.setdefault(language(doc), {}).setdefault(dict(b.notes)["simulator"], b.text)
            if dict(b.notes).get("file") in ("tb.v", "tb.vhd"):
                benches.setdefault(language(doc), {}).setdefault(dict(b.notes)["file"], b.text)
    failures = passed = 0
    for failure in problems + same_code(docs):
        print(f"FAIL {failure}", flush=True)
        failures += 1
    if not pwsh and os.environ.get("CI"):
        print("FAIL pwsh (PowerShell 7) not found, and CI is set: the PowerShell recipes must run "
              "here (scripts/setup.sh test installs it where the .NET SDK is)", flush=True)
        failures += 1
    summary = []
    # Each document in a folder of its own, two at a time, each in a process
    # of its own (the commands' file-size limit is set between fork and exec,
    # which threads would make unsafe): most of the time is a simulator or
    # pwsh, a core each.
    with concurrent.futures.ProcessPoolExecutor(
            max_workers=2, mp_context=multiprocessing.get_context("fork")) as pool:
        # The longest first, so that the short ones fill in beside them.
        results = {doc: pool.submit(document, doc, blocks, exe, pwsh, sims.get(language(doc), {}),
                                    benches.get(language(doc), {}))
                   for doc, blocks in sorted(docs.items(), key=lambda d: -len(d[1]))}
        for doc in docs:
            lines, ok, failed, said = results[doc].result()
            print("\n".join(lines), flush=True)
            passed += ok
            failures += failed
            summary += said
    if pwsh:
        _, version = run([pwsh, "-NoProfile", "-Command", "$PSVersionTable.PSVersion.ToString()"],
                         None, None)
        summary.insert(0, f"PowerShell blocks ran under {pwsh} {version.strip()}")
    else:
        summary.insert(0, "PowerShell blocks not run: no pwsh")
    summary.insert(1, f"Bounds: each command in a PID namespace of its own, nothing left running; "
                      f"each document's folder a tmpfs of {FOLDER_LIMIT >> 20} MiB, and so "
                      f"{', '.join(covered) or 'no shared folder'}; any one file "
                      f"{FILE_LIMIT >> 20} MiB" if namespaces else
                      "Bounds: no namespaces here (not root, or a chroot), so no PID namespace and "
                      "no bounded folder: a process a "
                      "block leaves running is killed with its group only, and only each file's "
                      "size is bounded")
    print("\n".join(summary))
    print(f"{passed} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
