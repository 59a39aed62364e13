#!/usr/bin/env python3
"""scripts/run.sh passes a signal on: INT, TERM or HUP sent to the script
alone ends the application as closing its window does (the trace complete,
the deciphered engine programs gone from tmp/) and the local server, with
the status a shell reports for that signal; during the build the same
signal stops the build, its compilers too. A server already answering on
the port is used and left running. What it starts runs in the caller's
folder. A home that does not exist is refused, never made.

The script runs in a copy of the project's frame (run_script_fixture)."""
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest
import wave

import numpy as np

from run_script_fixture import (APP_DIR, ENDLESS_CMAKE, QUICK_CMAKE, ROOT, RunScriptTree, alive, descendants, read,
                                wait_for)

sys.path[:0] = [os.path.join(ROOT, "tests", "apps", "petal-slidehorn"), os.path.join(ROOT, "tests", "product", "engine")]
import play_check  # noqa: E402  (reading the pictures)

SIGNALS = {"interrupt": signal.SIGINT, "terminate": signal.SIGTERM, "hangup": signal.SIGHUP}


class RunScriptSignals(RunScriptTree):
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
                # Killed at once, but a process in the middle of a system call
                # (a write to a saturated disk) ends only once that returns.
                self.assertTrue(wait_for(lambda: not [pid for pid in processes if alive(pid)], 30),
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

    def test_a_missing_home_is_refused_before_anything_is_made(self):
        """A home that does not exist is never made: run.sh refuses, for
        the application's own reason when the documents folder would be in
        it, and the server's data folder is not made there either."""
        missing = os.path.join(self.dir, "missing")
        args = ["petal-slidehorn", "--headless", "--no-sound", "--frames", "3"]
        unset = {"HOME": missing, "PETAL_HOME": None, "PETAL_SERVER_DATA": None}
        app = subprocess.run([os.path.join(APP_DIR, "petal-slidehorn")] + args[1:], cwd=self.dir,
                             env=self.environment(QUICK_CMAKE, unset), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=120)
        self.assertEqual(app.returncode, 1, app.stdout)
        self.assertTrue(app.stdout.startswith("petal-slidehorn: "), app.stdout)
        reason = app.stdout[len("petal-slidehorn: "):]
        server_folder = os.path.join(missing, ".local", "share", "petal-slidehorn", "server")
        for settings, status, said in (
                (unset, 1, "run.sh: " + reason),
                (dict(unset, PETAL_HOME=self.home), 1,
                 "run.sh: cannot make the server's data folder %s: No such file or directory\n" % server_folder),
                (dict(unset, PETAL_HOME=self.home, PETAL_SERVER_DATA=self.data), 0, "")):
            with self.subTest(settings=settings):
                run = self.start(QUICK_CMAKE, args, settings)
                try:
                    self.assertEqual(run.wait(timeout=180), status, read(run.output))
                except subprocess.TimeoutExpired:
                    self.fail("run.sh still runs: " + read(run.output))
                self.assertEqual(read(run.output), said)
                self.assertFalse(os.path.exists(missing), "the home was made")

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


class RunScriptReadme(RunScriptTree):
    """The README's example of a headless run, its lines as they stand there,
    run from the project's folder as a newcomer runs them: the horn sounds
    and the pictures show the instrument, the slide following the finger."""

    def readme_example(self):
        """The indented lines after the README's paragraph on headless runs."""
        lines = read(os.path.join(ROOT, "README.md")).splitlines()
        at = next(i for i, line in enumerate(lines) if line.startswith("Headless runs (`--headless`)"))
        at = next(i for i in range(at, len(lines)) if lines[i].startswith("    "))
        block = []
        while at < len(lines) and lines[at].startswith("    "):
            block.append(lines[at][4:])
            at += 1
        return "\n".join(block) + "\n"

    def test_the_headless_example_plays_and_draws_the_instrument(self):
        example = self.readme_example()
        run = self.start(QUICK_CMAKE, [], command=["bash", "-ec", example], cwd=self.tree)
        try:
            self.assertEqual(run.wait(timeout=240), 0, example + read(run.output))
        except subprocess.TimeoutExpired:
            self.fail("the example still runs: " + read(run.output))
        self.assertEqual(read(run.output), "", "nothing on the terminal")
        with wave.open(os.path.join(self.tree, "out.wav")) as out:
            sound = np.frombuffer(out.readframes(out.getnframes()), dtype="<i2") / 32768.0
        self.assertGreater(np.sqrt(np.mean(sound ** 2)), 0.01, "the horn sounds")
        tops, clear = [], 0
        for frame in (30, 60, 90, 120, 150):
            picture = play_check.read_png(os.path.join(self.tree, "shots", "frame_%04d.png" % frame))
            height, width = picture.shape[:2]
            def at(x0, y0, x1, y1):
                return picture[y0 * height // 480:y1 * height // 480, x0 * width // 320:x1 * width // 320]
            # The upper valve's orange: the instrument, not the start screen.
            valve = at(50, 80, 70, 100).reshape(-1, 3).mean(axis=0)
            self.assertTrue(valve[0] > 90 and valve[0] > 2 * valve[2], "frame %d: no valve: %s" % (frame, valve))
            # Undimmed, and black below the valves: no panel over it. The
            # question, answered as it comes, shows for a frame or two, which
            # one picture may catch.
            if valve[0] > 150 and at(5, 310, 150, 430).max() <= 24:
                clear += 1
                tops.append(play_check.slide_top(picture))
        self.assertGreaterEqual(clear, 4, "the tutorial question stays over the instrument")
        # The slide's top follows the finger down the screen (and stays
        # about where it was let go).
        highest, lowest = tops.index(min(tops)), tops.index(max(tops))
        self.assertLess(highest, lowest, tops)
        self.assertGreater(tops[lowest] - tops[highest], 100, tops)


if __name__ == "__main__":
    unittest.main()
