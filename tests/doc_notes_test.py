"""The docs test's reading of notes: a note it cannot read must fail, naming
the line, never leave its block unchecked."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_examples  # noqa: E402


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
            ("a comment that is no note", "<!-- a remark -->\n```sh\ntrue\n```\n", [], [[]]),
        ]
        # A note of a known kind whose value it cannot read, before a block.
        for value in ["fails: without firmware.bin leaves no x.tmp", "makes: a.hex is the dumb of a.bin",
                      "refuses: a firmware.hex of many bytes, leaves no x", "simulator: Icarus",
                      "check: mem holds firmware.bin as 32-bit words", "pads: a.bin to 8 KiB as b.bin",
                      "prints: a.bin=GOOD", "keeps: firmware.hex"]:
            cases.append((value, f"<!-- {value} -->\n```sh\ntrue\n```\n", [1], [[]]))
        for value in ["fails: without firmware.bin, leaves no x.tmp", "makes: a.hex is the dump of a.bin",
                      "makes: b.hex holds a.bin as 16-bit big-endian words, then zeros to 8 from word 4",
                      "check: #(.W(2)) mem holds a.bin as bytes; m2 holds a.bin as byte lane 1 of 4",
                      "simulator: Icarus Verilog", "pads: a.bin to 8192 as b.bin"]:
            kind, rest = value.split(": ", 1)
            cases.append((value, f"<!-- {value} -->\n```sh\ntrue\n```\n", [], [[(kind, rest)]]))
        for what, text, lines, notes in cases:
            with self.subTest(what):
                problems = []
                blocks = doc_examples.markdown_blocks(text, problems)
                self.assertEqual([line for line, _ in problems], lines)
                self.assertEqual([b.notes for b in blocks], notes)

    def test_man_page(self):
        problems = []
        doc_examples.man_blocks('.Pp\n.\\" chek: mem holds firmware.bin as bytes\n.Dl true\n',
                                problems)
        self.assertEqual([line for line, _ in problems], [2])


if __name__ == "__main__":
    unittest.main()
