#!/usr/bin/env python3
"""The application in a real window (Xvfb), driven by real input events
(xdotool) and seen as the X server shows it (xwd):

- an Arena globe screen turns the window to landscape, upright, its
  "Gathering Judges..." panel upright from its first frame, and a mouse
  click (press and release within one frame) on a globe button counts;
  leaving the globe turns the window back to portrait;
- keys hold the octave valves while the mouse holds the slide: the sound
  goes an octave down and up;
- the mouse wheel scrolls the list under the pointer;
- a microphone that the sound device lists but cannot open switches touch
  mode on, the window says so, and a finger on the slide sounds the horn;
  choosing to blow then keeps touch mode on and says why;
- without any sound device the window says so once its screens are up.

Every step waits for the state it needs (a screen in the trace, the
window's size, a picture written, sound made), never for a fixed time.

Settings: PETAL_HOST_EXE (the application), PETAL_PROJECT (the checkout:
the server, the play checks), RURU_TEST_TMP (scratch folders)."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HOST_EXE = os.environ.get("PETAL_HOST_EXE", "")
PROJECT = os.environ.get("PETAL_PROJECT", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
PYTHON = "/usr/bin/python3"
PLAY_CHECK = os.path.join(PROJECT, "tests", "apps", "petal-slidehorn", "play_check.py")
SOUND_TOOL_DIR = os.path.join(PROJECT, "tests", "product", "engine")
SERVER_FILES = os.path.join(PROJECT, "tests", "apps", "petal-slidehorn", "end_to_end_server")
# A first launch asks whether to see the tutorial, over the screen on top,
# and the alert takes the mouse: no; the picture says it has been answered.
NO_TUTORIAL = "0 await alert Would you like to see a tutorial? 120\n0 answer No\n0 png declined\n"
# What the window says when the player asks to play without touch mode and
# no microphone hears the player.
STAYS_ON = "No microphone: Touch Mode stays on. A finger on the strip sounds the horn."
# One judge registers and waits on the Arena's judging screen (its globe).
JUDGE_SCRIPT = NO_TUTORIAL + """0 await screen home 60
1.0 tap 160 306
0 await screen arena 30
1.0 tap 88 235
0 await screen registerScreen 30
0.8 tap 210 119
1.0 text jury
1.2 key return
1.4 tap 160 315
0 await alert Registration Succeeded 60
0.5 tap 160 282
0 await screen arenaInteraction 60
0.1 png loading
"""


def wait_for(what, seconds, step=0.05):
    """The first true value of what(), or None after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        value = what()
        if value or time.monotonic() > deadline:
            return value or None
        time.sleep(step)


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def tool_missing():
    return [tool for tool in ("Xvfb", "xdotool", "xwd") if not shutil.which(tool)]


def skip_without_set_up(test, missing):
    """Skips for want of what the set-up installs; on a machine the set-up
    has prepared (RURU_TEST_SET_UP, which scripts/test.sh sets) fails
    instead, since a skip there leaves a feature untested."""
    if not missing:
        return
    if os.environ.get("RURU_TEST_SET_UP", "0") not in ("", "0"):
        test.fail("the set-up installs these, yet they are missing: " + ", ".join(missing))
    test.skipTest("not installed: " + ", ".join(missing))


class Display:
    """An X server of its own (the display number it chose)."""

    def __init__(self, width, height):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height), "-nolisten", "tcp",
             "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class GameServer:
    """The game's server on loopback ports it picks, with the test's song."""

    def __init__(self, folder):
        env = dict(os.environ, PYTHONPATH=PROJECT, PYTHONDONTWRITEBYTECODE="1")
        os.makedirs(folder, exist_ok=True)
        self.listening = os.path.join(folder, "listening")
        self.out = open(self.listening, "w")
        self.process = subprocess.Popen(
            [PYTHON, "-m", "server", "--data", folder, "--port", "0", "--judging-port", "0", "--catalogue",
             os.path.join(SERVER_FILES, "catalogue")], env=env, stdout=self.out, stderr=subprocess.STDOUT)
        line = wait_for(lambda: next((l for l in read(self.listening).splitlines() if l.startswith("listening ")),
                                     None) if self.process.poll() is None else "dead", 60)
        if not line or line == "dead":
            raise RuntimeError("the game's server did not start: " + read(self.listening))
        _, port, judging = line.split()
        self.env = {"PETAL_APP_URL": "http://127.0.0.1:" + port, "PETAL_JUDGING_URL": "http://127.0.0.1:" + judging}
        secrets = subprocess.run([PYTHON, "-m", "server", "--data", folder, "--client-env"], env=env,
                                 capture_output=True, text=True, check=True).stdout
        for assignment in secrets.split():
            name, value = assignment.split("=", 1)
            self.env[name] = value

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.out.close()


class App:
    """The application in a window on the display, with its own documents,
    trace and pictures in `folder`."""

    def __init__(self, display, folder, args, env=None, script=None):
        self.folder = folder
        self.trace = os.path.join(folder, "trace.txt")
        self.shots = os.path.join(folder, "shots")
        os.makedirs(os.path.join(folder, "home"), exist_ok=True)
        command = [HOST_EXE, "--trace", self.trace, "--png-dir", self.shots] + args
        if script is not None:
            with open(os.path.join(folder, "script.txt"), "w") as f:
                f.write(script)
            command += ["--script", os.path.join(folder, "script.txt")]
        full = dict(os.environ, DISPLAY=display.name, PETAL_HOME=os.path.join(folder, "home"))
        for name in ("PETAL_APP_URL", "PETAL_JUDGING_URL", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
            full.pop(name, None)
        # The flows are checked here; other tests look for leaks.
        full["ASAN_OPTIONS"] = (full.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        full.update(env or {})
        self.env = full
        self.out_path = os.path.join(folder, "out.txt")
        self.out = open(self.out_path, "w")
        self.process = subprocess.Popen(command, env=full, stdout=self.out, stderr=subprocess.STDOUT, cwd=folder)
        self.window = None

    def output(self):
        return read(self.out_path)

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True, text=True,
                              timeout=60).stdout

    def find_window(self, seconds=120):
        found = wait_for(lambda: self.xdotool("search", "--name", "^Petal Slidehorn$").split() or
                         (self.process.poll() is not None and ["gone"]), seconds, 0.2)
        if not found or found == ["gone"]:
            raise AssertionError("no window: " + self.output())
        self.window = found[0]
        return self.window

    def size(self):
        shell = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", self.window).split())
        return int(shell["WIDTH"]), int(shell["HEIGHT"])

    def wait_size(self, size, seconds=30):
        return wait_for(lambda: self.size() == size, seconds, 0.1)

    def traced(self, words, seconds, after=0):
        """The offset of a trace line holding `words` (from `after` on), once there."""
        def seen():
            at = read(self.trace).find(words, after)
            return at + 1 if at >= 0 else (self.process.poll() is not None and -1)
        at = wait_for(seen, seconds)
        return at - 1 if at and at > 0 else None

    def shot_taken(self, name, seconds=180):
        """Whether the script's picture `name` is written (while the run goes on)."""
        return wait_for(lambda: os.path.exists(os.path.join(self.shots, name + ".png")) or
                        self.process.poll() is not None, seconds) and self.process.poll() is None

    def tutorial_declined(self, seconds=180):
        """Whether the script has answered the tutorial question (NO_TUTORIAL)."""
        return self.shot_taken("declined", seconds)

    def click(self, x, y, button=1):
        """A press and release at a point of the window, back to back."""
        self.xdotool("mousemove", "--window", self.window, x, y, "click", button)

    def capture(self):
        """The window's pixels as the X server has them: (width, height, rows of RGB bytes)."""
        data = subprocess.run(["xwd", "-silent", "-id", self.window], env=self.env, capture_output=True,
                              check=True, timeout=60).stdout
        return read_xwd(data)

    def end(self, seconds=60):
        """Ends the run as closing the window does (a termination signal); its status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout=seconds)
        finally:
            self.out.close()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.out.close()


def read_xwd(data):
    """A window dump of 32-bit TrueColor pixels: width, height, RGB rows."""
    header = struct.unpack(">25I", data[:100])
    size, width, height = header[0], header[4], header[5]
    byte_order, bits, line, colors = header[7], header[11], header[12], header[19]
    if bits != 32:
        raise AssertionError("expected 32-bit pixels, not %d" % bits)
    pixels = data[size + colors * 12:]
    order = "little" if byte_order == 0 else "big"
    rows = []
    for y in range(height):
        row = pixels[y * line:y * line + width * 4]
        rgb = bytearray()
        for x in range(width):
            value = int.from_bytes(row[4 * x:4 * x + 4], order)
            rgb += bytes(((value >> 16) & 255, (value >> 8) & 255, value & 255))
        rows.append(bytes(rgb))
    return width, height, rows


def save_png(picture, path):
    """Keeps a window dump as a PNG, for a look after a failure."""
    width, height, rows = picture

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(b"".join(b"\0" + row for row in rows))) + chunk(b"IEND", b""))


def read_png(path):
    """An 8-bit RGB or RGBA PNG (as the application writes them): (width, height, rows of RGB bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, _, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    size = 4 if colour == 6 else 3
    raw, stride, rows, previous = zlib.decompress(idat), width * size, [], bytearray(width * size)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - size] if x >= size else 0
            up, corner = previous[x], previous[x - size] if x >= size else 0
            if kind == 4:
                guess = left + up - corner
                ranked = sorted(((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner)))
                line[x] = (line[x] + ranked[0][2]) & 255
            else:
                line[x] = (line[x] + (0, left, up, (left + up) // 2)[kind]) & 255
        previous = line
        rows.append(bytes(b for i, b in enumerate(line) if size == 3 or i % 4 != 3))
    return width, height, rows


def whole_png(path):
    """The picture once its file is whole (the application may be writing it), else None."""
    try:
        return read_png(path)
    except (OSError, ValueError, struct.error, zlib.error, IndexError, UnboundLocalError):
        return None


def pixel(picture, x, y):
    _, _, rows = picture
    return tuple(rows[y][3 * x:3 * x + 3])


def is_red(rgb):
    r, g, b = rgb
    return r > 150 and g < 120 and b < 120


def is_blue(rgb):
    r, g, b = rgb
    return b > 180 and r < 120 and g < 160


def frames(trace):
    """The trace's frame lines as dicts: touches, petal, valve, audio."""
    out = []
    # The application may be writing the last line while it is read: only
    # lines with their end are whole.
    text = read(trace)
    for line in text[:text.rfind("\n") + 1].splitlines():
        w = line.split()
        if len(w) > 3 and w[1] == "frame":
            out.append({"touches": int(w[5]), "petal": float(w[w.index("petal") + 1]),
                        "valve": int(w[w.index("valve") + 1]), "audio": float(w[w.index("audio") + 1])})
    return out


def held(trace, seconds, **want):
    """Whether the last frames have held `want` (touches, valve, ...) for
    `seconds` of sound."""
    run = [f for f in frames(trace) if f["audio"] >= 0]
    end = None
    for f in reversed(run):
        if any(f[k] != v for k, v in want.items()):
            break
        end = end if end is not None else f["audio"]
        if end - f["audio"] >= seconds:
            return True
    return False


class WindowInput(unittest.TestCase):
    def setUp(self):
        skip_without_set_up(self, tool_missing())
        base = os.environ.get("RURU_TEST_TMP") or tempfile.gettempdir()
        os.makedirs(base, exist_ok=True)
        # Kept after the run for a look at the trace and pictures; made afresh.
        self.dir = os.path.join(base, "window_input", self._testMethodName)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.display = Display(1280, 1024)  # a scale of 2 fits: a 640 x 960 window
        self.addCleanup(self.display.stop)
        self.scale = 2

    def start(self, args, env=None, script=None, name="app"):
        app = App(self.display, os.path.join(self.dir, name), args, env, script)
        self.addCleanup(app.kill)
        app.find_window()
        return app

    def points(self, x, y):
        return int(x * self.scale), int(y * self.scale)

    def red_face(self, picture, centre, width, height):
        """Whether most of a button's face of `width` x `height` points
        around its label, centred at pixel `centre`, is red."""
        points = [(x, y) for x in range(centre[0] - width * self.scale // 2, centre[0] + width * self.scale // 2, 4)
                  for y in range(centre[1] - height * self.scale // 2, centre[1] + height * self.scale // 2, 4)]
        red = [p for p in points if is_red(pixel(picture, *p))]
        return len(red) >= len(points) // 2

    def without_microphone(self, raw):
        """A sound device that plays into `raw` (32-bit float samples) and
        lists a microphone that fails to open."""
        return {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILEIN": os.path.join(self.dir, "no-such-microphone.raw"),
                "SDL_DISKAUDIOFILE": raw}

    def assert_the_horn_sounds_under_the_held_mouse(self, app, raw):
        """Touch mode is on: the mouse held on the slide sounds the horn, so
        the output has sound from then on."""
        start = os.path.getsize(raw) // 4 * 4
        app.xdotool("mousemove", "--window", app.window, *self.points(253, 260))
        app.xdotool("mousedown", 1)
        self.assertTrue(wait_for(lambda: loudest_sample(raw, start) > 0.05, 120, 0.2),
                        "the horn stayed mute: " + app.output())
        app.xdotool("mouseup", 1)

    def test_the_globe_turns_the_window_and_a_click_within_a_frame_counts(self):
        server = GameServer(os.path.join(self.dir, "server"))
        self.addCleanup(server.stop)
        app = self.start(["--no-sound"], env=server.env, script=JUDGE_SCRIPT)
        self.assertEqual(app.size(), self.points(320, 480))
        globe = app.traced(" screen arenaInteraction\n", 180)
        self.assertIsNotNone(globe, "never reached the judging globe: " + app.output())
        self.assertTrue(app.wait_size(self.points(480, 320)), "the window did not turn: %s" % (app.size(),))
        # Upright from its first frames: the picture the script took a
        # tenth of a second into the globe, the screen as drawn before the
        # window turns it, has the judge's Cancel button where the turned
        # screen shows it upright (portrait point (90, 240)); the panel and
        # its button turn together.
        first = os.path.join(app.shots, "loading.png")
        self.assertTrue(wait_for(lambda: os.path.exists(first), 60), "no picture of the loading globe")
        drawn = wait_for(lambda: whole_png(first), 10)
        self.assertTrue(self.red_face(drawn, self.points(90, 240), 14, 36),
                        "the panel was not upright at first: see %s" % first)
        # Upright: the judge's Cancel button, red, at the left of the
        # landscape screen below the panel (drawn at portrait point
        # (90, 240), the lower left of the turned screen).
        cancel = self.points(240, 230)

        seen = []

        def red_cancel():
            seen[:] = [app.capture()]
            return seen[0][:2] == self.points(480, 320) and self.red_face(seen[0], cancel, 36, 14)
        if not wait_for(red_cancel, 30, 0.2):
            save_png(seen[0], os.path.join(self.dir, "window.png"))
            self.fail("no upright Cancel at %s: see window.png" % (cancel,))
        app.click(*cancel)
        self.assertIsNotNone(app.traced(" screen arena\n", 60, globe), "the click did not count: " + app.output())
        self.assertTrue(app.wait_size(self.points(320, 480)), "the window did not turn back: %s" % (app.size(),))
        self.assertEqual(app.end(), 128 + signal.SIGTERM, app.output())

    def test_valve_keys_hold_the_octaves_under_the_held_mouse(self):
        breath = os.path.join(self.dir, "breath.wav")
        subprocess.run([PYTHON, os.path.join(SOUND_TOOL_DIR, "sound_tool.py"), "pink", breath, "0.1", "240", "0.1",
                        "0.2"], check=True)
        out = os.path.join(self.dir, "out.wav")
        app = self.start(["--screen", "instrument"], env={
            "SDL_AUDIODRIVER": "dummy", "PETAL_AUDIO": "file", "PETAL_AUDIO_IN": breath, "PETAL_AUDIO_OUT": out,
            "PETAL_AUDIO_OUT_FORMAT": "s16", "PETAL_AUDIO_PACE": "realtime"}, script=NO_TUTORIAL)
        self.assertIsNotNone(app.traced(" ready\n", 180), "the engine never got ready: " + app.output())
        self.assertTrue(app.tutorial_declined(), "the tutorial question was not answered: " + app.output())
        app.xdotool("mousemove", "--window", app.window, *self.points(253, 260))
        app.xdotool("mousedown", 1)
        app.xdotool("windowfocus", "--sync", app.window)
        steps = [("a", dict(touches=1, valve=0), dict(touches=2, valve=-1)),
                 ("z", dict(touches=1, valve=0), dict(touches=2, valve=1))]
        for key, before, holding in steps:
            self.assertTrue(wait_for(lambda: held(app.trace, 0.8, petal=6.0, **before), 60),
                            "the slide is not held: " + app.output())
            app.xdotool("keydown", key)
            self.assertTrue(wait_for(lambda: held(app.trace, 0.8, petal=6.0, **holding), 60),
                            "%s does not hold its valve" % key)
            app.xdotool("keyup", key)
        self.assertTrue(wait_for(lambda: held(app.trace, 0.8, petal=6.0, touches=1, valve=0), 60))
        app.xdotool("mouseup", 1)
        self.assertEqual(app.end(), 128 + signal.SIGTERM, app.output())
        check = subprocess.run([PYTHON, PLAY_CHECK, "pitch", app.trace, out], capture_output=True, text=True,
                               env=dict(os.environ, BRIDGE_TEST_DIR=SOUND_TOOL_DIR))
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        for pitch in ("54.00", "66.00", "78.00"):
            self.assertIn("asks " + pitch, check.stdout)

    def test_the_wheel_scrolls_the_list_under_the_pointer(self):
        script = "0 await text Bahamas 120\n0 png down\n0 await text Afghanistan 120\n0.2 quit\n"
        app = self.start(["--no-sound", "--screen", "countryPicker"], script=NO_TUTORIAL + script)
        self.assertIsNotNone(app.traced(" screen countryPicker\n", 60), app.output())
        self.assertTrue(app.tutorial_declined(), "the tutorial question was not answered: " + app.output())
        app.xdotool("mousemove", "--window", app.window, *self.points(160, 300))
        app.xdotool("click", "--repeat", 10, "--delay", 30, 5)  # ten notches toward the player
        self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(app.shots, "down.png")), 60),
                        "the list did not scroll down: " + app.output())
        app.xdotool("click", "--repeat", 10, "--delay", 30, 4)  # and ten away
        self.assertEqual(wait_for(lambda: app.process.poll() is not None, 60) and app.process.returncode, 0,
                         "the list did not scroll back up: " + app.output())

    def test_a_microphone_that_fails_to_open_switches_touch_mode_on(self):
        raw = os.path.join(self.dir, "out.raw")
        notice = "No microphone: Touch Mode is on. A finger on the strip sounds the horn."
        # The notice first: it shows for a few seconds, the question until answered.
        script = "0 await text %s 240\n0 png notice\n" % notice + NO_TUTORIAL
        app = self.start(["--screen", "instrument"], script=script, env=self.without_microphone(raw))
        # The window shows the notice (the script's picture is taken once it does).
        self.assertTrue(app.shot_taken("notice", 240), "no notice in the window: " + app.output())
        self.assertIn("petal-slidehorn: the microphone could not be opened: touch mode is on", app.output())
        self.assertIn(" notice " + notice + "\n", read(app.trace))
        self.assertTrue(app.tutorial_declined(), "the tutorial question was not answered: " + app.output())
        self.assert_the_horn_sounds_under_the_held_mouse(app, raw)
        self.assertEqual(app.end(), 128 + signal.SIGTERM, app.output())

    def test_blowing_chosen_without_a_microphone_keeps_touch_mode_on(self):
        raw = os.path.join(self.dir, "out.raw")
        # The first Free Play asks how the player will play; Blow is chosen.
        # The notice comes with the choice and shows for a few seconds, while
        # the instrument's screen slides in (which a loaded machine may take
        # longer over): it is awaited from the choice on, and the picture
        # taken as soon as it shows.
        script = NO_TUTORIAL + """0 await screen home 60
0.5 tap 160 261
0 await screen windOrTouch 30
0.8 tap 160 170
0 await text %s 60
0 png refused
0 await screen instrument 60
1.0 png instrument
""" % STAYS_ON
        app = self.start([], script=script, env=self.without_microphone(raw))
        self.assertTrue(app.shot_taken("refused", 240),
                        "choosing Blow did not say there is no microphone: " + app.output())
        self.assertIn(" notice " + STAYS_ON + "\n", read(app.trace))
        # A finger that lands while the screens slide belongs to the one going.
        self.assertTrue(app.shot_taken("instrument", 240), "the instrument never came: " + app.output())
        self.assert_the_horn_sounds_under_the_held_mouse(app, raw)  # touch mode stayed on
        self.assertEqual(app.end(), 128 + signal.SIGTERM, app.output())

    def test_touch_mode_key_without_a_microphone_keeps_touch_mode_on(self):
        """T would switch touch mode off and leave the horn mute: without a
        microphone it stays on, and the window says why."""
        raw = os.path.join(self.dir, "out.raw")
        script = NO_TUTORIAL + """0.5 key t
0 await text %s 60
0 png kept
""" % STAYS_ON
        app = self.start(["--screen", "instrument"], script=script, env=self.without_microphone(raw))
        self.assertTrue(app.shot_taken("kept", 240), "T did not say touch mode stays on: " + app.output())
        trace = read(app.trace)
        self.assertIn(" notice " + STAYS_ON + "\n", trace)
        self.assertNotIn("Touch Mode off", trace)
        self.assert_the_horn_sounds_under_the_held_mouse(app, raw)
        self.assertEqual(app.end(), 128 + signal.SIGTERM, app.output())

    def test_settings_switch_without_a_microphone_keeps_touch_mode_on(self):
        """Turning Touch Mode off on the settings screen would leave the horn
        mute: without a microphone the switch goes back on, the window says
        why, and the instrument still sounds under a finger."""
        raw = os.path.join(self.dir, "out.raw")
        script = NO_TUTORIAL + """0 screen settings
0 await screen settings 60
0.5 tap 252 123
0 await text %s 60
0 png kept
4.0 png switch
4.1 screen instrument
4.1 await screen instrument 60
1.0 png instrument
""" % STAYS_ON
        app = self.start([], script=script, env=self.without_microphone(raw))
        self.assertTrue(app.shot_taken("kept", 240), "the switch did not say touch mode stays on: " + app.output())
        # Once the notice has faded, the switch shows ON again.
        self.assertTrue(app.shot_taken("switch", 240), "no picture of the switch: " + app.output())
        switch = wait_for(lambda: whole_png(os.path.join(app.shots, "switch.png")), 10)
        scale = switch[0] // 320
        self.assertTrue(is_blue(pixel(switch, 218 * scale, 123 * scale)),
                        "the switch does not show ON: see %s/switch.png" % app.shots)
        self.assertTrue(app.shot_taken("instrument", 240), "the instrument never came: " + app.output())
        self.assertIn(" notice " + STAYS_ON + "\n", read(app.trace))
        self.assert_the_horn_sounds_under_the_held_mouse(app, raw)
        self.assertEqual(app.end(), 128 + signal.SIGTERM, app.output())

    def test_without_a_sound_device_the_window_says_so_once_the_screens_are_up(self):
        # ALSA without a single card: SDL finds no sound device.
        no_cards = os.path.join(self.dir, "no-cards.conf")
        open(no_cards, "w").close()
        notice = "No sound device: the instrument plays without sound."
        script = "0 await text %s 240\n0 png notice\n" % notice + NO_TUTORIAL
        app = self.start([], script=script, env={"SDL_AUDIODRIVER": "alsa", "ALSA_CONFIG_PATH": no_cards})
        self.assertTrue(app.shot_taken("notice", 240), "no notice in the window: " + app.output())
        self.assertIn("petal-slidehorn: no sound device found", app.output())
        # Shown once the screens are up (they come when the engine is ready),
        # over the start screen.
        trace = read(app.trace)
        self.assertIn(" ready\n", trace)
        self.assertLess(trace.find(" ready\n"), trace.find(" notice " + notice + "\n"), trace[:2000])
        self.assertTrue(app.tutorial_declined(), "the tutorial question was not answered: " + app.output())
        self.assertEqual(app.end(), 128 + signal.SIGTERM, app.output())


def loudest_sample(path, start):
    """The loudest of the 32-bit float samples of a file from byte `start` on."""
    with open(path, "rb") as f:
        f.seek(start)
        samples = f.read()
    count = len(samples) // 4
    return max((abs(v) for v in struct.unpack("<%df" % count, samples[:count * 4])), default=0)

if __name__ == "__main__":
    unittest.main()
