"""PowerShell blocks, pasted as a Windows reader would: into a session
started in another folder, in the reader's folder, then again with Windows
PowerShell 5.1's defaults for writing files, from a drive of PowerShell's
own."""
import hashlib
import os
import random
import re
import shutil

from docs.checks import checked, set_aside, stamps
from docs.runners import Runner
from docs.sandbox import Failure, NotRun
from docs.windows51 import powershell_problems


# Runs a pasted block, given on standard input, in the session's own scope
# after a Set-Location, as at a prompt: exit ends the session. A native
# command that fails leaves an error too. The line after the block says the
# session is still open, and how many errors it holds.
#
# With OCTOVUELCO_DOC_51 set, the session writes files as Windows PowerShell
# 5.1 does: Out-File, > and >> in UTF-16LE with a byte-order mark
# (pwsh 7 takes Out-File's default for the operators too), Set-Content and
# Add-Content in the ANSI code page (1252, Western European Windows'), which
# Get-Content also reads a file without a mark as; what is piped to a
# program goes as ASCII ($OutputEncoding), and what a program prints is read
# as the console's OEM code page (850). With OCTOVUELCO_DOC_DRIVE, the
# reader's folder is reached through a drive of PowerShell's own
# (New-PSDrive), whose paths .NET does not know.
PWSH_END = "@@octovuelco-doc-example-end@@"

PWSH_DRIVER = """$PSNativeCommandUseErrorActionPreference = $true
if ($env:OCTOVUELCO_DOC_51) {
  $PSDefaultParameterValues['Out-File:Encoding'] = 'unicode'
  $PSDefaultParameterValues['Set-Content:Encoding'] = [Text.Encoding]::GetEncoding(1252)
  $PSDefaultParameterValues['Add-Content:Encoding'] = [Text.Encoding]::GetEncoding(1252)
  $PSDefaultParameterValues['Get-Content:Encoding'] = [Text.Encoding]::GetEncoding(1252)
  $OutputEncoding = [Text.Encoding]::ASCII
  [Console]::OutputEncoding = [Text.Encoding]::GetEncoding(850)
}
if ($env:OCTOVUELCO_DOC_DRIVE) {
  $null = New-PSDrive -Name $env:OCTOVUELCO_DOC_DRIVE -PSProvider FileSystem -Root $env:OCTOVUELCO_DOC_FOLDER
  Set-Location "${env:OCTOVUELCO_DOC_DRIVE}:"
} else {
  Set-Location -LiteralPath $env:OCTOVUELCO_DOC_FOLDER
}
$block = [Console]::In.ReadToEnd()
# As at a prompt: an error that stops the block (throw) is shown, and the
# session stays open; $Error holds it.
try { . ([scriptblock]::Create($block)) } catch { [Console]::Error.WriteLine(($_ | Out-String)) }
"%s $($Error.Count)"
""" % PWSH_END

# The 5.1 run's drive.
DRIVE = "fw"



def pasted(block, folder, ctx, n, drive=None):
    """Runs a powershell block as pasted into a session started in another
    folder; if drive is given, from that drive, and with 5.1's defaults unless
    the block is marked pwsh7. Returns what it printed."""
    text = os.path.join(ctx.elsewhere, f"block-{n}.ps1")
    with open(text, "w") as f:
        f.write(block.text)
    env = dict(ctx.env, OCTOVUELCO_DOC_FOLDER=folder)
    if drive:
        env["OCTOVUELCO_DOC_DRIVE"] = drive
        if "pwsh7" not in dict(block.notes):
            env["OCTOVUELCO_DOC_51"] = "1"
    code, out = ctx.run([ctx.pwsh, "-NoLogo", "-NoProfile", "-NonInteractive", "-Command",
                         PWSH_DRIVER], ctx.elsewhere, env, stdin=text)
    m = re.search(re.escape(PWSH_END) + r" (\d+)\s*$", out)
    if not m:
        raise Failure(f"the block ended the PowerShell session (status {code}): the line after "
                      f"it never ran:\n{out[-3000:]}")
    if m.group(1) != "0":
        raise Failure(f"the block left {m.group(1)} errors:\n{out[-3000:]}")
    return out[:m.start()]


def as_script(block, folder, ctx, n):
    """Runs a powershell block as a script, pwsh -File, in folder; returns
    its status and what it printed."""
    script = os.path.join(ctx.elsewhere, f"block-{n}-script.ps1")
    with open(script, "w") as f:
        f.write(block.text)
    try:
        return ctx.run([ctx.pwsh, "-NoLogo", "-NoProfile", "-NonInteractive", "-File", script],
                       folder)
    finally:
        os.remove(script)


def download_check(block, value, ctx, n, drive=None):
    """Runs a block that checks downloads against SHA256SUMS: each source's
    hash listed, each marked FAILED then changed by a byte, and a file listed
    that is not there; it must print a verdict for each file there, in order,
    and the session stay open."""
    folder = os.path.join(ctx.work, f"download-{n}{'-' + drive if drive else ''}")
    os.makedirs(folder)
    verdicts = [x.strip().split("=") for x in value.split(",")]
    sums = []
    for name, _ in verdicts + [["absent.bin", None]]:
        data = random.Random(name).randbytes(1000)
        sums.append(f"{hashlib.sha256(data).hexdigest()}  {name}\n")
        if name != "absent.bin":
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    with open(os.path.join(folder, "SHA256SUMS"), "w") as f:
        f.writelines(sums)
    for name, verdict in verdicts:
        if verdict == "FAILED":
            with open(os.path.join(folder, name), "r+b") as f:
                f.seek(500)
                f.write(bytes([f.read(1)[0] ^ 1]))
    out = pasted(block, folder, ctx, n, drive)
    got = [x.strip() for x in out.strip().split("\n") if x.strip()]
    want = [f"{name}: {verdict}" for name, verdict in verdicts]
    if got != want:
        raise Failure("it printed:\n" + "\n".join(got) + "\nwhere these were wanted:\n" +
                      "\n".join(want))
    return "; ".join(want) + ", the session still open"


class PowerShell(Runner):
    lang = "powershell"

    def home(self, ctx):
        return ctx.folder

    def first(self, block, n, ctx):
        notes = dict(block.notes)
        if not ctx.pwsh:
            raise NotRun("pwsh (PowerShell 7) not found: scripts/setup.sh test installs it where "
                         "the .NET SDK is")
        if "prints" in notes:
            return download_check(block, notes["prints"], ctx, n), None
        if "makes" not in notes:
            raise Failure("a powershell block needs a makes: or prints: note saying what it does")
        pasted(block, ctx.folder, ctx, n)
        return "pasted into pwsh, in the reader's folder after Set-Location", ctx.folder

    def again(self, block, n, here, ctx, drive=None):
        """Pasted, as first; where that fails, also run as a script
        (pwsh -File), which must stop and exit non-zero: a refusal that only
        writes an error (Write-Error) lets a script go on to its next step,
        and exit 0."""
        try:
            pasted(block, here, ctx, n, drive)
            return False
        except Failure:
            pass
        code, out = as_script(block, here, ctx, n)
        if code == 0:
            raise Failure("pasted, it failed; run as a script (pwsh -File), it exited 0, so a "
                          "script goes on to its next step: a refusal stops it (throw)\n"
                          + out[-2000:])
        return True

    def before(self, blocks, ctx):
        """The PowerShell check of every block, and of the check itself."""
        if not ctx.pwsh:
            return []
        try:
            ctx.problems.update(powershell_problems(blocks, ctx))
        except Failure as e:
            return [f"the PowerShell check: {e}"]
        return []

    def after(self, blocks, ctx):
        """The 5.1 run: every block run (and not refused by the check), again
        in the fresh folder of its own, with the files file: notes wrote."""
        if not ctx.pwsh:
            return []
        for name in ctx.written:
            shutil.copy(os.path.join(ctx.work, name), ctx.folder51)
        return [(block, "5.1 run", lambda block=block, n=n: self.fifty_one(block, n, ctx))
                for n, block in enumerate(blocks)
                if block.lang == self.lang and "skip" not in dict(block.notes)
                and not ctx.problems.get(n)]

    def fifty_one(self, block, n, ctx):
        """Runs a block again, in the fresh folder of the 5.1 run, reached
        through a drive of PowerShell's, with Windows PowerShell 5.1's
        defaults for writing files (a pwsh7 block without them, standing in
        for the form the document gives 5.1): its notes must hold there too."""
        notes = dict(block.notes)
        if "prints" in notes:
            return download_check(block, notes["prints"], ctx, n, DRIVE)
        set_aside(notes, ctx.folder51)
        before = stamps(block, ctx.folder51)
        pasted(block, ctx.folder51, ctx, n, DRIVE)
        how = "as 7, standing in for its 5.1 form" if "pwsh7" in notes else "with 5.1's defaults"
        return f"pasted into pwsh {how}, from {DRIVE}: on its folder" + \
            checked(block, ctx.folder51, n, ctx, self, DRIVE, before)
