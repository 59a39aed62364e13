"""scripts/run.sh in a copy of the project's frame: the script and the
scripts it runs, a set-up that finds everything installed, the real server,
the application already built (build/<preset>/apps/petal-slidehorn with its
songs, given as PETAL_APP_DIR) standing in for the release build, and a
`cmake` on PATH that builds nothing, or, for the build cases, a build that
runs until it is stopped."""
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
APP_DIR = os.environ.get("PETAL_APP_DIR", "")
SCRIPTS = ("run.sh", "local_server.sh", "keep_local_server.sh", "local_server_probe.py")

# A build that starts a compiler and waits for it: both must end on the signal.
ENDLESS_CMAKE = """#!/bin/sh
case "$*" in
*--build*)
  sleep 600 &
  echo $! >"$STUB_DIR/compiler.pid.new" && mv "$STUB_DIR/compiler.pid.new" "$STUB_DIR/compiler.pid"
  wait
  ;;
esac
exit 0
"""
QUICK_CMAKE = "#!/bin/sh\nexit 0\n"


def wait_for(done, seconds, step=0.05):
    deadline = time.monotonic() + seconds
    while not done():
        if time.monotonic() > deadline:
            return False
        time.sleep(step)
    return True


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def alive(pid):
    """Running (a zombie counts as gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().decode("utf-8", "replace").split("\0")[:-1]
    except OSError:
        return []


def processes():
    return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]


def descendants(pid):
    """Every process under pid, from the process table's parent links."""
    children = {}
    for entry in processes():
        try:
            with open("/proc/%d/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append(entry)
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def write_executable(path, text):
    """Put in place whole: a run.sh started a moment before may be running
    the file this replaces (one being written cannot be run)."""
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path + ".new", os.stat(path + ".new").st_mode | stat.S_IXUSR)
    os.replace(path + ".new", path)


class RunScriptTree(unittest.TestCase):
    def setUp(self):
        base = os.environ.get("RURU_TEST_TMP") or tempfile.gettempdir()
        os.makedirs(base, exist_ok=True)
        self.dir = tempfile.mkdtemp(prefix="run_script_", dir=base)
        self.addCleanup(shutil.rmtree, self.dir, True)
        # Whatever is still running with a path of this test in its command
        # line (a server or a game whose run.sh has gone) is killed too.
        self.addCleanup(self.kill_left_over)
        tree = self.tree = os.path.join(self.dir, "tree")
        os.makedirs(os.path.join(tree, "scripts"))
        for script in SCRIPTS:
            shutil.copy(os.path.join(ROOT, "scripts", script), os.path.join(tree, "scripts", script))
        write_executable(os.path.join(tree, "scripts", "setup.sh"), "#!/bin/sh\nexit 0\n")
        os.symlink(os.path.join(ROOT, "server"), os.path.join(tree, "server"))
        os.makedirs(os.path.join(tree, "build", "release", "apps"))
        os.symlink(APP_DIR, os.path.join(tree, "build", "release", "apps", "petal-slidehorn"))
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)
        self.data = os.path.join(self.dir, "server")

    def environment(self, cmake, settings=None):
        """run.sh's environment with that cmake on PATH; a setting of None
        is left unset."""
        write_executable(os.path.join(self.bin, "cmake"), cmake)
        env = dict(os.environ)
        env.update({"PATH": self.bin + ":" + env["PATH"], "STUB_DIR": self.dir, "PETAL_HOME": self.home,
                    "PETAL_SERVER_DATA": self.data, "PETAL_SERVER_PORT": "0", "PETAL_JUDGING_PORT": "0"})
        for name_unset in ("PETAL_APP_URL", "PETAL_JUDGING_URL", "PETAL_SHA_HASH_SECRET",
                           "PETAL_TARVO_SHA_HASH_SECRET", "XDG_DATA_HOME"):
            env.pop(name_unset, None)
        # The sanitizers' build lists the leak suppressions it used (the
        # screens' fontconfig) as the application ends; a player's build does not.
        env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), "print_suppressions=0"]))
        for key, value in (settings or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def start(self, cmake, arguments, settings=None, name="out", command=None, cwd=None):
        """run.sh (or the shell command given) with its output in NAME.txt
        (self.out the latest's)."""
        env = self.environment(cmake, settings)
        self.out = open(os.path.join(self.dir, name + ".txt"), "w")
        self.addCleanup(self.out.close)
        run = subprocess.Popen(command or ["bash", os.path.join(self.tree, "scripts", "run.sh")] + arguments,
                               env=env, stdout=self.out, stderr=subprocess.STDOUT, cwd=cwd or self.dir,
                               start_new_session=True)
        run.output = self.out.name
        self.addCleanup(self.kill_all, run)
        return run

    def servers(self, data=None):
        """The server processes of the data folder (the test's own by default)."""
        data = os.path.realpath(data or self.data)
        return [pid for pid in processes() if command_line(pid)[1:5] == ["-m", "server", "--data", data] and alive(pid)]

    def left_running(self):
        """What still runs with a path of this test in its command line."""
        return [pid for pid in processes() if alive(pid) and any(self.dir in part for part in command_line(pid))]

    def kill_all(self, run):
        for pid in [run.pid] + descendants(run.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        run.wait()

    def kill_left_over(self):
        for pid in processes():
            if pid != os.getpid() and any(self.dir in part for part in command_line(pid)):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass

    def end_with(self, run, sig, seconds=90):
        """Sends the signal to the script alone (unless it already has it);
        its status once it ends."""
        if sig:
            os.kill(run.pid, sig)
        try:
            return run.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.fail("run.sh still runs %s s after the signal: %s" % (seconds, read(run.output)))
