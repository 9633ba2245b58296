"""Where and how the blocks' commands run: each in a process group of its
own, killed whole on a timeout, under a file-size limit; as root, also in a
PID namespace of its own (nothing may be left running) with the shared
folders covered by bounded tmpfs mounts."""
import os
import resource
import signal
import subprocess
import sys
import tempfile

# What a block's commands may write to any one file, and how long they may run.
FILE_LIMIT = 128 << 20
TIMEOUT = 300
# What a document's blocks may write in all, where the folder can be a tmpfs.
FOLDER_LIMIT = 256 << 20
# Folders that any program may write to, besides its own: in the namespace
# each becomes a tmpfs of bounded size, so no block writes past the bound
# anywhere (HOME and TMPDIR are the document's own folder).
SHARED_FOLDERS = ("/tmp", "/var/tmp", "/dev/shm")
# This package's folder, which holds what the PowerShell check reads.
HERE = os.path.dirname(os.path.abspath(__file__))
# What the blocks and the checks need of the checkout and the build: copied
# past the shared folders' covering, since either may live under /tmp.
STAGED = ("powershell_check.ps1", "powershell-5.1.tsv", "fixtures/firmware.s",
          "fixtures/firmware.ld")
# Paths the runners take from the environment, mounted again past the
# covering where they lie under a shared folder.
REACHED = ("OCTOVUELCO_WINDOWS_EXE", "OCTOVUELCO_WINE_PREFIX", "OCTOVUELCO_WINE_TMPDIR")
# As root, each command is the child of a reaper that is PID 1 of a namespace
# of its own: orphans, setsid's included, end up its children. It says what
# is left once the command is done, and the kernel kills it all as it exits.
REAPER = r"""
import os, subprocess, sys
status = subprocess.call(sys.argv[1:])
while True:
    try:
        if os.waitpid(-1, os.WNOHANG)[0] == 0:
            break
    except ChildProcessError:
        break
left = []
for pid in os.listdir("/proc"):
    if pid.isdigit() and int(pid) != os.getpid():
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                left.append(f.read().replace(b"\0", b" ").decode(errors="replace").strip())
        except OSError:
            pass
if left:
    sys.stderr.write("\nleft running: " + "; ".join(left) + "\n")
    sys.exit(121)
sys.exit(status if status >= 0 else 128 - status)
"""
LEFT_RUNNING = 121


class Failure(Exception):
    """A block, or a check of it, that did not do what its document says."""


class NotRun(Exception):
    """A block shown and not run, and why."""


class WrittenOnly(Exception):
    """A block written to a file for later blocks, not run itself."""


def limit_child():
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_LIMIT, FILE_LIMIT))


def can_use_namespaces():
    """Whether this process may make PID and mount namespaces (root)."""
    try:
        return subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", "--kill-child", "true"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    except OSError:
        return False


class Sandbox:
    """How commands run here: namespaces is whether each runs in a PID
    namespace of its own; checks is the folder the PowerShell check is read
    from; output where what commands print is kept (None: the system's
    temporary folder)."""

    def __init__(self, namespaces=False, checks=HERE, output=None):
        self.namespaces, self.checks, self.output = namespaces, checks, output
        self.covered = []

    def cover_shared_folders(self, exe):
        """Mounts a bounded tmpfs on each shared folder, with a copy of exe and
        of what the checks read in a tmpfs of its own; returns the copy of
        exe."""
        kept = {"octovuelco": exe}
        kept.update((name, os.path.join(HERE, name)) for name in STAGED)
        data = {}
        for name, path in kept.items():
            with open(path, "rb") as f:
                data[name] = f.read()
        # Folders the runners reach through the environment (the Windows build,
        # the Wine prefix), held open so that they can be mounted again past
        # the covering, since a build may live under /tmp too.
        reached = {}
        for var in REACHED:
            path = os.environ.get(var)
            if path and os.path.exists(path) and self.under_shared(path):
                folder = path if os.path.isdir(path) else os.path.dirname(path)
                reached[var] = (os.open(folder, os.O_PATH | os.O_DIRECTORY),
                                os.path.relpath(path, folder))
        for folder in SHARED_FOLDERS:
            if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={FOLDER_LIMIT},mode=1777",
                               "octovuelco-doc-shared", folder]).returncode == 0:
                self.covered.append(folder)
        # A tmpfs of its own, apart from the bounded ones, so that a block that
        # fills /tmp cannot also swallow what the commands print.
        stage = tempfile.mkdtemp(prefix="octovuelco-doc-staged-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={3 * FILE_LIMIT},mode=0700",
                        "octovuelco-doc-staged", stage], check=True)
        for name, content in data.items():
            os.makedirs(os.path.dirname(os.path.join(stage, name)), exist_ok=True)
            with open(os.path.join(stage, name), "wb") as f:
                f.write(content)
        os.chmod(os.path.join(stage, "octovuelco"), 0o755)
        for var, (fd, rest) in reached.items():
            again = tempfile.mkdtemp(prefix="octovuelco-doc-reached-")
            subprocess.run(["mount", "--bind", f"/proc/{os.getpid()}/fd/{fd}", again], check=True)
            os.close(fd)
            os.environ[var] = os.path.normpath(os.path.join(again, rest))
        self.checks = self.output = stage
        return os.path.join(stage, "octovuelco")

    @staticmethod
    def under_shared(path):
        real = os.path.realpath(path)
        return any(real == f or real.startswith(f + os.sep) for f in SHARED_FOLDERS)

    def run(self, cmd, cwd, env, timeout=TIMEOUT, stdin=None):
        """Runs cmd (a list, or a string for sh) in a session of its own (and,
        in namespaces, a PID namespace), under the file-size limit, its output
        to a file under the same limit, its standard input the file stdin or
        nothing; the whole group is killed at the timeout, and whatever it
        left running at the end. Returns the status and the output's last
        MiB."""
        if isinstance(cmd, str):
            cmd = ["sh", "-c", cmd]
        if self.namespaces:
            cmd = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child",
                   sys.executable, "-c", REAPER] + cmd
        with tempfile.TemporaryFile(dir=self.output) as out, \
                open(stdin or os.devnull, "rb") as given:
            p = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=given, stdout=out,
                                 stderr=subprocess.STDOUT, start_new_session=True,
                                 preexec_fn=limit_child)
            try:
                code = p.wait(timeout)
            except subprocess.TimeoutExpired:
                code = None
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
            size = out.seek(0, os.SEEK_END)
            out.seek(max(0, size - (1 << 20)))
            text = out.read().decode("utf-8", "replace")
        if code is None:
            raise Failure(f"stopped: still running after {timeout} s:\n{text[-3000:]}")
        if code in (-signal.SIGXFSZ, 128 + signal.SIGXFSZ):
            raise Failure(f"stopped: a command wrote past the {FILE_LIMIT >> 20} MiB file-size "
                          f"limit (SIGXFSZ):\n{text[-3000:]}")
        if self.namespaces and code == LEFT_RUNNING and "\nleft running: " in text:
            raise Failure("it left a process running: "
                          + text.rsplit("\nleft running: ", 1)[1].strip())
        if self.namespaces and "No space left on device" in text:
            raise Failure(f"a folder it wrote to is full: the blocks of one document may write "
                          f"{FOLDER_LIMIT >> 20} MiB in all to its folder, and as much to each "
                          f"of {', '.join(SHARED_FOLDERS)}:\n{text[-3000:]}")
        return code, text

    def expect_ok(self, cmd, cwd, env, what):
        code, out = self.run(cmd, cwd, env)
        if code != 0:
            raise Failure(f"{what} failed with status {code}:\n{out[-3000:]}")
        return out

    def bounds(self):
        """What the summary says of the bounds that held."""
        if self.namespaces:
            return (f"Bounds: each command in a PID namespace of its own, nothing left running; "
                    f"each document's folder a tmpfs of {FOLDER_LIMIT >> 20} MiB, and so "
                    f"{', '.join(self.covered) or 'no shared folder'}; any one file "
                    f"{FILE_LIMIT >> 20} MiB")
        return ("Bounds: no namespaces here (not root, or a chroot), so no PID namespace and no "
                "bounded folder: a process a block leaves running is killed with its group "
                "only, and only each file's size is bounded")
