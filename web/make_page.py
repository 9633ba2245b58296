#!/usr/bin/env python3
"""Makes the browser page, one file that needs nothing else: the template
with its style, its script (the messages, the conversion, the screen, and
both modules in base64) and a Content-Security-Policy that lets only those
run and lets the page make no request of any kind.

  make_page.py --version V --scalar A.wasm --simd128 B.wasm --source DIR --out PAGE
"""
import argparse
import base64
import hashlib
import json
from pathlib import Path


# The page's script, in this order: the texts, the conversion (module, queue,
# ways out), then the screen.
scripts = ("messages.js", "convert.js", "page.js")


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def main():
    parser = argparse.ArgumentParser()
    for option in ("--version", "--scalar", "--simd128", "--source", "--out"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    source = Path(args.source)

    modules = {
        name: base64.b64encode(Path(path).read_bytes()).decode()
        for name, path in (("scalar", args.scalar), ("simd128", args.simd128))
    }
    script = "\n".join(
        [
            f"const version = {json.dumps(args.version)};",
            f"const modules = {json.dumps(modules)};",
            *((source / name).read_text(encoding="utf-8") for name in scripts),
        ]
    )
    style = (source / "style.css").read_text(encoding="utf-8")
    # 'wasm-unsafe-eval' compiles the modules and nothing else; default-src
    # 'none' forbids every fetch, image, font, frame and connection.
    csp = (
        f"default-src 'none'; script-src {digest(script)} 'wasm-unsafe-eval'; "
        f"style-src {digest(style)}; base-uri 'none'; form-action 'none'"
    )
    page = (source / "page.html").read_text(encoding="utf-8")
    for mark in ("@CSP@", "@STYLE@", "@SCRIPT@"):
        if page.count(mark) != 1:
            raise SystemExit(f"make_page.py: {source / 'page.html'} must hold {mark} once")
    if "</script" in script.lower() or "</style" in style.lower():
        raise SystemExit("make_page.py: the script or style would end its element early")
    page = page.replace("@CSP@", csp).replace("@STYLE@", style).replace("@SCRIPT@", script)
    Path(args.out).write_text(page, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
