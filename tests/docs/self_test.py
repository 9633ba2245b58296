"""The docs test's own tests, in seconds: a note it cannot read must fail,
naming the line, never leave its block unchecked; and each runner's failure
must be reported, naming the document and the line, never pass.

  self_test.py [OCTOVUELCO] [unittest options]
"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from docs.blocks import Block, man_blocks, markdown_blocks  # noqa: E402
from docs.forms import windows_first  # noqa: E402
from docs.paths import missing  # noqa: E402
from docs.runners import Context  # noqa: E402
from docs.sandbox import Failure, Sandbox  # noqa: E402
from docs.suite import document, run_block  # noqa: E402
from docs.windows51 import powershell_problems, pwsh7_problems  # noqa: E402

PWSH = shutil.which("pwsh") or shutil.which(os.path.expanduser("~/.dotnet/tools/pwsh"))
# The built command, given by the test's registration.
OCTOVUELCO = os.path.abspath(sys.argv.pop(1)) if sys.argv[1:2] and \
    not sys.argv[1].startswith("-") else None


class Notes(unittest.TestCase):
    def test_markdown(self):
        cases = [
            # (what, document, the lines named, the notes each block carries)
            ("notes before their block", "<!-- skip: why -->\n<!-- then: true -->\n```sh\ntrue\n```\n",
             [], [[("skip", "why"), ("then", "true")]]),
            ("a misspelt note", "<!-- fial: without a, leaves no b -->\n```sh\ntrue\n```\n", [1], [[]]),
            ("a note one letter short", "<!-- make: a is b -->\n```sh\ntrue\n```\n", [1], [[]]),
            ("a note before a paragraph", "<!-- makes: a is b -->\nWords.\n\n```sh\ntrue\n```\n",
             [1], [[]]),
            ("a note before no block", "Words.\n\n<!-- then: true -->\n", [3], []),
            ("a remark that stands apart", "<!-- a remark -->\nWords.\n\n```sh\ntrue\n```\n", [], [[]]),
            ("a reason in Spanish", "<!-- skip: solo en Windows: la versión -->\n```sh\ntrue\n```\n",
             [], [[("skip", "solo en Windows: la versión")]]),
            ("a Makefile's $@", "<!-- fails: without a.bin, leaves no a.hex.tmp -->\n```make\n"
             "a.hex: a.bin\n\toctovuelco $< > $@.tmp && mv $@.tmp $@\n```\n",
             [], [[("fails", "without a.bin, leaves no a.hex.tmp")]]),
        ]
        # Each way a note can stop reading as one, before the block it checks:
        # an error at its line, never prose.
        keeps = "<!-- keeps: a compiler's firmware.hex -->\n"
        block = "```sh\ncp x firmware.hex\n```\n"
        for what, text, line in [
            ("a comment that is no note", "<!-- a remark -->\n" + block, 1),
            ("no colon", "<!-- keeps a compiler's firmware.hex -->\n" + block, 1),
            ("another separator", "<!-- keeps; a compiler's firmware.hex -->\n" + block, 1),
            ("a zero-width space", "<!-- \u200bkeeps: a compiler's firmware.hex -->\n" + block, 1),
            ("a no-break space", "<!--\u00a0keeps: a compiler's firmware.hex -->\n" + block, 1),
            ("indented", "  " + keeps + block, 1),
            ("over two lines", "<!-- keeps:\na compiler's firmware.hex -->\n" + block, 1),
            ("after a note", keeps + "<!-- keeps a compiler's firmware.hex -->\n" + block, 2),
            ("across a blank line", "<!-- keeps a compiler's firmware.hex -->\n\n" + block, 1),
            ("a file the block never writes", "<!-- keeps: a compiler's firmware.hxe -->\n" + block, 1),
            ("refuses: a file the block never writes",
             "<!-- refuses: a firmware.hex of 9 bytes, leaves no firmware.mfi -->\n"
             "```sh\ncat firmware.hex > firmware.mif\n```\n", 1),
            ("fails: a temporary the block never writes",
             "<!-- fails: without firmware.bin, leaves no firmware.hex.tpm -->\n"
             "```sh\noctovuelco firmware.bin > firmware.hex.tmp\n```\n", 1),
            ("notes on a block only shown", keeps + "```text\ncp x firmware.hex\n```\n", 1),
            ("a fence never closed", "Words.\n\n```sh\ntrue\n", 3),
            ("a fence closed by a shorter one", "````sh\ntrue\n```\n", 1),
            ("a fence not closed before the next", "```sh\ntrue\n\nWords.\n\n```sh\ntrue\n```\n", 1),
            ("a comment never closed", "<!-- keeps: a compiler's\n" + block, 1),
            ("a man page's note", "<!-- example: sh -->\n" + block, 1),
        ]:
            cases.append((what, text, [line], None))
        # A note of a known kind whose value it cannot read, before a block.
        for value in ["fails: without firmware.bin leaves no x.tmp", "makes: a.hex is the dumb of a.bin",
                      "refuses: a firmware.hex of many bytes, leaves no x", "simulator: Icarus",
                      "check: mem holds firmware.bin as 32-bit words", "pads: a.bin to 8 KiB as b.bin",
                      "prints: a.bin=GOOD", "keeps: firmware.hex", "also: as 64-bit words",
                      "tail: a firmware.bin of 4093 bytes", "refuses: a base of 4098, leaves no b",
                      "far: firmware.ihex with a block far away makes the same firmware.bin"]:
            cases.append((value, f"<!-- {value} -->\n```sh\ntrue\n```\n", [1], [[]]))
        for value in ["fails: without firmware.bin, leaves no x.tmp", "makes: a.hex is the dump of a.bin",
                      "makes: b.hex holds a.bin as 16-bit big-endian words, then zeros to 8 from word 4",
                      "check: #(.W(2)) mem holds a.bin as bytes; m2 holds a.bin as byte lane 1 of 4",
                      "simulator: Icarus Verilog", "pads: a.bin to 8192 as b.bin",
                      "also: as 64-bit big-endian words; as 128-bit little-endian words",
                      "tail: a firmware.bin of 4093 bytes, the last word padded with zeros",
                      "refuses: a base of 0x1002, leaves no bank1.mem",
                      "far: firmware.ihex with a block at 0x00F00000 makes the same firmware.bin",
                      "makes: c.mem holds a.bin as 32-bit little-endian words, chip 1 of 2, one per line"]:
            kind, rest = value.split(": ", 1)
            # A block that names the files the note names.
            cases.append((value, f"<!-- {value} -->\n```sh\n: {rest}\n```\n", [], [[(kind, rest)]]))
        for what, text, lines, notes in cases:
            with self.subTest(what):
                problems = []
                blocks = markdown_blocks(text, problems)
                self.assertEqual([line for line, _ in problems], lines, problems)
                if notes is not None:
                    self.assertEqual([b.notes for b in blocks], notes)

    def test_man_page(self):
        for what, text, lines, notes in [
            ("a note before its block", '.Pp\n.\\" then: true\n.Pp\n.Dl $ true\n', [],
             [[("then", "true")]]),
            ("a misspelt note", '.Pp\n.\\" chek: mem holds firmware.bin as bytes\n.Dl true\n', [2],
             [[]]),
            ("a note before text", '.\\" then: true\nWords.\n.Dl $ true\n', [1], [[]]),
            ("a note before no block", '.Pp\n.\\" then: true\n', [2], []),
            ("a remark that stands apart", '.\\" a remark\n.br\nWords.\n.Dl $ true\n', [], [[]]),
            ("no colon", '.Pp\n.\\" fails without firmware.bin\n.Dl $ cat firmware.bin\n', [2], [[]]),
            ("indented", ' .\\" then: true\n.Dl $ true\n', [1], [[]]),
            ("after a request", '.Pp \\" then: true\n.Dl $ true\n', [1], [[]]),
            ("written another way", '.\\# then: true\n.Dl $ true\n', [1], [[]]),
            ("a .Bd never closed", '.Pp\n.Bd -literal\n$ true\n', [2], []),
            ("an .EX never closed", '.EX\n$ true\n.Ed\n', [1], []),
            ("a .Bd closed by the next one's .Ed", '.Bd -literal\n$ true\n.Pp\n.Bd -literal\n$ true\n'
             '.Ed\n', [1], [[]]),
        ]:
            with self.subTest(what):
                problems = []
                blocks = man_blocks(text, problems)
                self.assertEqual([line for line, _ in problems], lines, problems)
                self.assertEqual([b.notes for b in blocks], notes)


class Paths(unittest.TestCase):
    def test_names_that_are_not_there(self):
        root = tempfile.mkdtemp(prefix="octovuelco-docs-self-")
        self.addCleanup(shutil.rmtree, root, True)
        os.makedirs(os.path.join(root, "tests", "docs"))
        open(os.path.join(root, "tests", "docs", "self_test.py"), "w").close()
        with open(os.path.join(root, "README.md"), "w") as f:
            f.write("Run `tests/docs/self_test.py`. See tests/docs/.\n"
                    "Its tests are tests/doc_notes_test.py, and src/format/encode_ARCH.cpp.\n"
                    "Or checks/gone.sh.\n")
        self.assertEqual(missing(root), [("README.md", 2, "tests/doc_notes_test.py"),
                                         ("README.md", 3, "checks/gone.sh")])


class WindowsFirst(unittest.TestCase):
    def test_order_of_forms(self):
        ps, sh, bat = ("```%s\nx\n```\n" % lang for lang in ("powershell", "sh", "bat"))
        for what, text, lines in [
            ("Windows first", "# A\nIn PowerShell:\n" + ps + "In cmd:\n" + bat + "In sh:\n" + sh, []),
            ("sh only", "# A\n" + sh + sh, []),
            ("sh first under a heading", "# A\nIn sh:\n" + sh + "Long\nprose\nhere.\n" + ps, [3]),
            ("sh first in a later step", "# A\n" + ps + "Prose\nof\nthree.\n" + sh + "On Windows:\n" + ps,
             [8]),
            ("each heading its own", "# A\n" + sh + "# B\n" + ps + sh, []),
        ]:
            with self.subTest(what):
                got = [line for line, _ in windows_first(markdown_blocks(text))]
                self.assertEqual(got, lines)


class PowerShellCheck(unittest.TestCase):
    """What a reader of Windows PowerShell 5.1 would trip on, as the check
    finds it, each named with what it is; and a pwsh7: note that is not
    needed, or has no 5.1 form before it."""

    def test_pwsh7_has_a_form_for_51(self):
        ps7 = "<!-- pwsh7: why -->\n```powershell\nx\n```\n"
        ps = "```powershell\nx\n```\n"
        for what, text, lines in [
            ("after a 5.1 form", "# A\n" + ps + ps7, []),
            ("alone", "# A\n" + ps7, [3]),
            ("after a 5.1 form under another heading", "# A\n" + ps + "# B\n" + ps7, [7]),
            ("after another pwsh7 block", "# A\n" + ps7 + ps7, [3, 7]),
        ]:
            with self.subTest(what):
                got = [line for line, _ in pwsh7_problems(markdown_blocks(text))]
                self.assertEqual(got, lines)

    @unittest.skipUnless(PWSH, "needs pwsh")
    def test_refused_with_what_it_is(self):
        cases = [
            # (block, pwsh7, what the problem must say; None: taken)
            ("$n = 8192u\n", False, "8192u, the numeric suffix u (uint)"),
            ("$n = 0xFFuy\n", False, "the numeric suffix uy (byte)"),
            ("$n = 1n\n", False, "the numeric suffix n (BigInteger)"),
            ("$n = 0b1111\n", False, "0b1111, a binary literal (0b)"),
            ("$n = 10kb + 0x10L + 1.5d\n", False, None),
            ('$s = "`e[0m"\n', False, "the escape `e (ESC)"),
            ('$s = "x`u{2265}"\n', False, "`u{2265} in \"x`u{2265}\", the escape `u{}"),
            ('$s = "$(8192us)"\n', False, "the numeric suffix us (ushort)"),
            ('$s = "``e"\n', False, None),
            ("$s = 'a'..'c'\n", False, "'a'..'c', a range of characters"),
            ('octovuelco ""\n', False, "octovuelco \"\", an empty argument to a program"),
            ("$n = 1 ? 2 : 3\n", False, "the ternary operator (? :)"),
            ("$n = 1\n", True, "runs in Windows PowerShell 5.1 as written"),
            ("octovuelco firmware.bin > firmware.hex\n", True, None),
        ]
        blocks = [Block("powershell", text, 1, [("pwsh7", "why")] if only7 else [])
                  for text, only7, _ in cases]
        work = tempfile.mkdtemp(prefix="octovuelco-docs-self-")
        self.addCleanup(shutil.rmtree, work, True)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": work, "LC_ALL": "C.UTF-8"}
        found = powershell_problems(blocks, Context(Sandbox(), work, env, PWSH))
        for n, (text, _, says) in enumerate(cases):
            with self.subTest(text):
                if says is None:
                    self.assertNotIn(n, found)
                else:
                    self.assertIn(says, "\n".join(found.get(n, [])))


# What each simulator's commands are in a guide, and its test bench, in small.
SIMS = {"Icarus Verilog": "iverilog -g2012 -o sim tb.v rom.v && vvp -n sim",
        "GHDL": "ghdl -a --std=08 tb.vhd p.vhd && ghdl -r --std=08 tb"}
BENCHES = {"tb.v": 'module tb;\n  rom u ();\n  initial begin\n'
                   '    $writememh("loaded.hex", u.mem);\n    $finish;\n  end\nendmodule\n',
           "tb.vhd": "entity tb is end;\narchitecture a of tb is begin end;\n"}


class Runners(unittest.TestCase):
    """Each language's runner, given a block that does not do what its notes
    say, must fail with what went wrong."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="octovuelco-docs-self-")
        self.addCleanup(shutil.rmtree, self.work, True)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.work,
               "LC_ALL": "C.UTF-8", "TMPDIR": self.work}
        self.ctx = Context(Sandbox(), self.work, env, PWSH, SIMS, BENCHES)
        for folder in (self.work, self.ctx.folder, self.ctx.elsewhere):
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "firmware.bin"), "wb") as f:
                f.write(bytes([1, 2, 3, 4]))
            with open(os.path.join(folder, "firmware.hex"), "wb") as f:
                f.write(b"@00000000 01 02 03 04 ")

    def test_each_runner_reports_its_failure(self):
        rom = ("module rom;\n  reg [7:0] mem [0:3];\n  initial $readmemh(\"none.hex\", mem);\n"
               "endmodule\n")
        cases = [
            # (language, block, notes, what the failure must say, tool it needs)
            ("sh", "false\n", [], "the block failed with status 1", None),
            ("sh", "true\n", [("makes", "a.hex is the dump of firmware.bin")],
             "it did not make a.hex", None),
            ("sh", "true\n", [("makes", "firmware.bin is firmware.bin")],
             "makes: firmware.bin was there before the block ran, and the block did not write it",
             None),
            ("sh", "true\n", [("fails", "without firmware.bin, leaves no a.tmp")],
             "with firmware.bin a folder, which cannot be read, it did not fail", None),
            ("console", "$ echo a\nb\n", [], "'$ echo a' printed:\na\nwhere the document shows:\nb",
             None),
            ("console", "$ exit 3\n$ echo x\n", [], "the shell ended during command 1 of 2", None),
            ("make", "all:\n\tfalse\n", [], "make failed with status 2", "make"),
            ("cmake", 'message(FATAL_ERROR "no")\n', [], "cmake configure failed", "cmake"),
            ("powershell", "Write-Error 'no'\n", [("makes", "a.hex is the dump of firmware.bin")],
             "the block left 1 errors", "pwsh"),
            ("powershell", "exit 1\n", [("makes", "a.hex is the dump of firmware.bin")],
             "the block ended the PowerShell session", "pwsh"),
            ("powershell", "Set-Content -Path a.txt -Value x\n", [],
             "needs a makes: or prints: note", "pwsh"),
            ("verilog", rom, [("check", "mem holds firmware.bin as bytes")],
             "Icarus Verilog, the guide's tb.v, mem: 4 words loaded, 4 wanted; word 0 is xx, "
             "wanted 1", "iverilog"),
            ("vhdl", "package p is\n  constant x : integer := ;\nend package;\n",
             [("check", "loaded.hex holds firmware.bin as bytes")],
             "GHDL, as the guide runs it failed", "ghdl"),
            ("python", "print()\n", [], "a block fenced 'python' is neither run nor marked", None),
            # A refusal that leaves the run before's output, and one that a
            # script runs past.
            ("sh", "[ $(wc -c < firmware.hex) -lt 30 ] && echo x > a.mif\n",
             [("makes", "a.mif is a.mif"), ("refuses", "a firmware.hex of 8 bytes, leaves no a.mif")],
             "with firmware.hex of 8 bytes, it failed but left a.mif, the one the run before made",
             None),
            ("powershell", "Remove-Item a.mif -ErrorAction Ignore\n"
             "if ((Get-Content firmware.hex -Raw).Length -gt 30) { Write-Error 'no' } "
             "else { Set-Content -Path a.mif -Value x }\n",
             [("makes", "a.mif is a.mif"), ("refuses", "a firmware.hex of 8 bytes, leaves no a.mif")],
             "run as a script (pwsh -File), it exited 0", "pwsh"),
        ]
        for n, (lang, text, notes, says, tool) in enumerate(cases):
            with self.subTest(f"{lang}: {says}"):
                if tool is not None and not (PWSH if tool == "pwsh" else shutil.which(tool)):
                    self.skipTest(f"no {tool} here")
                with self.assertRaises(Failure) as caught:
                    run_block(Block(lang, text, 1, notes), n, self.ctx)
                self.assertIn(says, str(caught.exception))

    @unittest.skipUnless(OCTOVUELCO and shutil.which("objcopy") and
                         shutil.which("riscv64-unknown-elf-objcopy"),
                         "needs the built command, objcopy and riscv64-unknown-elf-objcopy")
    def test_a_failure_names_the_document_and_line(self):
        blocks = markdown_blocks("Words.\n\n```sh\ntrue\n```\n\n```sh\nfalse\n```\n")
        lines, passed, failed, _ = document("guide.md", blocks, Sandbox(), OCTOVUELCO, None, {}, {})
        self.assertEqual((passed, failed), (1, 1))
        self.assertTrue(lines[1].startswith("FAIL guide.md:7 (sh): the block failed"), lines)


if __name__ == "__main__":
    unittest.main()
