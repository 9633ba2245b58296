"""The docs test's run: each document's blocks in order, in a scratch folder
of its own, each by its language's runner and then as its notes say; the
report of what passed, failed and was shown only. The documentation of it
all is doc_examples.py's, beside this package."""
import concurrent.futures
import multiprocessing
import os
import random
import shutil
import subprocess
import sys
import tempfile
from collections import Counter

from docs.blocks import document_blocks
from docs.checks import checked, set_aside
from docs.forms import windows_first
from docs.parity import language, same_code
from docs.runners import Context, runners
from docs.runners.hdl import SIMULATES
from docs.sandbox import FOLDER_LIMIT, Failure, NotRun, Sandbox, WrittenOnly, can_use_namespaces
from docs.windows51 import check_the_check, powershell_problems

RUNNERS = runners()
# Why a block of these is shown and never run, unless a skip: note says.
SHOWN = {"text": "output or a form, not a command",
         "tcl": "Vivado's Tcl, and Vivado does not run here"}
# What a compiler leaves beside the firmware, for the blocks that read it.
COMPILER_OUTPUTS = ("firmware.elf", "firmware.ihex", "firmware.reference.bin")


def run_block(block, n, ctx):
    """Runs one block as its language's runner and its notes say; returns what
    was done, or raises NotRun, WrittenOnly or Failure."""
    notes = dict(block.notes)
    if block.lang == "powershell" and ctx.problems.get(n):
        raise Failure("; ".join(ctx.problems[n]))
    if "skip" in notes:
        raise NotRun(notes["skip"])
    if block.lang in SHOWN:
        raise NotRun(SHOWN[block.lang])
    if "file" in notes:
        for folder in (ctx.work, ctx.folder):
            with open(os.path.join(folder, notes["file"]), "w") as f:
                f.write(block.text)
        ctx.written.append(notes["file"])
        raise WrittenOnly("written to " + notes["file"])
    if "simulator" in notes:
        if block.lang != "sh" or notes["simulator"] not in SIMULATES:
            raise Failure(f"a simulator: note names one of {', '.join(SIMULATES)}, on a sh block")
        return f"the commands of {notes['simulator']}, run for every " \
               f"{SIMULATES[notes['simulator']]} block"
    runner = RUNNERS.get(block.lang)
    if runner is None:
        raise Failure(f"a block fenced '{block.lang}' is neither run nor marked as shown only "
                      f"({', '.join(sorted(set(RUNNERS) | set(SHOWN)))})")
    missing = [t for t in runner.tools if shutil.which(t) is None]
    if missing:
        raise Failure(f"needs {', '.join(missing)} (scripts/setup.sh test)")
    if ctx.pwsh or block.lang != "powershell":
        set_aside(notes, runner.home(ctx))
    what, here = runner.first(block, n, ctx)
    return what + (checked(block, here, n, ctx, runner) if here else "")


def compiler_outputs(ctx):
    """Makes from firmware.bin what a compiler gives, each with the trap the
    guides warn of: a section far from the code."""
    ctx.expect_ok("cp firmware.bin firmware.reference.bin && printf DATA > far.bin && "
                  "riscv64-unknown-elf-objcopy -I binary -O elf32-littleriscv -B riscv "
                  "--rename-section .data=.text,alloc,load,readonly,code,contents "
                  "firmware.bin code.elf && "
                  "riscv64-unknown-elf-objcopy --add-section .data=far.bin "
                  "--set-section-flags .data=alloc,load,contents,data "
                  "--change-section-address .data=0x80000000 code.elf firmware.elf && "
                  "objcopy -I binary -O ihex firmware.bin code.ihex && "
                  "objcopy -I binary -O ihex --change-addresses 0x00F00000 far.bin far.ihex && "
                  "grep -v '^:00000001FF' code.ihex | cat - far.ihex > firmware.ihex && "
                  "rm far.bin code.elf code.ihex far.ihex", ctx.work, "the compiler's outputs")


def scratch(sandbox, exe, pwsh, sims, benches):
    """A document's scratch folder, as a reader would have it: firmware.bin
    (4096 bytes), SHA256SUMS over it, what a compiler gives, octovuelco on
    PATH; and the Windows reader's folders, with the same files."""
    work = tempfile.mkdtemp(prefix="octovuelco-doc-")
    if sandbox.namespaces:
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={FOLDER_LIMIT},mode=0700",
                        "octovuelco-doc", work], check=True)
    bindir = os.path.join(work, ".bin")
    os.makedirs(bindir)
    os.symlink(exe, os.path.join(bindir, "octovuelco"))
    env = {"PATH": bindir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
           "HOME": work, "LC_ALL": "C.UTF-8", "TMPDIR": work}
    ctx = Context(sandbox, work, env, pwsh, sims, benches)
    with open(os.path.join(work, "firmware.bin"), "wb") as f:
        f.write(random.Random(4096).randbytes(4096))
    compiler_outputs(ctx)
    # As a release's SHA256SUMS lists its files, with sha256sum's own format.
    ctx.expect_ok("sha256sum firmware.bin > SHA256SUMS", work, "sha256sum")
    for folder in (ctx.folder, ctx.folder51):
        os.makedirs(folder)
        for name in ("firmware.bin", "SHA256SUMS") + COMPILER_OUTPUTS:
            shutil.copy(os.path.join(work, name), folder)
    os.makedirs(ctx.elsewhere)
    return ctx


def document(doc, blocks, sandbox, exe, pwsh, sims, benches):
    """Runs one document's blocks in a scratch folder of its own: returns
    the lines it says of them, how many passed and failed, and its summary."""
    out, passed, failures = [], 0, 0
    ctx = scratch(sandbox, exe, pwsh, sims, benches)
    ran, shown, only_written = Counter(), [], []
    if pwsh:
        try:
            check_the_check(ctx)
            ctx.problems = powershell_problems(blocks, ctx)
        except Failure as e:
            out.append(f"FAIL {doc}: the PowerShell check: {e}")
            failures += 1
    for n, block in enumerate(blocks):
        where = f"{doc}:{block.line} ({block.lang})"
        try:
            what = run_block(block, n, ctx)
            out.append(f"ok   {where}: {what}")
            ran[block.lang] += 1
            passed += 1
        except NotRun as e:
            shown.append(f"{where}: {e}")
        except WrittenOnly as e:
            only_written.append(f"{where}: {e}")
        except (Failure, subprocess.TimeoutExpired, OSError) as e:
            out.append(f"FAIL {where}: {e}")
            failures += 1
    if pwsh:
        for name in ctx.written:
            shutil.copy(os.path.join(ctx.work, name), ctx.folder51)
        for n, block in enumerate(blocks):
            notes = dict(block.notes)
            if block.lang != "powershell" or "skip" in notes or ctx.problems.get(n):
                continue
            where = f"{doc}:{block.line} (powershell, 5.1 run)"
            try:
                what = RUNNERS["powershell"].fifty_one(block, n, ctx)
                out.append(f"ok   {where}: {what}")
                ran["powershell 5.1 run"] += 1
                passed += 1
            except (Failure, subprocess.TimeoutExpired, OSError) as e:
                out.append(f"FAIL {where}: {e}")
                failures += 1
    shutil.rmtree(ctx.work, ignore_errors=True)
    if sandbox.namespaces:
        subprocess.run(["umount", "-l", ctx.work], check=False)
        os.rmdir(ctx.work)
    counts = ", ".join(f"{lang} {k}" for lang, k in sorted(ran.items()))
    summary = [f"{doc} ({language(doc)}): {sum(ran.values())} blocks ran ({counts}); "
               f"{len(only_written)} written to a file for later blocks; "
               f"{len(shown)} shown, not run"]
    summary += [f"  not run: {x}" for x in shown]
    return out, passed, failures, summary


def guides_own(docs):
    """Each simulator's commands and each test bench (tb.v, tb.vhd) as the
    first document of each language shows them: the Spanish blocks run with
    the Spanish guide's."""
    sims, benches = {}, {}
    for doc, blocks in docs.items():
        for b in blocks:
            notes = dict(b.notes)
            if "simulator" in notes:
                sims.setdefault(language(doc), {}).setdefault(notes["simulator"], b.text)
            if notes.get("file") in ("tb.v", "tb.vhd"):
                benches.setdefault(language(doc), {}).setdefault(notes["file"], b.text)
    return sims, benches


def main(script):
    """doc_examples.py's command line; script is its path, which a mount
    namespace of its own runs again."""
    args = sys.argv[1:]
    pwsh = None
    if args and args[0].startswith("--pwsh="):
        pwsh = args.pop(0)[len("--pwsh="):] or None
    if len(args) < 2:
        sys.exit("usage: doc_examples.py [--pwsh=PATH] OCTOVUELCO DOCUMENT...")
    sandbox = Sandbox(namespaces=can_use_namespaces())
    if sandbox.namespaces and not os.environ.get("OCTOVUELCO_DOC_NAMESPACE"):
        # A mount namespace of its own, where each document's folder is a
        # tmpfs of bounded size that goes when this process does.
        os.environ["OCTOVUELCO_DOC_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              os.path.abspath(script)] + sys.argv[1:])
    exe = os.path.abspath(args[0])
    docs, problems = {}, []
    for doc in args[1:]:
        found = []
        docs[doc] = document_blocks(doc, found)
        if not doc.endswith((".1", ".1.in")):
            found += windows_first(docs[doc])
        problems += [f"{doc}:{line}: {why}" for line, why in sorted(found)]
    # Read first: the documents may live under a folder covered here.
    if sandbox.namespaces:
        exe = sandbox.cover_shared_folders(exe)
    sims, benches = guides_own(docs)
    failures = passed = 0
    for failure in problems + same_code(docs):
        print(f"FAIL {failure}", flush=True)
        failures += 1
    if not pwsh and os.environ.get("CI"):
        print("FAIL pwsh (PowerShell 7) not found, and CI is set: the PowerShell recipes must run "
              "here (scripts/setup.sh test installs it where the .NET SDK is)", flush=True)
        failures += 1
    summary = []
    # Each document in a folder of its own, two at a time, each in a process
    # of its own (the commands' file-size limit is set between fork and exec,
    # which threads would make unsafe): most of the time is a simulator or
    # pwsh, a core each.
    with concurrent.futures.ProcessPoolExecutor(
            max_workers=2, mp_context=multiprocessing.get_context("fork")) as pool:
        # The longest first, so that the short ones fill in beside them.
        results = {doc: pool.submit(document, doc, blocks, sandbox, exe, pwsh,
                                    sims.get(language(doc), {}), benches.get(language(doc), {}))
                   for doc, blocks in sorted(docs.items(), key=lambda d: -len(d[1]))}
        for doc in docs:
            lines, ok, failed, said = results[doc].result()
            print("\n".join(lines), flush=True)
            passed += ok
            failures += failed
            summary += said
    if pwsh:
        _, version = sandbox.run([pwsh, "-NoProfile", "-Command",
                                  "$PSVersionTable.PSVersion.ToString()"], None, None)
        summary.insert(0, f"PowerShell blocks ran under {pwsh} {version.strip()}")
    else:
        summary.insert(0, "PowerShell blocks not run: no pwsh")
    summary.insert(1, sandbox.bounds())
    print("\n".join(summary))
    print(f"{passed} passed, {failures} failed")
    sys.exit(1 if failures else 0)
