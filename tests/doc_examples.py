#!/usr/bin/env python3
"""Runs every example of the documents given, so that none can rot unseen.

  doc_examples.py [--pwsh=PATH] OCTOVUELCO DOCUMENT...

Markdown: each fenced block runs by its language. Man pages (mdoc): each
literal block (.Bd -literal, .Dl) whose first line is a "$ " command runs as
a console session; any other needs a ".\\" example: LANG" comment before it.
A document's blocks run in order in one scratch folder, which holds
firmware.bin (4096 bytes), SHA256SUMS over it, and octovuelco on PATH, as a
reader would have.

  sh          run with sh -eu
  console     each "$ " line run; the lines after it are what it must print
  powershell  run by pwsh (PowerShell 7) from a file, stopping at the first
              error, as sh -e does; without --pwsh, named as not run
  verilog     run through the simulators' commands that the recipe guide
              shows (blocks with a simulator: note), as written: the block is
              the design, rom.v; a block without "module" is wrapped in one
              (doc_example). This script's only addition is the test bench,
              tb.v (module tb), which dumps each checked memory with
              $writememh. Verilator's C++ is compiled unoptimised, through
              the environment its makefile reads (OPT_FAST and the like).
  vhdl        the package, written to NAME.vhd for the check's package NAME,
              run through the guide's GHDL commands, as written, with a test
              bench of this script's, tb.vhd (entity tb), that dumps what the
              checked function returns
  make        a Makefile in a folder of its own, holding firmware.bin and the
              files that file: notes wrote: make
  cmake       a CMakeLists.txt in such a folder (project() added if missing):
              configured and built in its build/
  text, bat, tcl: shown, never run (output or a form; cmd's; Vivado's)

Comments just before a block (<!-- ... --> in Markdown, .\\" in a man page):
  skip: WHY             the block is not run, and WHY says why
  file: NAME            the block is only written to NAME, for later blocks
  then: COMMAND         a shell command that must succeed after the block, in
                        the block's folder
  simulator: NAME       an sh block holding the commands that run a test bench
                        tb.v and a design rom.v (or tb.vhd) under NAME: run
                        for every verilog (or vhdl) block
  check: MODULE.MEM holds FILE as FORM[, then zeros to DEPTH][; ...]
                        after a verilog block: the memory MEM of MODULE (a
                        path, for one inside an instance), dumped
                        by $writememh, holds FILE's bytes as FORM: bytes,
                        N-bit little-endian words, N-bit big-endian words, or
                        byte lane K of L
  check: PKG.FUNC("NAME") : TYPE holds FILE as FORM
                        after a vhdl block: what the function returns

A document and its translation (NAME.md and NAME.es.md, both given) must
hold the same code: every block of one has an identical block in the other,
comments inside the code aside.

Every command runs in a process group of its own, killed whole on a timeout,
with a file-size limit; a console block whose shell ends before its last
command fails. A failure names the document, the line of the block and what
went wrong. At the end, each document's blocks are counted by language, and
those shown but not run are listed with their reasons.
"""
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
# Comments, which a translation may translate: whole lines, and for the HDLs
# what follows the comment mark.
LINE_COMMENT = {"sh": "#", "make": "#", "cmake": "#", "powershell": "#", "tcl": "#",
                "bat": "rem ", "verilog": "//", "vhdl": "--"}


class Block:
    def __init__(self, lang, text, line, notes):
        self.lang, self.text, self.line = lang, text, line
        self.notes = notes  # (kind, value) from the comments before it


def note(line):
    m = re.match(r"(skip|file|then|check|example|simulator):\s*(.*?)\s*$", line)
    return (m.group(1), m.group(2)) if m else None


def markdown_blocks(text):
    blocks, notes, lines = [], [], text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r"<!--\s*(.*?)\s*-->\s*$", line)
        fence = re.match(r"(\s*)```(\w*)\s*$", line)
        if m and note(m.group(1)):
            notes.append(note(m.group(1)))
        elif fence:
            start = i + 1
            i += 1
            while i < len(lines) and not re.match(r"\s*```\s*$", lines[i]):
                i += 1
            # A block inside a list item, indented with it.
            indent = len(fence.group(1))
            body = [x[indent:] if x[:indent].isspace() else x for x in lines[start:i]]
            blocks.append(Block(fence.group(2), "\n".join(body) + "\n", start, notes))
            notes = []
        elif line.strip():
            notes = []
        i += 1
    return blocks


def unroff(s):
    for a, b in (("\\(dq", '"'), ("\\(aq", "'"), ("\\(mu", "x"), ("\\-", "-"), ("\\&", ""),
                 ("\\e", "\\")):
        s = s.replace(a, b)
    return s


def man_blocks(text):
    blocks, notes, section, lines = [], [], "", text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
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


def run(cmd, cwd, env, timeout=TIMEOUT):
    """Runs cmd (a list, or a string for sh) in a session of its own, under
    the file-size limit, its output to a file under the same limit; the whole
    group is killed at the timeout, and whatever it left running at the end."""
    with tempfile.TemporaryFile() as out:
        p = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                             stderr=subprocess.STDOUT, shell=isinstance(cmd, str),
                             start_new_session=True, preexec_fn=limit_child)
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


def read_dump(path):
    got, at = {}, 0
    with open(path) as f:
        for token in re.sub(r"//[^\n]*", "", f.read()).split():
            if token.startswith("@"):
                at = int(token[1:], 16)
                continue
            got[at] = token.lower()
            at += 1
    return [got.get(k) for k in range(max(got) + 1)] if got else []


def compare(got, want, what):
    want_text = [format(w, "x") for w in want]
    got_norm = [None if g is None else (g.lstrip("0") or "0") for g in got]
    if got_norm != want_text:
        k = next((k for k in range(max(len(got_norm), len(want_text)))
                  if k >= len(got_norm) or k >= len(want_text) or got_norm[k] != want_text[k]), 0)
        show = lambda s: s[k] if k < len(s) else "nothing"
        raise Failure(f"{what}: {len(got_norm)} words loaded, {len(want_text)} wanted; "
                      f"word {k} is {show(got_norm)}, wanted {show(want_text)}")


# Which language each simulator of the guide runs.
SIMULATES = {"Icarus Verilog": "verilog", "Verilator": "verilog", "GHDL": "vhdl"}


def simulate(lang, sims, cwd, env, outputs):
    """Runs the guide's commands for each simulator of lang, as written, with
    the outputs of the run before removed; yields each one's name once it has
    run, for its outputs to be checked."""
    found = [(name, text) for name, text in sims.items() if SIMULATES.get(name) == lang]
    if not found:
        raise Failure(f"no document given shows the commands that run a {lang} test bench "
                      "(a sh block with a simulator: note)")
    for name, text in found:
        for out in outputs:
            if os.path.exists(os.path.join(cwd, out)):
                os.remove(os.path.join(cwd, out))
        expect_ok(["sh", "-eu", "-c", text], cwd, env, f"{name}, as the guide runs it")
        yield name


def verilog(block, cwd, env, sims):
    source = block.text if re.search(r"\bmodule\b", block.text) else \
        f"module doc_example;\n{block.text}endmodule\n"
    checks = [c.strip() for kind, v in block.notes if kind == "check" for c in v.split(";")]
    if not checks:
        raise Failure("a verilog block needs a check: comment saying what it loads")
    parsed = []
    for c in checks:
        m = re.fullmatch(r"(\w+)\.([\w.]+) holds (\S+) as (.+)", c)
        if not m:
            raise Failure(f"cannot read the check '{c}'")
        parsed.append(m.groups())
    top = parsed[0][0]
    outputs = [f"doc_mem{k}.out" for k in range(len(parsed))]
    dumps = "".join(f'    $writememh("{out}", u.{p[1]});\n' for out, p in zip(outputs, parsed))
    with open(os.path.join(cwd, "rom.v"), "w") as f:
        f.write(source)
    with open(os.path.join(cwd, "tb.v"), "w") as f:
        f.write(f"module tb;\n  {top} u();\n  initial begin\n    #1;\n{dumps}"
                "    $finish;\n  end\nendmodule\n")
    # Verilator's C++ unoptimised, in a tenth of the time: make takes
    # MAKEFLAGS's variables as if they were on its command line.
    sim_env = dict(env, MAKEFLAGS="OPT_FAST=-O0 OPT_SLOW=-O0 OPT_GLOBAL=-O0")
    names = []
    for name in simulate("verilog", sims, cwd, sim_env, outputs):
        for out, (_, mem, data, form) in zip(outputs, parsed):
            with open(os.path.join(cwd, data), "rb") as f:
                want = words(f.read(), form)
            compare(read_dump(os.path.join(cwd, out)), want, f"{name}, {mem}")
        names.append(name)
    return " and ".join(names) + ": " + "; ".join(checks)


def vhdl(block, cwd, env, sims):
    checks = [v for kind, v in block.notes if kind == "check"]
    if not checks:
        raise Failure("a vhdl block needs a check: comment saying what it loads")
    for c in checks:
        m = re.fullmatch(r'(\w+)\.(\w+)\("([^"]+)"\) : (\w+) holds (\S+) as (.+)', c)
        if not m:
            raise Failure(f"cannot read the check '{c}'")
        pkg, func, name, typ, data, form = m.groups()
        with open(os.path.join(cwd, f"{pkg}.vhd"), "w") as f:
            f.write(block.text)
        with open(os.path.join(cwd, "tb.vhd"), "w") as f:
            f.write(f"""library ieee;
use ieee.std_logic_1164.all;
use std.textio.all;
use work.{pkg}.all;
entity tb is
end entity;
architecture dump of tb is
  constant mem : {typ} := {func}("{name}");
begin
  process
    file dump : text open write_mode is "doc_vhdl.out";
    variable l : line;
  begin
    for i in mem'range loop
      hwrite(l, mem(i));
      writeline(dump, l);
    end loop;
    wait;
  end process;
end architecture;
""")
        with open(os.path.join(cwd, data), "rb") as f:
            want = words(f.read(), form)
        for sim in simulate("vhdl", sims, cwd, env, ["doc_vhdl.out"]):
            compare(read_dump(os.path.join(cwd, "doc_vhdl.out")), want, f"{sim}, {func}")
    return "GHDL: " + "; ".join(checks)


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


# PowerShell, stopping at the first error as sh -e does, native commands too.
PWSH_PRELUDE = "$ErrorActionPreference = 'Stop'\n$PSNativeCommandUseErrorActionPreference = $true\n"


class NotRun(Exception):
    """A block shown and not run, and why."""


def run_block(block, cwd, env, n, written, sims, pwsh):
    notes = dict(block.notes)
    if "skip" in notes:
        raise NotRun(notes["skip"])
    if block.lang in SHOWN:
        raise NotRun(SHOWN[block.lang])
    if "file" in notes:
        with open(os.path.join(cwd, notes["file"]), "w") as f:
            f.write(block.text)
        written.append(notes["file"])
        return "written to " + notes["file"]
    if "simulator" in notes:
        if block.lang != "sh" or notes["simulator"] not in SIMULATES:
            raise Failure(f"a simulator: note names one of {', '.join(SIMULATES)}, on a sh block")
        return f"the commands of {notes['simulator']}, run for every " \
               f"{SIMULATES[notes['simulator']]} block"
    here = cwd
    if block.lang == "sh":
        expect_ok(["sh", "-eu", "-c", block.text], cwd, env, "the block")
        what = "ran"
    elif block.lang == "console":
        what = console(block, cwd, env)
    elif block.lang == "powershell":
        if not pwsh:
            raise NotRun("pwsh (PowerShell 7) not found: scripts/setup.sh test installs it where "
                         "the .NET SDK is")
        script = os.path.join(cwd, f"doc_{n}.ps1")
        with open(script, "w") as f:
            f.write(PWSH_PRELUDE + block.text)
        expect_ok([pwsh, "-NoLogo", "-NoProfile", "-NonInteractive", "-File", script], cwd, env,
                  "pwsh")
        what = "ran under pwsh"
    elif block.lang == "verilog":
        what = verilog(block, cwd, env, sims)
    elif block.lang == "vhdl":
        what = vhdl(block, cwd, env, sims)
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
    for kind, value in block.notes:
        if kind == "then":
            expect_ok(value, here, env, f"then: {value}")
            what += f"; then: {value}"
    return what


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


def main():
    args = sys.argv[1:]
    pwsh = None
    if args and args[0].startswith("--pwsh="):
        pwsh = args.pop(0)[len("--pwsh="):] or None
    if len(args) < 2:
        sys.exit("usage: doc_examples.py [--pwsh=PATH] OCTOVUELCO DOCUMENT...")
    exe = os.path.abspath(args[0])
    docs = {}
    for doc in args[1:]:
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        docs[doc] = man_blocks(text) if doc.endswith((".1", ".1.in")) else markdown_blocks(text)
    # Each simulator's commands as the first document to show them has them
    # (a translation holds the same).
    sims = {}
    for blocks in docs.values():
        for b in blocks:
            if "simulator" in dict(b.notes):
                sims.setdefault(dict(b.notes)["simulator"], b.text)
    failures = passed = 0
    for failure in same_code(docs):
        print(f"FAIL {failure}", flush=True)
        failures += 1
    summary = []
    for doc, blocks in docs.items():
        work = tempfile.mkdtemp(prefix="octovuelco-doc-")
        bindir = os.path.join(work, ".bin")
        os.makedirs(bindir)
        os.symlink(exe, os.path.join(bindir, "octovuelco"))
        env = {"PATH": bindir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
               "HOME": work, "LC_ALL": "C.UTF-8", "TMPDIR": work}
        with open(os.path.join(work, "firmware.bin"), "wb") as f:
            f.write(random.Random(4096).randbytes(4096))
        # As a release's SHA256SUMS lists its files, with sha256sum's own format.
        expect_ok("sha256sum firmware.bin > SHA256SUMS", work, env, "sha256sum")
        written, ran, shown = [], Counter(), []
        for n, block in enumerate(blocks):
            missing = [t for t in TOOLS.get(block.lang, []) if shutil.which(t) is None]
            where = f"{doc}:{block.line} ({block.lang})"
            try:
                if missing and block.lang not in SHOWN and "skip" not in dict(block.notes):
                    raise Failure(f"needs {', '.join(missing)} (scripts/setup.sh test)")
                print(f"ok   {where}: {run_block(block, work, env, n, written, sims, pwsh)}",
                      flush=True)
                ran[block.lang] += 1
                passed += 1
            except NotRun as e:
                shown.append(f"{where}: {e}")
            except (Failure, subprocess.TimeoutExpired, OSError) as e:
                print(f"FAIL {where}: {e}", flush=True)
                failures += 1
        shutil.rmtree(work, ignore_errors=True)
        counts = ", ".join(f"{lang} {k}" for lang, k in sorted(ran.items()))
        summary.append(f"{doc} ({language(doc)}): {sum(ran.values())} blocks ran ({counts}); "
                       f"{len(shown)} shown, not run")
        summary += [f"  not run: {x}" for x in shown]
    if pwsh:
        _, version = run([pwsh, "-NoProfile", "-Command", "$PSVersionTable.PSVersion.ToString()"],
                         None, None)
        summary.insert(0, f"PowerShell blocks ran under {pwsh} {version.strip()}")
    else:
        summary.insert(0, "PowerShell blocks not run: no pwsh")
    print("\n".join(summary))
    print(f"{passed} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
