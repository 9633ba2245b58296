"""Where a step has a Windows form, it comes first (PowerShell, then cmd),
before the sh one: the guides promise it to their Windows readers. Held in
two ways: under each heading that has a Windows form, the first shell block
is one; and in each step, a run of shell blocks under one heading with at
most a lead-in between them ("In cmd:", two lines at most; longer prose, or
any other block, starts the next), the first form is Windows' where it has
one."""
from itertools import groupby

# The shells a step's forms are written for, and the Windows ones among them.
SHELLS = {"sh", "powershell", "bat"}
WINDOWS = {"powershell", "bat"}
# The most lines of prose that introduce another form of the same step.
LEAD_IN = 2


def steps(blocks):
    """The steps of a document's blocks, each a list of its shell blocks."""
    found, step, before = [], [], None
    for b in blocks:
        joined = step and b.lang in SHELLS and before is not None and \
            b.heading == before.heading and before.lang in SHELLS and \
            b.lead is not None and b.lead <= LEAD_IN
        if not joined and step:
            found.append(step)
            step = []
        if b.lang in SHELLS:
            step.append(b)
        before = b
    if step:
        found.append(step)
    return found


def windows_first(blocks):
    """(line, why) for each heading and each step whose first form is not its
    Windows one."""
    problems = []
    for heading, under in groupby(blocks, key=lambda b: b.heading):
        shells = [b for b in under if b.lang in SHELLS]
        windows = next((b for b in shells if b.lang in WINDOWS), None)
        if windows and shells[0].lang not in WINDOWS:
            problems.append((shells[0].line, f"the first form under \"{heading}\" is for "
                             f"{shells[0].lang}, and a Windows one (line {windows.line}) comes "
                             "after it: the Windows form comes first"))
    for step in steps(blocks):
        if step[0].lang not in WINDOWS and any(b.lang in WINDOWS for b in step) and \
                not any(line == step[0].line for line, _ in problems):
            windows = next(b for b in step if b.lang in WINDOWS)
            problems.append((step[0].line, f"a step's {step[0].lang} form comes before its "
                             f"Windows one (line {windows.line}): the Windows form comes first"))
    return problems
