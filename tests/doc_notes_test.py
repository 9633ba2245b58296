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
