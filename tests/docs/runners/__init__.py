"""One runner per language, behind one interface, and the context of one
document's run that they share."""
import os

from docs.sandbox import Failure


class Context:
    """One document's run: its scratch folder (work) and environment, the
    sandbox its commands run in, pwsh (or None), the guide's simulator
    commands and test benches of its language, the files file: notes wrote,
    and the Windows reader's folders: folder, which only PowerShell blocks
    fill; folder51, the 5.1 run's fresh one; elsewhere, where pwsh starts.
    problems holds what the PowerShell check found, by block index."""

    def __init__(self, sandbox, work, env, pwsh=None, sims=None, benches=None):
        self.sandbox, self.work, self.env, self.pwsh = sandbox, work, env, pwsh
        self.sims, self.benches = sims or {}, benches or {}
        self.written = []
        # Names with a space and an accent, as a reader's often have.
        self.folder = os.path.join(work, "Mis diseños")
        self.folder51 = os.path.join(work, "Diseños 5.1")
        self.elsewhere = os.path.join(work, "elsewhere")
        self.problems = {}

    def run(self, cmd, cwd, env=None, **kw):
        return self.sandbox.run(cmd, cwd, self.env if env is None else env, **kw)

    def expect_ok(self, cmd, cwd, what, env=None):
        return self.sandbox.expect_ok(cmd, cwd, self.env if env is None else env, what)


class Runner:
    """How the blocks of one language run. first() runs a block as its
    document has the reader run it and returns what it did and the folder it
    ran in, where its notes are then checked (None: nothing more to check);
    again() runs it once more in that folder, as it ran the first time, for a
    check that has changed its inputs, and says whether it failed; before()
    and after() what it does once for the whole document."""
    lang = None
    tools = ()

    def home(self, ctx):
        """The folder whose files a block of this language sees."""
        return ctx.work

    def before(self, blocks, ctx):
        """What keeps a document's blocks of this language from running, found
        before any runs: fills ctx.problems (by block index), and returns what
        failed of its own."""
        return []

    def first(self, block, n, ctx):
        raise NotImplementedError

    def after(self, blocks, ctx):
        """The runs of a document's blocks once all have run, each (block, how
        it is run, a callable that runs it and says what it did or raises
        Failure)."""
        return []

    def again(self, block, n, here, ctx, drive=None):
        raise Failure(f"a {self.lang} block cannot be run again, as a note of it asks")


def runners():
    """Every runner, by the language it runs."""
    from docs.runners import build, cmd, hdl, powershell, shell
    found = [shell.Sh(), shell.Console(), powershell.PowerShell(), cmd.Cmd(), hdl.Verilog(),
             hdl.Vhdl(), build.Make(), build.CMake()]
    return {r.lang: r for r in found}
