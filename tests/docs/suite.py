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

from docs.blocks import SHOWN, document_blocks
from docs.checks import checked, set_aside, stamps
from docs.forms import windows_first
from docs.notes import usage
from docs.parity import language, same_code
from docs.runners import Context, runners
from docs.runners.hdl import SIMULATES
from docs.sandbox import FOLDER_LIMIT, Failure, NotRun, Sandbox, WrittenOnly, can_use_namespaces
from docs.windows51 import pwsh7_problems

RUNNERS = runners()
# What a compiler leaves beside the firmware, for the blocks that read it.
COMPILER_OUTPUTS = ("firmware.elf", "firmware.ihex", "firmware.reference.bin")


def run_block(block, n, ctx):
    """Runs one block as its language's runner and its notes say; returns what
    was done, or raises NotRun, WrittenOnly or Failure."""
    notes = dict(block.notes)
    if ctx.problems.get(n):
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
    set_aside(notes, runner.home(ctx))
    before = stamps(block, runner.home(ctx))
    what, here = runner.first(block, n, ctx)
    return what + (checked(block, here, n, ctx, runner, before=before) if here else "")


# The linker script and the assembler source of the compiler's outputs.
# Where fixtures/firmware.s cuts firmware.bin: the vector table, .text,
# .rodata, then one alignment byte (zero), then .data's initial values.
PIECES = (("vectors.bin", 0, 64), ("text.bin", 64, 3000), ("rodata.bin", 3000, 3839),
          ("data.bin", 3840, 4096))


def compiler_outputs(ctx):
    """Makes from firmware.bin what a compiler gives, laid out as a
    microcontroller's linker script has it (fixtures/firmware.ld): an ELF
    whose image holds a vector table before .text and .data's initial values
    after .rodata (AT > ROM, its address in RAM), and that ELF's Intel HEX,
    two blocks one alignment byte apart. The image of both is firmware.bin,
    kept as firmware.reference.bin."""
    with open(os.path.join(ctx.work, "firmware.bin"), "rb") as f:
        data = bytearray(f.read())
    data[PIECES[2][2]:PIECES[3][1]] = bytes(PIECES[3][1] - PIECES[2][2])
    for name, start, end in PIECES:
        with open(os.path.join(ctx.work, name), "wb") as f:
            f.write(data[start:end])
    for name in ("firmware.bin", "firmware.reference.bin"):
        with open(os.path.join(ctx.work, name), "wb") as f:
            f.write(data)
    # Copied in first, from where the sandbox keeps what it reads: it hides /tmp,
    # where a clone of the sources may be.
    for name in ("firmware.s", "firmware.ld"):
        shutil.copy(os.path.join(ctx.sandbox.checks, "fixtures", name), ctx.work)
    ctx.expect_ok("riscv64-unknown-elf-as -march=rv32i -mabi=ilp32 -o firmware.o firmware.s && "
                  "riscv64-unknown-elf-ld -m elf32lriscv -T firmware.ld -o firmware.elf firmware.o && "
                  "riscv64-unknown-elf-objcopy -O ihex firmware.elf firmware.ihex && "
                  "rm firmware.o firmware.s firmware.ld " + " ".join(p[0] for p in PIECES),
                  ctx.work, "the compiler's outputs")
    # The recipes are judged against firmware.bin: the ELF's whole image must
    # be it, or a linker that lays it out otherwise would pass for a recipe's
    # fault.
    ctx.expect_ok("riscv64-unknown-elf-objcopy -O binary firmware.elf image.bin && "
                  "cmp image.bin firmware.bin && rm image.bin", ctx.work,
                  "the fixtures' ELF, whose image is firmware.bin")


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
    for runner in RUNNERS.values():
        for e in runner.before(blocks, ctx):
            out.append(f"FAIL {doc}: {e}")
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
    # What a runner runs again once the document's blocks have run.
    for runner in RUNNERS.values():
        for block, how, run in runner.after(blocks, ctx):
            where = f"{doc}:{block.line} ({block.lang}, {how})"
            try:
                what = run()
                out.append(f"ok   {where}: {what}")
                ran[f"{block.lang} {how}"] += 1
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
    if args == ["--notes"]:
        print(usage())
        return
    pwsh = log = None
    if args and args[0].startswith("--pwsh="):
        pwsh = args.pop(0)[len("--pwsh="):] or None
    if args and args[0].startswith("--log="):
        log = os.path.abspath(args.pop(0)[len("--log="):])
        # Only this run's summary, or none.
        if os.path.exists(log):
            os.remove(log)
    if len(args) < 2:
        sys.exit("usage: doc_examples.py [--pwsh=PATH] [--log=FILE] OCTOVUELCO DOCUMENT...")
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
            found += windows_first(docs[doc]) + pwsh7_problems(docs[doc])
        problems += [f"{doc}:{line}: {why}" for line, why in sorted(found)]
    # Read first, and the log opened: the documents and the build may live
    # under a folder covered here.
    log_file = open(log, "w") if log and sandbox.namespaces else None
    if sandbox.namespaces:
        exe = sandbox.cover_shared_folders(exe)
    sims, benches = guides_own(docs)
    failures = passed = 0
    failed = []
    for failure in problems + same_code(docs):
        print(f"FAIL {failure}", flush=True)
        failed.append(f"FAIL {failure}")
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
            lines, ok, bad, said = results[doc].result()
            print("\n".join(lines), flush=True)
            passed += ok
            failures += bad
            failed += [x.split("\n")[0] for x in lines if x.startswith("FAIL ")]
            summary += said
    if pwsh:
        _, version = sandbox.run([pwsh, "-NoProfile", "-Command",
                                  "$PSVersionTable.PSVersion.ToString()"], None, None)
        summary.insert(0, f"PowerShell blocks ran under {pwsh} {version.strip()}")
    else:
        summary.insert(0, "PowerShell blocks not run: no pwsh")
    summary.insert(1, sandbox.bounds())
    summary.append(f"{passed} passed, {failures} failed")
    print("\n".join(summary))
    if log:
        # The summary, and the first line of each failure, for CI to show.
        with log_file or open(log, "w") as f:
            f.write("\n".join(summary + failed) + "\n")
    sys.exit(1 if failures else 0)
