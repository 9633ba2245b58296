#!/usr/bin/env python3
"""Runs every example of the documents given, so that none can rot unseen.

  doc_examples.py OCTOVUELCO DOCUMENT...

Markdown: each fenced block runs by its language. Man pages (mdoc): each
literal block (.Bd -literal, .Dl) whose first line is a "$ " command runs as
a console session; any other needs a ".\\" example: LANG" comment before it.
A document's blocks run in order in one scratch folder, which holds
firmware.bin (4096 bytes) and octovuelco on PATH, as a reader would have.

  sh        run with sh -eu
  console   each "$ " line run; the lines after it are what it must print
  verilog   through Icarus Verilog and Verilator; a block without "module"
            is wrapped in one (doc_example)
  vhdl      analysed, and run through a test bench, by GHDL
  make      a Makefile in a folder of its own, holding firmware.bin and the
            files that file: notes wrote: make
  cmake     a CMakeLists.txt in such a folder (project() added if missing):
            configured and built in its build/
  text, powershell, bat, tcl: shown, never run (another system's, or output)

Comments just before a block (<!-- ... --> in Markdown, .\\" in a man page):
  skip: WHY             the block is not run, and WHY says what runs it instead
  file: NAME            the block is only written to NAME, for later blocks
  then: COMMAND         a shell command that must succeed after the block, in
                        the block's folder
  check: MODULE.MEM holds FILE as FORM[, then zeros to DEPTH][; ...]
                        after a verilog block: the memory MEM of MODULE (a
                        path, for one inside an instance), dumped
                        by $writememh, holds FILE's bytes as FORM: bytes,
                        N-bit little-endian words, N-bit big-endian words, or
                        byte lane K of L
  check: PKG.FUNC("NAME") : TYPE holds FILE as FORM
                        after a vhdl block: what the function returns
A failure names the document, the line of the block and what went wrong.
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

RUN = {"sh", "console", "verilog", "vhdl", "make", "cmake"}
SHOWN = {"text", "powershell", "bat", "tcl"}
TOOLS = {"verilog": ["iverilog", "vvp", "verilator"], "vhdl": ["ghdl"], "make": ["make"],
         "cmake": ["cmake"]}


class Block:
    def __init__(self, lang, text, line, notes):
        self.lang, self.text, self.line = lang, text, line
        self.notes = notes  # (kind, value) from the comments before it


def note(line):
    m = re.match(r"(skip|file|then|check|example):\s*(.*?)\s*$", line)
    return (m.group(1), m.group(2)) if m else None


def markdown_blocks(text):
    blocks, notes, lines = [], [], text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r"<!--\s*(.*?)\s*-->\s*$", line)
        fence = re.match(r"```(\w*)\s*$", line)
        if m and note(m.group(1)):
            notes.append(note(m.group(1)))
        elif fence:
            start = i + 1
            i += 1
            while i < len(lines) and not re.match(r"```\s*$", lines[i]):
                i += 1
            blocks.append(Block(fence.group(1), "\n".join(lines[start:i]) + "\n", start, notes))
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


def run(cmd, cwd, env, timeout=300):
    p = subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=timeout, shell=isinstance(cmd, str))
    return p.returncode, p.stdout.decode("utf-8", "replace")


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


def verilog(block, cwd, env, n):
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
    dumps = "".join(f'    $writememh("doc_mem{k}.out", u.{p[1]});\n' for k, p in enumerate(parsed))
    with open(os.path.join(cwd, f"doc_{n}.v"), "w") as f:
        f.write(source)
    with open(os.path.join(cwd, f"doc_check_{n}.v"), "w") as f:
        f.write(f"module doc_check;\n  {top} u();\n  initial begin\n    #1;\n{dumps}"
                "    $finish;\n  end\nendmodule\n")
    files = [f"doc_{n}.v", f"doc_check_{n}.v"]
    sims = [("Icarus Verilog", [["iverilog", "-g2012", "-s", "doc_check", "-o", f"doc_{n}.vvp"] + files,
                                ["vvp", "-n", f"doc_{n}.vvp"]]),
            ("Verilator", [["verilator", "--binary", "-Wno-fatal", "-Wno-lint", "-Wno-style",
                            "-MAKEFLAGS", "OPT_FAST=-O0 OPT_SLOW=-O0 OPT_GLOBAL=-O0",
                            "--top-module", "doc_check", "-Mdir", f"doc_obj_{n}"] + files,
                           [f"doc_obj_{n}/Vdoc_check"]])]
    for name, steps in sims:
        for k in range(len(parsed)):
            if os.path.exists(os.path.join(cwd, f"doc_mem{k}.out")):
                os.remove(os.path.join(cwd, f"doc_mem{k}.out"))
        for step in steps:
            expect_ok(step, cwd, env, name)
        for k, (_, mem, data, form) in enumerate(parsed):
            with open(os.path.join(cwd, data), "rb") as f:
                want = words(f.read(), form)
            compare(read_dump(os.path.join(cwd, f"doc_mem{k}.out")), want, f"{name}, {mem}")
    return "Icarus Verilog and Verilator: " + "; ".join(checks)


def vhdl(block, cwd, env, n):
    checks = [v for kind, v in block.notes if kind == "check"]
    with open(os.path.join(cwd, f"doc_{n}.vhd"), "w") as f:
        f.write(block.text)
    opts = ["--std=08"]
    expect_ok(["ghdl", "-a"] + opts + [f"doc_{n}.vhd"], cwd, env, "ghdl -a")
    for c in checks:
        m = re.fullmatch(r'(\w+)\.(\w+)\("([^"]+)"\) : (\w+) holds (\S+) as (.+)', c)
        if not m:
            raise Failure(f"cannot read the check '{c}'")
        pkg, func, name, typ, data, form = m.groups()
        with open(os.path.join(cwd, f"doc_check_{n}.vhd"), "w") as f:
            f.write(f"""library ieee;
use ieee.std_logic_1164.all;
use std.textio.all;
use work.{pkg}.all;
entity doc_check is
end entity;
architecture dump of doc_check is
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
        expect_ok(["ghdl", "-a"] + opts + [f"doc_check_{n}.vhd"], cwd, env, "ghdl -a")
        expect_ok(["ghdl", "-e"] + opts + ["doc_check"], cwd, env, "ghdl -e")
        expect_ok(["ghdl", "-r"] + opts + ["doc_check"], cwd, env, "ghdl -r")
        with open(os.path.join(cwd, data), "rb") as f:
            want = words(f.read(), form)
        compare(read_dump(os.path.join(cwd, "doc_vhdl.out")), want, f"GHDL, {func}")
    return "GHDL: " + ("; ".join(checks) or "analysed")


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
    # One shell, as at a prompt: $? and the folder carry over.
    mark = "@@octovuelco-doc-example@@"
    script = "exec 2>&1\n" + "".join(
        f"s=$?; printf '\\n{mark}\\n'; (exit $s); {cmd}\n" for cmd, _ in session)
    _, out = run(["sh", "-c", script], cwd, env)
    outputs = re.split(r"\n" + re.escape(mark) + r"\n", out)[1:]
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


def run_block(block, cwd, env, n, written):
    notes = dict(block.notes)
    if "skip" in notes:
        return "not run: " + notes["skip"]
    if "file" in notes:
        with open(os.path.join(cwd, notes["file"]), "w") as f:
            f.write(block.text)
        written.append(notes["file"])
        return "written to " + notes["file"]
    here = cwd
    if block.lang == "sh":
        expect_ok(["sh", "-eu", "-c", block.text], cwd, env, "the block")
        what = "ran"
    elif block.lang == "console":
        what = console(block, cwd, env)
    elif block.lang == "verilog":
        what = verilog(block, cwd, env, n)
    elif block.lang == "vhdl":
        what = vhdl(block, cwd, env, n)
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
                      f"({', '.join(sorted(RUN | SHOWN))})")
    for kind, value in block.notes:
        if kind == "then":
            expect_ok(value, here, env, f"then: {value}")
            what += f"; then: {value}"
    return what


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: doc_examples.py OCTOVUELCO DOCUMENT...")
    exe = os.path.abspath(sys.argv[1])
    failures = passed = 0
    for doc in sys.argv[2:]:
        with open(doc, encoding="utf-8") as f:
            text = f.read()
        blocks = man_blocks(text) if doc.endswith((".1", ".1.in")) else markdown_blocks(text)
        work = tempfile.mkdtemp(prefix="octovuelco-doc-")
        bindir = os.path.join(work, ".bin")
        os.makedirs(bindir)
        os.symlink(exe, os.path.join(bindir, "octovuelco"))
        env = {"PATH": bindir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
               "HOME": work, "LC_ALL": "C.UTF-8", "TMPDIR": work}
        with open(os.path.join(work, "firmware.bin"), "wb") as f:
            f.write(random.Random(4096).randbytes(4096))
        written = []
        for n, block in enumerate(blocks):
            if block.lang in SHOWN and "skip" not in dict(block.notes):
                continue
            missing = [t for t in TOOLS.get(block.lang, []) if shutil.which(t) is None]
            where = f"{doc}:{block.line} ({block.lang})"
            try:
                if missing:
                    raise Failure(f"needs {', '.join(missing)} (scripts/setup.sh test)")
                print(f"ok   {where}: {run_block(block, work, env, n, written)}", flush=True)
                passed += 1
            except (Failure, subprocess.TimeoutExpired, OSError) as e:
                print(f"FAIL {where}: {e}", flush=True)
                failures += 1
        shutil.rmtree(work, ignore_errors=True)
    print(f"{passed} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
