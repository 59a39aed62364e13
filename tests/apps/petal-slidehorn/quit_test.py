#!/usr/bin/env python3
"""Quitting ends, within a bounded time, whatever the network does: a
signal to a headless run, the end of a window run's frames and a close
request from the window manager (WM_DELETE_WINDOW) each end the application
while its start-up requests (the account check among them) are open against
a server that accepts connections and never answers, or against no server
at all. Each is tried many times at once, at the moments a player meets
them: as the window appears, within its first second, once the application
is ready and after the Arena's globe has turned the window back.

Settings: PETAL_HOST_EXE (the application), RURU_TEST_TMP (scratch folders)."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

from window_input_test import JUDGE_SCRIPT, NO_TUTORIAL, Display, GameServer, read, skip_without_set_up, tool_missing, \
    wait_for

HOST_EXE = os.environ.get("PETAL_HOST_EXE", "")
# How long a quit may take on a loaded machine with the sanitizers (a close
# that comes during the start-up is taken once the frames begin): the start,
# the engine's shutdown, the saves and the workers' joins, never a network
# wait. A quit that waits for a network answer never ends.
QUIT_SECONDS = 120


class SilentServer:
    """Listens on a loopback port and never accepts: the kernel completes
    each connection, and no request is ever answered."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(1024)
        url = "http://127.0.0.1:%d" % self.socket.getsockname()[1]
        self.env = {"PETAL_APP_URL": url, "PETAL_JUDGING_URL": url}

    def stop(self):
        self.socket.close()


def no_server():
    """The settings of a server that is not there: a loopback port nobody
    listens on (connections are refused)."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    url = "http://127.0.0.1:%d" % probe.getsockname()[1]
    probe.close()
    return {"PETAL_APP_URL": url, "PETAL_JUDGING_URL": url}


def close_window(display, window):
    """What a window manager sends when the player closes the window."""
    from Xlib import X, display as xdisplay, protocol
    connection = xdisplay.Display(display)
    try:
        target = connection.create_resource_object("window", int(window))
        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete = connection.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask)
        connection.sync()  # the server has taken the request
    finally:
        connection.close()


class Run:
    """One application process with its own documents and trace in `folder`."""

    def __init__(self, folder, args, env):
        self.folder = folder
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(folder, "home"))
        self.trace = os.path.join(folder, "trace.txt")
        full = dict(os.environ, PETAL_HOME=os.path.join(folder, "home"))
        for name in ("PETAL_APP_URL", "PETAL_JUDGING_URL", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            full.pop(name, None)
        # The quit is checked here; other tests look for leaks.
        full["ASAN_OPTIONS"] = (full.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        full.update(env)
        self.env = full
        self.out_path = os.path.join(folder, "out.txt")
        with open(self.out_path, "w") as out:
            self.process = subprocess.Popen([HOST_EXE, "--trace", self.trace] + args, env=full, stdout=out,
                                            stderr=subprocess.STDOUT, cwd=folder)
        self.quit_at = None

    def output(self):
        return read(self.out_path)

    def traced(self, words, seconds=300):
        """Whether the trace holds `words` while the run goes on."""
        return wait_for(lambda: words in read(self.trace) or self.process.poll() is not None, seconds) and \
            self.process.poll() is None

    def ready(self):
        return self.traced(" ready\n")

    def signal(self, sig):
        self.quit_at = time.monotonic()
        self.process.send_signal(sig)

    def ended(self, seconds):
        """The status once the run has ended, or None when it still runs
        `seconds` after its quit (and is then killed)."""
        try:
            return self.process.wait(timeout=max(0.0, (self.quit_at or time.monotonic()) + seconds - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.kill()
            return None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def window(self, seconds=180):
        """The run's window on its display, once it shows."""
        def found():
            ids = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid), "--name", "^Petal Slidehorn$"],
                                 env=self.env, capture_output=True, text=True, timeout=60).stdout.split()
            return ids[0] if ids else self.process.poll() is not None and "gone"
        window = wait_for(found, seconds, 0.02)
        return None if window in (None, "gone") else window

    def size(self, window):
        shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                               capture_output=True, text=True, timeout=60).stdout.split()
        values = dict(line.split("=", 1) for line in shell)
        return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))


def all_at_once(jobs):
    """Runs each job on a thread of its own; the failures they reported."""
    failures = []

    def guarded(job):
        try:
            job()
        except Exception as error:  # reported below with the others
            failures.append("%s: %s" % (type(error).__name__, error))
    threads = [threading.Thread(target=guarded, args=(job,)) for job in jobs]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return failures


class AppQuit(unittest.TestCase):
    def setUp(self):
        self.maxDiff = None
        base = os.environ.get("RURU_TEST_TMP") or tempfile.gettempdir()
        self.dir = os.path.join(base, "app_quit", self._testMethodName)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.silent = SilentServer()
        self.addCleanup(self.silent.stop)
        self.servers = {"silent": self.silent.env, "none": no_server()}

    def need_windows(self):
        skip_without_set_up(self, tool_missing())

    def test_a_signal_ends_the_run_with_its_requests_open(self):
        """In a window (whose main loop lives as long as the process), and
        headless."""
        self.need_windows()
        signals = {"interrupt": signal.SIGINT, "terminate": signal.SIGTERM, "hangup": signal.SIGHUP}

        def job(server, sig, windowed):
            name = "%s-%s-%s" % (server, sig, "window" if windowed else "headless")
            display = Display(1280, 1024) if windowed else None
            env = dict(self.servers[server], DISPLAY=display.name) if windowed else self.servers[server]
            run = Run(os.path.join(self.dir, name), [] if windowed else ["--headless", "--frames", "10000000"], env)
            try:
                if not run.ready():
                    raise AssertionError("%s never got ready: %s" % (name, run.output()))
                time.sleep(0.5)  # the start-up requests are sent
                run.signal(signals[sig])
                status = run.ended(QUIT_SECONDS)
                if status != 128 + signals[sig]:
                    raise AssertionError("%s: status %s (None: still running) %s" % (name, status, run.output()))
                if not read(run.trace).endswith(" terminated\n"):
                    raise AssertionError("%s: the trace does not end with the shutdown" % name)
            finally:
                run.kill()
                if display:
                    display.stop()
        jobs = [lambda s=s, g=g, w=w: job(s, g, w) for s in self.servers for g in signals for w in (True, False)
                if w or g == "terminate"]
        self.assertEqual(all_at_once(jobs), [])

    def test_a_window_run_of_a_few_frames_ends(self):
        self.need_windows()
        display = Display(1280, 1024)
        self.addCleanup(display.stop)

        def job(name, frames, server):
            run = Run(os.path.join(self.dir, name), ["--frames", str(frames)],
                      dict(self.servers[server], DISPLAY=display.name))
            try:
                # The last frame asks the window to close: the quit starts there.
                if not run.traced(" frame %d " % frames):
                    raise AssertionError("%s never drew its frames: %s" % (name, run.output()))
                run.quit_at = time.monotonic()
                status = run.ended(QUIT_SECONDS)
                if status != 0:
                    raise AssertionError("%s: status %s (None: still running) %s" % (name, status, run.output()))
            finally:
                run.kill()
        jobs = [lambda n=n, s=s: job("%s-%d" % (s, n), n, s) for s in self.servers for n in (2, 5, 15)]
        self.assertEqual(all_at_once(jobs), [])

    def close_at(self, name, server, moment, args=(), env=None):
        """A first launch (its own display) closed by the window manager once
        `moment(run, window)` returns; the run must end with status 0."""
        display = Display(1280, 1024)  # a scale of 2: 640 x 960
        try:
            run = Run(os.path.join(self.dir, name.replace(" ", "_")), list(args),
                      dict(self.servers[server], DISPLAY=display.name, **(env or {})))
            try:
                window = run.window()
                if window is None:
                    raise AssertionError("%s: no window: %s" % (name, run.output()))
                moment(run, window)
                run.quit_at = time.monotonic()
                close_window(display.name, window)
                status = run.ended(QUIT_SECONDS)
                if status != 0:
                    raise AssertionError("%s: status %s (None: the close was ignored) %s" %
                                         (name, status, run.output()))
            finally:
                run.kill()
        finally:
            display.stop()

    def test_closing_the_window_ends_the_run(self):
        """A close request at the moments a player meets: as the window
        appears, within its first second, once ready, and 1.5 s after the
        Arena's globe has turned the window back to portrait (a judge who
        cancels, against the game's server)."""
        self.need_windows()
        server = GameServer(os.path.join(self.dir, "server"))
        self.addCleanup(server.stop)
        self.servers["game"] = server.env
        # Cancel, at the lower left of the turned judging screen once its
        # panel has come to rest.
        cancelled = JUDGE_SCRIPT + "6 tap 90 240\n0 await screen arena 60\n"

        def turned_back(name):
            def moment(run, window):
                if not run.traced(" screen arenaInteraction\n"):
                    raise AssertionError("%s never reached the judging globe: %s" % (name, run.output()))
                if not wait_for(lambda: run.size(window) == (960, 640), 60, 0.05):
                    raise AssertionError("%s: the globe did not turn the window" % name)
                if not wait_for(lambda: run.size(window) == (640, 960), 120, 0.05):
                    raise AssertionError("%s: the window did not turn back: %s" % (name, run.output()))
                time.sleep(1.5)
            return moment

        def ready(name):
            def moment(run, window):
                if not run.ready():
                    raise AssertionError("%s never got ready: %s" % (name, run.output()))
            return moment

        def job(name, server, moment):
            args = []
            if moment == "turned back":
                path = os.path.join(self.dir, name + "-script.txt")
                with open(path, "w") as f:
                    f.write(cancelled)
                args = ["--no-sound", "--script", path, "--png-dir", os.path.join(self.dir, name + "-shots")]
                when = turned_back(name)
            elif moment == "ready":
                when = ready(name)
            else:
                when = lambda run, window: time.sleep(moment)
            self.close_at(name, server, when, args)
        cases = [(server, moment) for server in ("silent", "none") for moment in (0.0, 1.0, "ready")]
        cases.append(("game", "turned back"))
        jobs = [lambda s=s, m=m: job("%s-%s" % (s, m), s, m) for s, m in cases]
        self.assertEqual(all_at_once(jobs), [])

    def test_a_close_at_any_moment_of_a_first_launch_ends_the_run(self):
        """A first launch against the game's server, closed while something
        comes up or moves: the tutorial question sliding in and shown, its
        answer fading, a notice showing, a screen sliding in after a tap."""
        self.need_windows()
        server = GameServer(os.path.join(self.dir, "server"))
        self.addCleanup(server.stop)
        self.servers["game"] = server.env
        # ALSA without a single card: the window says there is no sound device.
        no_cards = os.path.join(self.dir, "no-cards.conf")
        open(no_cards, "w").close()
        to_the_arena = NO_TUTORIAL + "0 await screen home 60\n0.5 tap 160 306\n"

        def after(words, seconds):
            def moment(run, window):
                if not run.traced(words):
                    raise AssertionError("never came: %r: %s" % (words, run.output()))
                time.sleep(seconds)
            return moment

        def answered(name):
            """Once the script has answered the question (its picture)."""
            shot = os.path.join(self.dir, name.replace(" ", "_") + "-shots", "declined.png")

            def moment(run, window):
                if not wait_for(lambda: os.path.exists(shot) or run.process.poll() is not None, 300):
                    raise AssertionError("the question was never answered: " + run.output())
            return moment

        def job(name, moment, script=None, env=None):
            args = []
            if script:
                path = os.path.join(self.dir, name.replace(" ", "_") + "-script.txt")
                with open(path, "w") as f:
                    f.write(script)
                args = ["--script", path, "--png-dir", os.path.join(self.dir, name.replace(" ", "_") + "-shots")]
            self.close_at(name, "game", moment, args, env)
        question = " alert Would you like to see a tutorial?\n"
        cases = [
            ("question sliding in", after(" ready\n", 0.2)),
            ("question shown", after(question, 0.6)),
            ("answer fading", answered("answer fading"), NO_TUTORIAL),
            ("screen sliding in", after(" screen arena\n", 0.05), to_the_arena),
            ("notice showing", after(" notice No sound device", 0.3), None,
             {"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": no_cards}),
        ]
        jobs = [lambda c=c: job(*c) for c in cases]
        self.assertEqual(all_at_once(jobs), [])

    def test_a_window_close_stuck_in_a_library_still_ends_the_run(self):
        """Once the run has saved everything, a step of the teardown that
        never returns (here the window's close, as when a library's thread
        missed its wake-up) is given up on after a few seconds (a minute in
        the sanitizers' builds): the process ends with the run's status and
        says which step did not finish."""
        self.need_windows()
        display = Display(1280, 1024)
        self.addCleanup(display.stop)
        env = dict(self.servers["none"], DISPLAY=display.name, LD_PRELOAD=os.environ["PETAL_STUCK_WINDOW_CLOSE"])
        # The sanitizers' runtime would refuse a library preloaded ahead of it.
        env["ASAN_OPTIONS"] = (os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0:verify_asan_link_order=0").lstrip(":")
        run = Run(os.path.join(self.dir, "stuck"), ["--frames", "2"], env)
        try:
            self.assertTrue(run.traced(" frame 2 "), "the run never drew its frames: " + run.output())
            run.quit_at = time.monotonic()
            status = run.ended(QUIT_SECONDS)
            self.assertEqual(status, 0, "status %s (None: still running) %s" % (status, run.output()))
        finally:
            run.kill()
        self.assertTrue(read(run.trace).endswith(" terminated\n"), "the run did not save and end its session")
        self.assertTrue(os.path.exists(os.path.join(run.folder, "home", "appPrefs.plist")), "the preferences were not saved")
        self.assertIn("petal-slidehorn: the quit did not finish closing the window within ", run.output())


if __name__ == "__main__":
    unittest.main()
