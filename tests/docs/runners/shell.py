"""sh blocks, run with sh -eu, and console sessions, each "$ " line run and
what follows it compared with what it prints."""
import re

from docs.runners import Runner
from docs.sandbox import Failure


class Sh(Runner):
    lang = "sh"

    def first(self, block, n, ctx):
        ctx.expect_ok(["sh", "-eu", "-c", block.text], ctx.work, "the block")
        return "ran", ctx.work

    def again(self, block, n, here, ctx, drive=None):
        # As a script run by sh without -e: a refusal must stop the block by
        # itself, and its status be the block's.
        return ctx.run(["sh", "-u", "-c", block.text], here)[0] != 0


class Console(Runner):
    lang = "console"

    def first(self, block, n, ctx):
        session, cmd, expected = [], None, []
        for line in block.text.rstrip("\n").split("\n"):
            if line.startswith("$ "):
                if cmd is not None:
                    session.append((cmd, expected))
                cmd, expected = line[2:], []
            elif cmd is None:
                raise Failure(f"output before any command: '{line}'")
            else:
                expected.append(line)
        session.append((cmd, expected))
        # One shell, as at a prompt: $? and the folder carry over. A mark
        # before each command, and one after the last, show how far the
        # shell got.
        mark = "@@octovuelco-doc-example@@"
        end = "@@octovuelco-doc-example-end@@"
        script = "exec 2>&1\n" + "".join(
            f"s=$?; printf '\\n{mark}\\n'; (exit $s); {cmd}\n" for cmd, _ in session) + \
            f"printf '\\n{end}\\n'\n"
        _, out = ctx.run(["sh", "-c", script], ctx.work)
        finished = ("\n" + end + "\n") in out
        out = out.split("\n" + end + "\n")[0]
        outputs = re.split(r"\n" + re.escape(mark) + r"\n", out)[1:]
        if not finished:
            ran = len(outputs)
            raise Failure(f"the shell ended during command {ran} of {len(session)}: "
                          f"'$ {session[ran - 1][0] if ran else session[0][0]}'; "
                          "what follows never ran")
        for (cmd, expected), out in zip(session, outputs):
            got = [x.rstrip() for x in out.rstrip("\n").split("\n")] if out.strip() else []
            want = [x.rstrip() for x in expected]
            if got != want:
                raise Failure(f"'$ {cmd}' printed:\n" + "\n".join(got) +
                              "\nwhere the document shows:\n" + "\n".join(want))
        return f"{len(session)} commands, output as shown", ctx.work

    def again(self, block, n, here, ctx, drive=None):
        text = "\n".join(x[2:] for x in block.text.split("\n") if x.startswith("$ "))
        return ctx.run(["sh", "-eu", "-c", text], here)[0] != 0
