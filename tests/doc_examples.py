#!/usr/bin/env python3
"""Runs every example of the documents given, so that none can rot unseen.

  doc_examples.py [--pwsh=PATH] [--log=FILE] OCTOVUELCO DOCUMENT...
  doc_examples.py --notes

Markdown: each fenced block runs by its language. Man pages (mdoc): each
literal block (.Bd -literal, .Dl) whose first line is a "$ " command runs as
a console session; any other needs a ".\\" example: LANG" comment before it.
A document's blocks run in order in one scratch folder, which holds
firmware.bin (4096 bytes), SHA256SUMS over it, and octovuelco on PATH, as a
reader would have; and what a compiler would have given, linked from
firmware.bin's bytes by docs/fixtures/ (a microcontroller's linker script):
firmware.elf (a vector table before .text and .rodata, and .data's initial
values stored after them, its address in RAM) and its Intel HEX,
firmware.ihex (two blocks, one alignment byte apart), both of them
firmware.bin's image, kept as firmware.reference.bin for the checks.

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
              PowerShell 5.1's, and nothing 6 and 7 added (each on that
              list with its Microsoft page: operators, numeric suffixes
              and 0b, `e and `u{}, ranges of characters, an empty
              argument to a program), and a pwsh7 block must trip on
              something there without its note; exit, relative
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

Comments just before a block (<!-- kind: value --> in Markdown, .\\" kind: value
in a man page) are its notes, which say what it must do; docs/notes.py holds
every kind, its forms and what it asks, and `doc_examples.py --notes` prints
them. Any other comment in the run just before a block (no note, misspelt,
malformed, split over lines, indented, or holding an invisible character) is
an error at its line before anything runs, as are a note before prose or
nothing, notes on a block that is only shown, a note naming a file its block
never writes or reads (fails:, refuses:, keeps:, pads:), a pwsh7: note that
the block does not need or with no 5.1 form before it, and a fence or .Bd
never closed: a comment meant as prose stands apart from blocks.

A block run again to fail (fails:, refuses:, keeps:, pads:) runs as a script
too: an sh block by sh without -e, whose status must be the failure; a
powershell block pasted, then by pwsh -File, which must exit non-zero (a
refusal throws: Write-Error lets a script go on, exit 0). A pasted block
that throws shows its error and the session stays open, as at a prompt; only
exit ends it.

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
those shown but not run are listed with their reasons; --log writes that
summary, and the first line of each failure, to FILE (removed as the run
starts), for CI.

The code is the package docs/ beside this script (docs/README.md, a file
each job); its own tests are docs/self_test.py, run in the dev preset
(docs_self).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from docs.suite import main  # noqa: E402

if __name__ == "__main__":
    main(__file__)
