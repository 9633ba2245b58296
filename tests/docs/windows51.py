"""What a reader pasting a PowerShell block into Windows PowerShell 5.1 (or,
for a block marked pwsh7, PowerShell 7) would trip on, as
powershell_check.ps1 finds it with PowerShell's own parser against
powershell-5.1.tsv, checked in the same run on samples it must refuse and
one it must take; and that a pwsh7: note has a 5.1 form before it."""
import os

from docs.sandbox import Failure


def powershell_problems(blocks, ctx):
    """What PowerShell's parser finds in each powershell block that a reader
    pasting it into Windows PowerShell 5.1 (or, for a pwsh7 block, 7) would
    trip on: {block index: [problem]}. In the same run, the check of the
    check: a Failure unless it refuses its known-bad samples and takes its
    known-good one."""
    folder = os.path.join(ctx.work, ".powershell-check")
    os.makedirs(folder)
    files, as51 = {}, {}
    for n, block in enumerate(blocks):
        if block.lang == "powershell":
            # A pwsh7 block read as 5.1 too: a note that turns the 5.1 check
            # off must be needed.
            names = [f"{n}.7.ps1", f"{n}.as51.ps1"] if "pwsh7" in dict(block.notes) else [f"{n}.ps1"]
            for name, into in zip(names, (files, as51)):
                with open(os.path.join(folder, name), "w") as f:
                    f.write(block.text)
                into[os.path.join(folder, name)] = n
    problems, trips = {}, set()
    if not files:
        return problems
    samples = {}
    for name, (text, _) in CHECK_SAMPLES.items():
        samples[name] = os.path.join(folder, "sample-" + name)
        with open(samples[name], "w") as f:
            f.write(text)
    said = powershell_check(ctx, list(samples.values()) + list(files) + list(as51), folder)
    for name, (_, refused) in CHECK_SAMPLES.items():
        lines = [x for x in said if x.startswith(samples[name] + ": ")]
        if bool(lines) != refused:
            raise Failure(f"the PowerShell check {'took' if refused else 'refused'} its sample "
                          f"{name}: {lines or 'nothing said'}")
    for line in said:
        path, _, problem = line.partition(": ")
        if path in files:
            problems.setdefault(files[path], []).append(problem)
        elif path in as51:
            trips.add(as51[path])
    for n in set(as51.values()) - trips:
        problems.setdefault(n, []).append(
            "runs in Windows PowerShell 5.1 as written, as the PowerShell check finds it: remove "
            "pwsh7:")
    return problems


def pwsh7_problems(blocks):
    """(line, why) for each pwsh7 block with no form for Windows PowerShell
    5.1 before it under its heading: a pwsh7 block stands in for the form the
    document gives 5.1, which every Windows 10 and 11 opens."""
    problems = []
    for n, b in enumerate(blocks):
        if b.lang == "powershell" and "pwsh7" in dict(b.notes) and not any(
                a.lang == "powershell" and a.heading == b.heading and "pwsh7" not in dict(a.notes)
                for a in blocks[:n]):
            problems.append((b.line, f"a pwsh7: block with no form for Windows PowerShell 5.1 "
                             f"before it under \"{b.heading}\" (a powershell block without "
                             "pwsh7:, which the 5.1 check reads): a reader of 5.1 has nothing "
                             "to run"))
    return problems


def powershell_check(ctx, paths, cwd):
    """powershell_check.ps1's lines on the files paths; a Failure if the check
    itself did not run to its end."""
    checker = os.path.join(ctx.sandbox.checks, "powershell_check.ps1")
    for attempt in (1, 2):
        code, out = ctx.run([ctx.pwsh, "-NoLogo", "-NoProfile", "-NonInteractive", "-File",
                             checker] + paths, cwd)
        # pwsh itself killed by a signal (a SIGSEGV, seen once here) says
        # nothing of the blocks, and the check only reads them: once more.
        if code is None or code < 128:
            break
        print(f"note powershell_check.ps1 ended by signal {code - 128}; run again", flush=True)
    if code != 0:
        raise Failure(f"powershell_check.ps1 itself failed (status {code}):\n{out[-3000:]}")
    return out.splitlines()


# Known to the check, judged in the same run as the blocks: ones it must refuse (7's
# syntax; an -Encoding, abbreviated in the colon form, that 5.1 reads
# otherwise; parameters splatted past the binder; an overload that only
# later .NET has; a script block that 5.1 would substitute as text; a token
# of 7's: a numeric suffix, an escape; an empty argument, which 5.1 drops),
# and one it must take (.NET's own words, such as a FileMode, are not names;
# $true, $false and $null are PowerShell's).
CHECK_SAMPLES = {
    "refused.ps1": ("Get-Content firmware.bin && Get-Content SHA256SUMS\n", True),
    "refused-encoding.ps1": ("Get-Content firmware.hex | Set-Content -Enc:utf8 firmware.txt\n", True),
    "refused-splatting.ps1": ("$to = @{ Path = 'firmware.bytes'; Encoding = 'utf8' }\n"
                              "'x' | Set-Content @to\n", True),
    "refused-overload.ps1": ("$hex = (Get-Content firmware.hex -Raw).Substring(10)\n"
                             "$hex.Replace(' ', \"`n\", 'Ordinal') | Set-Content -Encoding ascii b\n",
                             True),
    "refused-replace-block.ps1": ("$hex = (Get-Content firmware.hex -Raw).Substring(10)\n"
                                  "$hex -replace (' ', { \"`n\" }) | Set-Content -Encoding ascii b\n",
                                  True),
    "refused-suffix.ps1": ("$n = 8192u\n", True),
    "refused-escape.ps1": ("$s = \"`u{2265}\"\n", True),
    "refused-empty-argument.ps1": ("octovuelco \"\" firmware.bin\n", True),
    "taken.ps1": ("$f = [IO.File]::Open((Join-Path (Convert-Path .) firmware.bin), 'Open', 'Read')\n"
                  "$f.Close()\n$ok = $null -ne $f -and $true -and -not $false\n", False),
}
