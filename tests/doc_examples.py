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
              defaults for writing files (see docs/runners/powershell.py):
              its notes must hold there too. Without --pwsh, named as not
              run; with CI set, that fails.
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
  bat         cmd's: pasted at Wine's cmd prompt, one line a command, with
              the Windows build (octovuelco.exe) on its PATH, each run
              stopped after 20 s (a copy or move that asks waits for ever);
              it fails if a command leaves ERRORLEVEL other than 0. A
              session (C:\\data> lines, then what each prints) must print
              what it shows, blank lines aside. A man page's WINDOWS
              examples are cmd's. Without wine, the Windows build or the
              docs test's Wine prefix (see docs/runners/cmd.py), named as
              not run.
  text, tcl:  shown, never run (output or a form; Vivado's)

Comments just before a block (<!-- ... --> in Markdown, .\\" in a man page),
each of a kind below and with a value of its form (docs/notes.py holds them
all; any other, misspelt or malformed, fails at its line before anything
runs):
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

In a Markdown document, where a step has a Windows form it comes first: the
first shell block under each heading that has a Windows form, and the first
of each step's forms (docs/forms.py), is PowerShell's or cmd's.

Every command runs in a process group of its own, killed whole on a timeout,
with a file-size limit (docs/sandbox.py); a console block whose shell ends
before its last command fails. As root, a command also runs in a PID
namespace of its own, and fails if it leaves a process behind (setsid does
not escape it), and each document's folder is a tmpfs of FOLDER_LIMIT, so
that what its blocks write in all is bounded; elsewhere the summary says
these are not enforced. A failure names the document, the line of the block
and what went wrong. At the end, each document's blocks are counted by language, and
those shown but not run are listed with their reasons.

The code is the package docs/ beside this script; its own tests are
doc_notes_test.py, run in the dev preset.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from docs.suite import main  # noqa: E402

if __name__ == "__main__":
    main(__file__)
