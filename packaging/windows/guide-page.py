#!/usr/bin/env python3
"""Renders a recipe guide for the Windows zip as a page that a browser opens
with a double click: UTF-8 declared, the guide's notes to its test left out,
each link to a guide that the zip holds under another name pointed at it.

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
h1, h2, h3 { line-height: 1.25; }"""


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
    title = re.search(r"(?m)^# (.+)$", text)
    page = (f'<!DOCTYPE html>\n<html lang="{lang}">\n<head>\n<meta charset="utf-8">\n'
            f'<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            f"<title>{html.escape(title.group(1) if title else 'octovuelco')}</title>\n"
            f"<style>\n{STYLE}\n</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)


if __name__ == "__main__":
    main()
