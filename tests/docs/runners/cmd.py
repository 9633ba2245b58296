"""cmd blocks (fenced bat, and a man page's WINDOWS examples), pasted at
cmd's prompt as a Windows reader would: Wine's cmd reads the block on
standard input, one line a command, with the Windows build of octovuelco on
its PATH. A block fails when a command leaves ERRORLEVEL other than 0, as
%ERRORLEVEL% and a batch file's "if errorlevel 1" see it. A session (lines
after a prompt such as C:\\data>, then what each prints) must print what it
shows, blank lines aside, as cmd adds them around its prompt.

The Wine prefix is the docs test's own, made once by the ctest fixture
doc_examples_wine_start, which its registration (tests/CMakeLists.txt) gives
here through the environment with the Windows build: OCTOVUELCO_WINDOWS_EXE
(octovuelco.exe), OCTOVUELCO_WINE_PREFIX, and OCTOVUELCO_WINE_TMPDIR, where
wineserver keeps its socket, out of the folders the sandbox covers. Wine's
server opens the files its programs name, so it runs here, in the docs
test's mount namespace, started once for the run (its services with it) and
kept running; doc_examples_wine_stop ends it. Without any of them, or
without wine, the blocks are named as not run."""
import fcntl
import os
import re
import shutil
import subprocess
import tempfile

from docs.runners import Runner
from docs.sandbox import Failure, NotRun

# A pasted block takes well under a second under a running wineserver; one
# still running after this waits for an answer that never comes (copy and
# move ask before they replace a file, at cmd's prompt).
TIMEOUT = 45
# What of cmd's output is kept: a prompt that asks again at the end of its
# input repeats without end.
KEPT = 1 << 20
# cmd's prompt, set by the script's first line: where each command's output starts.
MARK = "@@octovuelco-doc-example@@"
STATUS = re.compile(r"@@octovuelco-doc-status=(-?\d+)@@")
# A prompt of a session, as the documents show it: C:\data>
PROMPT = re.compile(r"^[A-Za-z]:\\[^>]*>")


def wine_env(ctx):
    """The environment of a Wine run for this document, with octovuelco.exe on
    cmd's PATH; raises NotRun where Wine, the Windows build or the docs
    test's Wine prefix is missing."""
    exe = os.environ.get("OCTOVUELCO_WINDOWS_EXE")
    prefix = os.environ.get("OCTOVUELCO_WINE_PREFIX")
    tmp = os.environ.get("OCTOVUELCO_WINE_TMPDIR")
    if shutil.which("wine") is None:
        raise NotRun("wine not found (scripts/setup.sh test installs it)")
    if not exe or not os.path.isfile(exe):
        raise NotRun(f"no Windows build of octovuelco{' at ' + exe if exe else ''}: "
                     "cmake --workflow --preset windows makes it")
    if not (prefix and tmp and os.path.isfile(os.path.join(prefix, "wineserver"))):
        raise NotRun("no Wine prefix of the docs test's: its ctest fixture doc_examples_wine_start "
                     "makes it")
    env = dict(ctx.env, WINEPREFIX=prefix, TMPDIR=tmp, WINEDEBUG="-all", LC_ALL="C.UTF-8")
    server(env)
    bindir = os.path.join(ctx.work, ".winbin")
    if not os.path.isdir(bindir):
        os.makedirs(bindir)
        os.symlink(os.path.abspath(exe), os.path.join(bindir, "octovuelco.exe"))
    return dict(env, WINEPATH="Z:" + bindir.replace("/", "\\"))


STARTED = []


def server(env):
    """Starts the prefix's wineserver, persistent, and its services, once
    for the run (each document's process asks; the first starts it), outside
    the sandbox, whose PID namespace would end them with the first block. A
    server that another run left, in a mount namespace of its own, sees none
    of this run's folders: it is ended first."""
    if STARTED:
        return
    prefix = env["WINEPREFIX"]
    with open(os.path.join(prefix, ".octovuelco-doc-lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        here = os.readlink("/proc/self/ns/mnt")
        mark = os.path.join(prefix, ".octovuelco-doc-server")
        try:
            # The server's socket folder, which doc_examples_wine_stop removes.
            with open(os.path.join(prefix, "wineserver")) as f:
                socket = os.path.join(env["TMPDIR"], f.read().strip())
            with open(mark) as f:
                running = f.read() == here and os.path.isdir(socket)
        except OSError:
            running = False
        if not running:
            for cmd in (["wineserver", "-k"], ["wineserver", "-w"], ["wineserver", "-p"],
                        ["wineboot", "-i"]):
                subprocess.run(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=120, check=False)
            with open(mark, "w") as f:
                f.write(here)
    STARTED.append(True)


def commands(block):
    """The commands of a block, and what a session shows each printing (None
    for a block that is not one)."""
    lines = [x for x in block.text.rstrip("\n").split("\n")]
    if not PROMPT.match(lines[0]):
        return [x for x in lines if x.strip()], None
    cmds, shown = [], []
    for line in lines:
        if PROMPT.match(line):
            cmds.append(PROMPT.sub("", line, count=1))
            shown.append([])
        else:
            shown[-1].append(line)
    return cmds, shown


def pasted(block, here, ctx):
    """Pastes the block's commands at cmd's prompt in here; returns, for each
    command, what it printed and the ERRORLEVEL it left."""
    env = wine_env(ctx)
    cmds, _ = commands(block)
    script = f"prompt $_{MARK}$_\n" + "".join(
        f"{c}\necho @@octovuelco-doc-status=%ERRORLEVEL%@@\n" for c in cmds)
    with tempfile.NamedTemporaryFile("w", suffix=".txt", dir=ctx.work, delete=False) as f:
        f.write(script)
    try:
        _, out = ctx.run(["sh", "-c", f'wine cmd < "$1" 2>&1 | head -c {KEPT}', "sh", f.name],
                         here, env, timeout=TIMEOUT)
    except Failure as e:
        asked = re.search(r"Overwrite [^?]*\? \([^)]*\)", str(e))
        if asked:
            raise Failure(f"it waited for an answer and was stopped after {TIMEOUT} s: at cmd's "
                          "prompt, copy and move ask before they replace a file: "
                          f"{asked.group(0)}") from None
        raise
    finally:
        os.remove(f.name)
    out = out.replace("\r\n", "\n").replace("\r", "")
    chunks = out.split(f"\n{MARK}\n")[1:]
    found = []
    for k, c in enumerate(cmds):
        if len(chunks) < 2 * k + 2 or not STATUS.search(chunks[2 * k + 1]):
            asked = " (it asked: " + out.strip().split("\n")[-1][:200] + ")" \
                if re.search(r"\((Yes|No|All)[|/]", out) else ""
            raise Failure(f"cmd stopped reading the block at command {k + 1} of {len(cmds)}, "
                          f"'{c}': a command that asks takes the next line as its answer"
                          f"{asked}:\n{out[-2000:]}")
        found.append((chunks[2 * k], int(STATUS.search(chunks[2 * k + 1]).group(1))))
    return found


def lines_of(text):
    return [x.rstrip() for x in text.split("\n") if x.strip()]


class Cmd(Runner):
    lang = "bat"

    def first(self, block, n, ctx):
        cmds, shown = commands(block)
        ran = pasted(block, ctx.work, ctx)
        if shown is None:
            for c, (out, status) in zip(cmds, ran):
                if status != 0:
                    raise Failure(f"'{c}' left ERRORLEVEL {status}:\n{out[-2000:]}")
            return "pasted at Wine's cmd prompt, the Windows build on its PATH", ctx.work
        for c, want, (out, _) in zip(cmds, shown, ran):
            if lines_of(out) != lines_of("\n".join(want)):
                raise Failure(f"'{c}' printed:\n" + "\n".join(lines_of(out)) +
                              "\nwhere the document shows:\n" + "\n".join(lines_of("\n".join(want))))
        return f"{len(cmds)} commands at Wine's cmd prompt, output as shown", ctx.work

    def again(self, block, n, here, ctx, drive=None):
        return any(status != 0 for _, status in pasted(block, here, ctx))
