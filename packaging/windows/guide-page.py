#!/usr/bin/env python3
"""Renders a recipe guide for the Windows zip as a page that a browser opens
with a double click: UTF-8 declared, the guide's notes to its test left out,
each link to a guide that the zip holds under another name pointed at it,
and each code block labelled with the shell or language it is for.

    guide-page.py GUIDE.md OUT.html LANG [FROM.md=TO.html ...]

Python-Markdown with its tables, fenced code and table of contents
extensions: the last gives each heading the id that the guides' #links use,
accents kept.
"""
import html
import re
import sys

import markdown
from markdown.extensions.toc import slugify_unicode

STYLE = """body { font-family: system-ui, 'Segoe UI', sans-serif; line-height: 1.5;
  max-width: 52em; margin: 2em auto; padding: 0 1em; color: #1f2328; }
pre { background: #f6f8fa; padding: 0.8em 1em; overflow-x: auto; border-radius: 6px; }
code { font-family: Consolas, 'Cascadia Mono', monospace; font-size: 0.92em; }
table { border-collapse: collapse; }
th, td { border: 1px solid #d0d7de; padding: 0.3em 0.7em; }
h1, h2, h3 { line-height: 1.25; }
p.shell { margin: 1em 0 -0.6em; font-size: 0.85em; font-weight: 600; color: #57606a; }"""

# What each code block is for, by the language of its fence: a Windows reader
# must never guess which block to paste.
SHELLS = {
    "en": {"powershell": "PowerShell", "bat": "cmd (Command Prompt)",
           "sh": "sh: Linux, macOS, MSYS2, Git Bash", "console": "sh: Linux, macOS, MSYS2, Git Bash",
           "verilog": "Verilog", "vhdl": "VHDL", "tcl": "Tcl (Vivado)", "text": "Text",
           "make": "Makefile", "cmake": "CMake"},
    "es": {"powershell": "PowerShell", "bat": "cmd (símbolo del sistema)",
           "sh": "sh: Linux, macOS, MSYS2, Git Bash", "console": "sh: Linux, macOS, MSYS2, Git Bash",
           "verilog": "Verilog", "vhdl": "VHDL", "tcl": "Tcl (Vivado)", "text": "Texto",
           "make": "Makefile", "cmake": "CMake"},
}


def labelled(body, lang):
    """Each <pre> with the name of its shell or language just above it."""
    def label(m):
        name = SHELLS[lang].get(m.group(1) or "")
        if name is None:
            sys.exit(f"guide-page.py: a code block in {m.group(1) or 'no language'}, "
                     f"which has no label in {lang}")
        return f'<p class="shell">{html.escape(name)}</p>\n{m.group(0)}'
    return re.sub(r'<pre><code(?: class="language-([\w-]+)")?>', label, body)


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: guide-page.py GUIDE.md OUT.html LANG [FROM.md=TO.html ...]")
    source, out, lang = sys.argv[1:4]
    renames = dict(a.split("=", 1) for a in sys.argv[4:])
    with open(source, encoding="utf-8") as f:
        text = f.read()
    # Notes to the test (<!-- check: ... -->) stand alone on their lines.
    text = re.sub(r"(?m)^[ \t]*<!--.*-->[ \t]*\n", "", text)
    for old, new in renames.items():
        # A link named by the file it leads to takes the page's name too.
        text = re.sub(r"\[(`?)" + re.escape(old) + r"\1\]\(" + re.escape(old) + r"(#[^)]*)?\)",
                      lambda m: f"[{m.group(1)}{new}{m.group(1)}]({new}{m.group(2) or ''})", text)
        text = re.sub(r"\]\(" + re.escape(old) + r"(#[^)]*)?\)", lambda m: f"]({new}{m.group(1) or ''})", text)
    body = markdown.markdown(text, extensions=["tables", "fenced_code", "toc"],
                             extension_configs={"toc": {"slugify": slugify_unicode}})
    body = labelled(body, lang)
    title = re.search(r"(?m)^# (.+)$", text)
    page = (f'<!DOCTYPE html>\n<html lang="{lang}">\n<head>\n<meta charset="utf-8">\n'
            f'<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            f"<title>{html.escape(title.group(1) if title else 'octovuelco')}</title>\n"
            f"<style>\n{STYLE}\n</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)


if __name__ == "__main__":
    main()
