"""What a block's notes ask of it once it has run: that it made what it
says, and, run again with its inputs changed (its source unreadable, a larger
file, a compiler's file in its way), that it fails and leaves what was there
as it was."""
import hashlib
import os
import random
import re

from docs.blocks import Block
from docs.notes import note_value
from docs.oracle import dump_of, made
from docs.sandbox import Failure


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


def stamps(block, here):
    """What each file a makes: note names is in here before the block runs
    (None: not there), so that a file an earlier block left is not taken for
    this one's."""
    found = {}
    for kind, value in block.notes:
        if kind == "makes":
            path = os.path.join(here, note_value(kind, value).group(1))
            found[path] = stamp(path)
    return found


def stamp(path):
    if not os.path.exists(path):
        return None
    st = os.stat(path)
    return st.st_ino, st.st_mtime_ns, st.st_size


def checked(block, here, n, ctx, runner, drive=None, before=None):
    """Checks what a block's notes say of it, in the folder it ran in (here),
    running it again through its runner where a note asks; before is what
    stamps() found there before it ran. Says what was checked."""
    what = ""
    for kind, value in block.notes:
        if kind == "makes":
            path = os.path.join(here, note_value(kind, value).group(1))
            if (before or {}).get(path) is not None and stamp(path) == before[path]:
                raise Failure(f"makes: {os.path.basename(path)} was there before the block ran, "
                              "and the block did not write it")
            made(value, here)
        elif kind in RUN_AGAIN:
            RUN_AGAIN[kind](block, value, here, n, ctx, runner, drive)
        elif kind == "then":
            ctx.expect_ok(value, here, f"then: {value}")
        else:
            continue
        what += f"; {kind}: {value}"
    return what


def fails(block, value, here, n, ctx, runner, drive):
    """Runs a block again with its source replaced by a folder of that name,
    which no program can read as a file: it must fail, leave the temporary
    file it names nowhere, and change no file that was there."""
    m = note_value("fails", value)
    if not m:
        raise Failure(f"cannot read the fails: note '{value}'")
    source = os.path.join(here, m.group(1))
    temporary = os.path.join(here, m.group(2)) if m.group(2) else None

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
        failed = runner.again(block, n, here, ctx, drive)
        after = files()
    finally:
        os.rmdir(source)
        os.rename(source + ".kept", source)
    if not failed:
        raise Failure(f"with {m.group(1)} a folder, which cannot be read, it did not fail")
    if temporary and os.path.exists(temporary):
        raise Failure(f"a failed run left {m.group(2)} behind")
    changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
    if changed:
        raise Failure(f"a failed run changed {', '.join(changed)}")


def refuses(block, value, here, n, ctx, runner, drive):
    """Runs a block again, after the run that made FILE, with firmware.hex
    the dump of a file of another size (larger than the memory, or empty), or
    with its base address changed: it must fail and leave no FILE, neither a
    new one nor the one before, which a next step would take for the new."""
    m = note_value("refuses", value)
    if not m:
        raise Failure(f"cannot read the refuses: note '{value}'")
    source, target = os.path.join(here, "firmware.hex"), os.path.join(here, m.group(2))
    saved = snapshot(here)
    if m.group(1).startswith("0x"):
        block = with_base(block, m.group(1))
        why = f"with a base of {m.group(1)}"
    else:
        with open(source, "wb") as f:
            f.write(dump_of(random.Random(int(m.group(1))).randbytes(int(m.group(1)))))
        why = f"with firmware.hex of {m.group(1)} bytes"
    try:
        failed = runner.again(block, n, here, ctx, drive)
        left = os.path.exists(target)
    finally:
        restore(here, saved)
    if not failed:
        raise Failure(f"{why}, it did not fail")
    if left:
        raise Failure(f"{why}, it failed but left {m.group(2)}" +
                      (", the one the run before made," if m.group(2) in saved else "") +
                      " for a next step to take")


def snapshot(folder):
    """The files of a folder and their bytes, to put back after a run."""
    found = {}
    for name in os.listdir(folder):
        if os.path.isfile(os.path.join(folder, name)):
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = f.read()
    return found


def restore(folder, saved):
    """Puts a folder's files back as snapshot() found them."""
    for name in os.listdir(folder):
        if os.path.isfile(os.path.join(folder, name)) and name not in saved:
            os.remove(os.path.join(folder, name))
    for name, data in saved.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def with_block_text(block, text):
    return Block(block.lang, text, block.line, block.notes, block.heading, block.lead)


def with_base(block, base):
    """The block with its base address given as base, as a reader sets it."""
    text, k = re.subn(r"(\$base = |\bbase=)0x[0-9A-Fa-f]+", lambda m: m.group(1) + base, block.text)
    if not k:
        raise Failure("a refuses: note gives a base, but the block sets none ($base = or base=)")
    return with_block_text(block, text)


def also(block, value, here, n, ctx, runner, drive):
    """Runs a block again for each memory the note names, its width and byte
    order set as a reader sets them ($width and $little, or width and order):
    each makes: note of it, read with that form (a name holding the width,
    such as firmware32.mem, with the new one), must hold."""
    forms = re.findall(r"as ((\d+)-bit (little|big)-endian words)", value)
    for form, width, order in forms:
        text, k = re.subn(r"(\$width = |\bwidth=)\d+", lambda m: m.group(1) + width, block.text)
        text, j = re.subn(r"\$little = \$(?:true|false)|\border=(?:little|big)",
                          lambda m: (f"$little = ${'true' if order == 'little' else 'false'}"
                                     if m.group().startswith("$") else f"order={order}"), text)
        if not (k and j):
            raise Failure("an also: note, but the block sets no width and byte order "
                          "($width and $little, or width= and order=)")
        saved = snapshot(here)
        try:
            if runner.again(with_block_text(block, text), n, here, ctx, drive):
                raise Failure(f"as {form}, it failed")
            for kind, note in block.notes:
                if kind == "makes":
                    old = re.search(r"\d+-bit (little|big)-endian words", note)
                    old_width = re.match(r"\d+", old.group()).group() if old else None
                    name, rest = note.split(" ", 1)
                    if old_width and old_width in name:
                        name = name.replace(old_width, width)
                    try:
                        made(name + " " + re.sub(r"\d+-bit (little|big)-endian words", form, rest),
                             here)
                    except Failure as e:
                        raise Failure(f"as {form}: {e}")
        finally:
            restore(here, saved)


def tail(block, value, here, n, ctx, runner, drive):
    """Runs a block again with firmware.bin (and its dump, firmware.hex) of a
    size that is not whole words: each makes: note must hold, the last word
    padded with zeros, and no byte lost."""
    m = note_value("tail", value)
    if not m:
        raise Failure(f"cannot read the tail: note '{value}'")
    size = int(m.group(1))
    saved = snapshot(here)
    data = random.Random(size).randbytes(size)
    try:
        with open(os.path.join(here, "firmware.bin"), "wb") as f:
            f.write(data)
        with open(os.path.join(here, "firmware.hex"), "wb") as f:
            f.write(dump_of(data))
        if runner.again(block, n, here, ctx, drive):
            raise Failure(f"with firmware.bin of {size} bytes, it failed")
        for kind, note in block.notes:
            if kind == "makes":
                try:
                    made(note, here)
                except Failure as e:
                    raise Failure(f"with firmware.bin of {size} bytes: {e}")
    finally:
        restore(here, saved)


# What a microcontroller's compiler leaves as NAME.hex beside NAME.bin.
COMPILERS_HEX = b":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n"


def keeps(block, value, here, n, ctx, runner, drive):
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
        failed = runner.again(block, n, here, ctx, drive)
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


def pads(block, value, here, n, ctx, runner, drive):
    """Runs a padding block again with SOURCE as large as the memory, which it
    must pad to itself, and then one byte larger, which it must refuse,
    failing and leaving no OUTPUT (nor its dump), not even the run before's."""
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
            failed = runner.again(block, n, here, ctx, drive)
            if length == size:
                with open(output, "rb") as f:
                    if failed or f.read() != data:
                        raise Failure(f"a {m.group(1)} of {length} bytes, the memory's size, "
                                      f"did not give {m.group(3)} as it is")
            elif not failed:
                raise Failure(f"a {m.group(1)} of {length} bytes, larger than the memory, "
                              f"was not refused")
            elif any(os.path.exists(x) for x in made_here):
                # What the run of the memory's size made is still there: a
                # next step would take it for this run's.
                left = [os.path.basename(x) for x in made_here if os.path.exists(x)]
                raise Failure(f"a {m.group(1)} of {length} bytes, refused, left "
                              f"{', '.join(left)}, made by the run before")
        for x in made_here:
            if os.path.exists(x):
                os.remove(x)
    finally:
        os.remove(source)
        for x in kept:
            os.rename(x + ".kept", x)


def far(block, value, here, n, ctx, runner, drive):
    """Runs a block again with its Intel HEX given one more block, far from
    the others (a microcontroller's option bytes): it must make the same
    OUTPUT as before, without that block or the zeros up to it."""
    m = note_value("far", value)
    if not m:
        raise Failure(f"cannot read the far: note '{value}'")
    source, at, output = os.path.join(here, m.group(1)), int(m.group(2), 16), \
        os.path.join(here, m.group(3))
    with open(source, "rb") as f:
        given = f.read()
    with open(output, "rb") as f:
        want = f.read()
    # An extended linear address record, then 4 bytes there, before the end.
    records = [(4, 0, [at >> 24, (at >> 16) & 0xFF]), (0, at & 0xFFFF, [0x5A, 0xA5, 0x0F, 0xF0])]
    extra = ""
    for kind, address, payload in records:
        body = [len(payload), address >> 8, address & 0xFF, kind] + payload
        extra += ":" + "".join(f"{x:02X}" for x in body + [-sum(body) & 0xFF]) + "\r\n"
    end = given.rindex(b":00000001FF")
    try:
        with open(source, "wb") as f:
            f.write(given[:end] + extra.encode() + given[end:])
        failed = runner.again(block, n, here, ctx, drive)
        with open(output, "rb") as f:
            got = f.read()
    finally:
        with open(source, "wb") as f:
            f.write(given)
        with open(output, "wb") as f:
            f.write(want)
    if failed:
        raise Failure(f"with a block at {m.group(2)} in {m.group(1)}, it failed")
    if got != want:
        raise Failure(f"with a block at {m.group(2)} in {m.group(1)}, {m.group(3)} is "
                      f"{len(got)} bytes, where the {len(want)} of the blocks before are wanted")


# The notes whose check runs the block again, each through its own function.
RUN_AGAIN = {"fails": fails, "refuses": refuses, "keeps": keeps, "pads": pads, "also": also,
             "tail": tail, "far": far}
