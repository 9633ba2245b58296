#!/usr/bin/env python3
"""Times the memory-image guide's text recipes, each PowerShell form beside
its sh form, on random images of 64 KiB, 1 MiB and 16 MiB, and prints a table.

  bench/recipes.py [--pwsh=PATH] [--guide=FILE] [--limit=SECONDS] [--sizes=1MiB,...] [OCTOVUELCO]

The blocks are taken from the guide (doc/memory-images.md unless --guide says
another, such as an older one from git show), so what is timed is what a
reader pastes. Each runs in a folder holding firmware.bin and its dump
firmware.hex, the page cache warm. A PowerShell block is timed inside one
pwsh, without its start-up (about 0.3 s, printed apart); an sh block as a
whole sh -c. A run past --limit (120 s) is stopped and shown as such. A block that names
its memory's depth is timed with the file's own (0), since the sizes vary;
one that reads another recipe's file has it made first, untimed. A block
that refuses fails here: its time is shown as "failed". --sizes picks among
64KiB, 1MiB and 16MiB (all three unless given).
"""
import os
import random
import re
import shutil
import subprocess
import tempfile
import time

import cli

# Each recipe by a name its blocks write (the first block that holds it is
# timed), the name that one it reads writes, and the memory's width and byte
# order where they are set apart from the block's own; the first dump, as the
# baseline.
RECIPES = [("first dump", "firmware.hex.tmp", None, None),
           ("lines of 16, and bytes", "firmware.lines.hex", None, None),
           ("32-bit words, one per line", "firmware$width.mem", None, None),
           ("64-bit big-endian words, one per line", "firmware$width.mem", None, ("64", "big")),
           ("byte lanes", "lane3.hex", None, None),
           ("2 interleaved memories, 32-bit words", "chip0.mem", None, None),
           ("Quartus .mif, 32-bit words", "firmware.mif", None, None),
           ("Quartus .mif, 128-bit words", "firmware.mif", None, ("128", "little")),
           ("Vivado .coe, 16-bit words", "firmware.coe", None, None),
           ("at a base address", "bank1.mem", "firmware$width.mem", None)]
SIZES = [("64 KiB", 64 << 10), ("1 MiB", 1 << 20), ("16 MiB", 16 << 20)]
# Measures the block alone, in the session's scope, as pasted.
TIMER = """$block = [Console]::In.ReadToEnd()
$PSNativeCommandUseErrorActionPreference = $true
$t = [Diagnostics.Stopwatch]::StartNew()
. ([scriptblock]::Create($block))
$t.Stop()
"@@ $($t.Elapsed.TotalSeconds) $($Error.Count)"
"""


def blocks(guide):
    """The guide's fenced blocks: (language, text)."""
    return re.findall(r"^```(\w+)\n(.*?)^```$", open(guide, encoding="utf-8").read(), re.M | re.S)


def pick(found, lang, name):
    for block_lang, text in found:
        if block_lang == lang and name in text:
            return text
    return None


def as_timed(text, memory=None):
    """The block with its memory as deep as the file, and of the width and
    byte order given, set as a reader sets them."""
    text = re.sub(r"(\$depth = |depth=)\d+", r"\g<1>0", text)
    if memory:
        width, order = memory
        text = re.sub(r"(\$width = |\bwidth=)\d+", lambda m: m.group(1) + width, text)
        text = re.sub(r"\$little = \$(?:true|false)", "$little = $" + str(order == "little").lower(),
                      text)
        text = re.sub(r"\border=(?:little|big)", "order=" + order, text)
    return text


def timed_pwsh(pwsh, text, folder, limit):
    with tempfile.TemporaryFile() as given:
        given.write(text.encode())
        given.seek(0)
        try:
            out = subprocess.run([pwsh, "-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
                                  TIMER], cwd=folder, stdin=given, capture_output=True, text=True,
                                 timeout=limit).stdout
        except subprocess.TimeoutExpired:
            return f"> {limit} s"
    m = re.search(r"@@ (\S+) (\d+)", out)
    if not m or m.group(2) != "0":
        return "failed"
    return f"{float(m.group(1)):.2f} s"


def timed_sh(text, folder, limit):
    start = time.monotonic()
    try:
        code = subprocess.run(["sh", "-eu", "-c", text], cwd=folder, timeout=limit,
                              capture_output=True).returncode
    except subprocess.TimeoutExpired:
        return f"> {limit} s"
    return "failed" if code else f"{time.monotonic() - start:.2f} s"


def main():
    opts, exe, here = cli.arguments()
    pwsh = opts.get("pwsh") or shutil.which("pwsh") or os.path.expanduser("~/.dotnet/tools/pwsh")
    guide = opts.get("guide", os.path.join(here, "doc/memory-images.md"))
    limit = int(opts.get("limit", 120))
    sizes = [x for x in SIZES if x[0].replace(" ", "") in opts.get("sizes", "64KiB,1MiB,16MiB").split(",")]
    found = blocks(guide)
    work = tempfile.mkdtemp(prefix="octovuelco-recipes-")
    bindir = os.path.join(work, "bin")
    os.makedirs(bindir)
    os.symlink(exe, os.path.join(bindir, "octovuelco"))
    os.environ["PATH"] = bindir + os.pathsep + os.environ["PATH"]
    start = time.monotonic()
    subprocess.run([pwsh, "-NoProfile", "-Command", "$null"], check=True)
    print(f"pwsh start-up, not counted below: {time.monotonic() - start:.2f} s")
    print(f"| recipe | image | PowerShell 7 ({os.path.basename(pwsh)}) | sh |")
    print("|---|---|---|---|")
    try:
        for label, size in sizes:
            data = random.Random(size).randbytes(size)
            for name, marker, needs, memory in RECIPES:
                times = []
                for lang in ("powershell", "sh"):
                    text = pick(found, lang, marker)
                    if text is None:
                        times.append("not in the guide")
                        continue
                    folder = os.path.join(work, f"{lang}-{size}")
                    shutil.rmtree(folder, ignore_errors=True)
                    os.makedirs(folder)
                    with open(os.path.join(folder, "firmware.bin"), "wb") as f:
                        f.write(data)
                    with open(os.path.join(folder, "firmware.hex"), "wb") as f:
                        subprocess.run([exe, "firmware.bin"], cwd=folder, stdout=f, check=True)
                    # The first dump refuses to replace a firmware.hex: it meets none.
                    if marker == "firmware.hex.tmp":
                        os.remove(os.path.join(folder, "firmware.hex"))
                    if needs:
                        subprocess.run(["sh", "-eu", "-c", pick(found, "sh", needs)], cwd=folder,
                                       check=True)
                    text = as_timed(text, memory)
                    times.append(timed_pwsh(pwsh, text, folder, limit) if lang == "powershell"
                                 else timed_sh(text, folder, limit))
                print(f"| {name} | {label} | {times[0]} | {times[1]} |", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
