"""The command line that the bench scripts share: --NAME=VALUE options, then
the command to time (the release build's unless given)."""
import os
import sys


def arguments():
    """The options as a dict, the command's path, and the repository's root."""
    args = sys.argv[1:]
    opts = {k: v for k, v in (a[2:].split("=", 1) for a in args if a.startswith("--"))}
    rest = [a for a in args if not a.startswith("--")]
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    exe = os.path.abspath(rest[0] if rest else os.path.join(here, "build/release/octovuelco"))
    return opts, exe, here
