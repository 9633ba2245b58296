"""What a block's output must hold, worked out here from the source's bytes,
never by the tools the recipes use: the words of a $readmemh text, a MIF by
Intel's grammar, a COE by AMD's, and srec_cat's own writing of the same
bytes to compare with."""
import os
import re
import subprocess
import tempfile

from docs.notes import MAKES_COPY, MAKES_DUMP, MAKES_TEXT, MAKES_VENDOR
from docs.sandbox import Failure


def words(data, form):
    """The words of form that the bytes data make, the last word padded with
    zeros, as every recipe that makes words pads it."""
    m = re.fullmatch(r"(bytes|(\d+)-bit (little|big)-endian words(?:, chip (\d+) of (\d+))?"
                     r"|byte lane (\d+) of (\d+))(?:, then zeros to (\d+))?", form)
    if not m:
        raise Failure(f"unknown form '{form}'")
    if m.group(1) == "bytes":
        out = list(data)
    elif m.group(2):
        n = int(m.group(2)) // 8
        data = data + bytes(-len(data) % n)
        out = [int.from_bytes(data[k:k + n], m.group(3)) for k in range(0, len(data), n)]
        if m.group(4):
            out = out[int(m.group(4))::int(m.group(5))]
    else:
        lanes = int(m.group(7))
        out = list((data + bytes(-len(data) % lanes))[int(m.group(6))::lanes])
    if m.group(8):
        out += [0] * (int(m.group(8)) - len(out))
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


def whole_words(loaded, form, name):
    """Fails unless every word is written with all its digits: $readmemh
    zero-extends a short word at its top, so a last word cut short reads as
    a whole one in one byte order and misplaces its bytes in the other."""
    m = re.match(r"(\d+)-bit", form)
    digits = int(m.group(1)) // 4 if m else 2
    for k, w in enumerate(loaded):
        if w is not None and len(w) != digits:
            raise Failure(f"{name}: word {k} is {w}, {len(w)} digits where a word of {form} "
                          f"has {digits}")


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
        loaded = read_dump(os.path.join(folder, name))
        whole_words(loaded, form, name)
        compare(loaded, [None] * int(start or 0) + words(read(source), form), name)
        if name.endswith(".mem") and form != "bytes" and ", chip " not in form:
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
    source = source + bytes(-len(source) % n)  # the last word padded, as the recipes pad it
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
    if width > 64:
        return  # srec_cat reads and writes no MIF of words wider than 64 bits
    n = width // 8
    # A 64-bit word with its top bit set srec_cat reads as 7FFF...FF (a
    # signed long's largest): read back to 32 bits.
    if width <= 32:
        back = subprocess.run(["srec_cat", path, "-Memory_Initialization_File", "-o", "-",
                               "-binary"], capture_output=True)
        if back.returncode != 0:
            raise Failure(f"srec_cat cannot read {name}: {back.stderr.decode()[-500:]}")
        expected = b"".join(w.to_bytes(n, "little") for w in want) + \
            bytes(n * (want_depth - len(want)))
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
    if form_width(form)[0] > 64:
        return  # srec_cat's -byte-swap and -VMem stop at 64 bits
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
