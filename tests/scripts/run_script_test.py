#!/usr/bin/env python3
"""scripts/run.sh passes a signal on: INT, TERM or HUP sent to the script
alone ends the application as closing its window does (the trace complete,
the deciphered engine programs gone from tmp/) and the local server, with
the status a shell reports for that signal; during the build the same
signal stops the build, its compilers too. A server already answering on
the port is used and left running. What it starts runs in the caller's
folder.

The script runs in a copy of the project's frame: itself, a set-up that
finds everything installed, the real server, the application already built
(build/<preset>/apps/petal-slidehorn with its songs, given as PETAL_APP_DIR)
standing in for the release build, and a `cmake` on PATH that builds
nothing, or, for the build cases, a build that runs until it is stopped."""
import os
import shutil
import signal
import socket
import stat
import subprocess
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
APP_DIR = os.environ.get("PETAL_APP_DIR", "")
SIGNALS = {"interrupt": signal.SIGINT, "terminate": signal.SIGTERM, "hangup": signal.SIGHUP}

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


def descendants(pid):
    """Every process under pid, from the process table's parent links."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def write_executable(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class RunScriptSignals(unittest.TestCase):
    def setUp(self):
        base = os.environ.get("RURU_TEST_TMP") or tempfile.gettempdir()
        os.makedirs(base, exist_ok=True)
        self.dir = tempfile.mkdtemp(prefix="run_script_", dir=base)
        self.addCleanup(shutil.rmtree, self.dir, True)
        tree = self.tree = os.path.join(self.dir, "tree")
        os.makedirs(os.path.join(tree, "scripts"))
        shutil.copy(os.path.join(ROOT, "scripts", "run.sh"), os.path.join(tree, "scripts", "run.sh"))
        write_executable(os.path.join(tree, "scripts", "setup.sh"), "#!/bin/sh\nexit 0\n")
        os.symlink(os.path.join(ROOT, "server"), os.path.join(tree, "server"))
        os.makedirs(os.path.join(tree, "build", "release", "apps"))
        os.symlink(APP_DIR, os.path.join(tree, "build", "release", "apps", "petal-slidehorn"))
        self.bin = os.path.join(self.dir, "bin")
        os.makedirs(self.bin)
        self.home = os.path.join(self.dir, "home")
        os.makedirs(self.home)

    def start(self, cmake, arguments, settings=None):
        write_executable(os.path.join(self.bin, "cmake"), cmake)
        env = dict(os.environ)
        env.update({"PATH": self.bin + ":" + env["PATH"], "STUB_DIR": self.dir, "PETAL_HOME": self.home,
                    "PETAL_SERVER_DATA": os.path.join(self.dir, "server"), "PETAL_SERVER_PORT": "0",
                    "PETAL_JUDGING_PORT": "0"})
        for name in ("PETAL_APP_URL", "PETAL_JUDGING_URL"):
            env.pop(name, None)
        env.update(settings or {})
        self.out = open(os.path.join(self.dir, "out.txt"), "w")
        self.addCleanup(self.out.close)
        run = subprocess.Popen(["bash", os.path.join(self.tree, "scripts", "run.sh")] + arguments, env=env,
                               stdout=self.out, stderr=subprocess.STDOUT, cwd=self.dir, start_new_session=True)
        self.addCleanup(self.kill_all, run)
        return run

    def kill_all(self, run):
        for pid in [run.pid] + descendants(run.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        run.wait()

    def end_with(self, run, sig, seconds=90):
        """Sends the signal to the script alone (unless it already has it);
        its status once it ends."""
        if sig:
            os.kill(run.pid, sig)
        try:
            return run.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.fail("run.sh still runs %s s after the signal: %s" % (seconds, read(self.out.name)))

    def check_application_ends(self, name):
        sig = SIGNALS[name]
        trace = os.path.join(self.dir, "trace.txt")
        run = self.start(QUICK_CMAKE, ["petal-slidehorn", "--headless", "--frames", "10000000", "--trace", trace])
        ready = wait_for(lambda: " ready\n" in read(trace) or run.poll() is not None, 180)
        self.assertTrue(ready and run.poll() is None, "the application never got ready: " + read(self.out.name))
        programs = os.path.join(self.home, "tmp")
        self.assertTrue(os.listdir(programs), "the engine runs its deciphered programs")
        processes = descendants(run.pid)
        self.assertGreaterEqual(len(processes), 2, "the application and the server run under the script")
        status = self.end_with(run, sig)
        out = read(self.out.name)
        self.assertEqual(status, 128 + sig, out)
        self.assertEqual([pid for pid in processes if alive(pid)], [], "left running: " + out)
        self.assertTrue(read(trace).endswith(" terminated\n"), "the trace ends with the shutdown: " + out)
        self.assertEqual(os.listdir(programs), [], "deciphered programs left behind")

    def check_build_stops(self, name):
        sig = SIGNALS[name]
        run = self.start(ENDLESS_CMAKE, [])
        compiler = os.path.join(self.dir, "compiler.pid")
        self.assertTrue(wait_for(lambda: os.path.exists(compiler) or run.poll() is not None, 60),
                        read(self.out.name))
        self.assertIsNone(run.poll(), read(self.out.name))
        processes = descendants(run.pid)
        status = self.end_with(run, sig)
        out = read(self.out.name)
        self.assertEqual(status, 128 + sig, out)
        self.assertFalse(alive(int(read(compiler))), "the compiler still runs")
        self.assertEqual([pid for pid in processes if alive(pid)], [], "left running: " + out)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "server", "listening")), "no server after a build")

    def test_a_server_already_answering_is_used_and_left_running(self):
        """Several players on one machine: a server started on its own, each
        player's run.sh uses it and leaves it running."""
        data = os.path.join(self.dir, "server")
        log = open(os.path.join(self.dir, "server.txt"), "w")
        self.addCleanup(log.close)
        server = subprocess.Popen(["/usr/bin/python3", "-m", "server", "--data", data, "--port", "0",
                                   "--judging-port", "0", "--verbose"], cwd=ROOT, stdout=log,
                                  stderr=subprocess.STDOUT, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        self.addCleanup(lambda: (server.kill(), server.wait()))
        def listening():
            return next((line.split() for line in read(log.name).splitlines() if line.startswith("listening ")), None)
        self.assertTrue(wait_for(lambda: listening() or server.poll() is not None, 60) and listening(), read(log.name))
        listening = listening()
        trace = os.path.join(self.dir, "trace.txt")
        run = self.start(QUICK_CMAKE, ["petal-slidehorn", "--headless", "--frames", "10000000", "--trace", trace],
                         {"PETAL_SERVER_PORT": listening[1], "PETAL_JUDGING_PORT": listening[2]})
        self.assertTrue(wait_for(lambda: "/psl/getconfigplist/ 200" in read(log.name) or run.poll() is not None,
                                 180), "the application did not ask the server: " + read(self.out.name))
        self.assertEqual(self.end_with(run, signal.SIGTERM), 128 + signal.SIGTERM, read(self.out.name))
        self.assertIsNone(server.poll(), "the server was stopped")

    def test_the_files_named_are_taken_from_the_callers_folder(self):
        """The application runs where the script was called from: a song
        and a trace named by relative paths are found and made there."""
        shutil.copy(os.path.join(ROOT, "tests", "product", "engine", "four_notes.json"),
                    os.path.join(self.dir, "short.json"))
        run = self.start(QUICK_CMAKE, ["petal-slidehorn", "--headless", "--no-sound", "--song", "short.json",
                                       "--frames", "3", "--trace", "trace.txt"])
        try:
            status = run.wait(timeout=180)
        except subprocess.TimeoutExpired:
            self.fail("run.sh still runs: " + read(self.out.name))
        self.assertEqual(status, 0, read(self.out.name))
        self.assertIn(" terminated\n", read(os.path.join(self.dir, "trace.txt")), read(self.out.name))

    def test_a_second_signal_ends_everything_at_once(self):
        """A second signal while the first is still being handled, from
        30 ms to 0.3 s after it, ends the application and the local
        server without waiting for them."""
        for gap in (0.03, 0.1, 0.3):
            with self.subTest(gap=gap):
                trace = os.path.join(self.dir, "trace-%s.txt" % gap)
                run = self.start(QUICK_CMAKE, ["petal-slidehorn", "--headless", "--frames", "10000000", "--trace",
                                               trace])
                ready = wait_for(lambda: " ready\n" in read(trace) or run.poll() is not None, 180)
                self.assertTrue(ready and run.poll() is None, "never got ready: " + read(self.out.name))
                processes = descendants(run.pid)
                os.kill(run.pid, signal.SIGHUP)
                time.sleep(gap)
                os.kill(run.pid, signal.SIGHUP)
                self.assertEqual(self.end_with(run, None, 10), 128 + signal.SIGHUP, read(self.out.name))
                self.assertTrue(wait_for(lambda: not [pid for pid in processes if alive(pid)], 10),
                                "left running: %s" % [pid for pid in processes if alive(pid)])

    def test_a_server_that_never_answers_holds_up_no_signal(self):
        """The application's start-up requests are open against a server
        that accepts connections and never answers: a signal still ends the
        run at once."""
        silent = socket.socket()
        silent.bind(("127.0.0.1", 0))
        silent.listen(64)
        self.addCleanup(silent.close)
        url = "http://127.0.0.1:%d" % silent.getsockname()[1]
        trace = os.path.join(self.dir, "trace.txt")
        run = self.start(QUICK_CMAKE, ["petal-slidehorn", "--headless", "--frames", "10000000", "--trace", trace],
                         {"PETAL_APP_URL": url, "PETAL_JUDGING_URL": url})
        ready = wait_for(lambda: " ready\n" in read(trace) or run.poll() is not None, 180)
        self.assertTrue(ready and run.poll() is None, "never got ready: " + read(self.out.name))
        time.sleep(1.0)  # the start-up requests are sent
        processes = descendants(run.pid)
        self.assertEqual(self.end_with(run, signal.SIGTERM, 60), 128 + signal.SIGTERM, read(self.out.name))
        self.assertEqual([pid for pid in processes if alive(pid)], [], "left running")
        self.assertTrue(read(trace).endswith(" terminated\n"), read(self.out.name))

    def test_interrupt_ends_the_application(self):
        self.check_application_ends("interrupt")

    def test_terminate_ends_the_application(self):
        self.check_application_ends("terminate")

    def test_hangup_ends_the_application(self):
        self.check_application_ends("hangup")

    def test_interrupt_stops_the_build(self):
        self.check_build_stops("interrupt")

    def test_terminate_stops_the_build(self):
        self.check_build_stops("terminate")

    def test_hangup_stops_the_build(self):
        self.check_build_stops("hangup")


if __name__ == "__main__":
    unittest.main()
