#!/usr/bin/env python3
"""Long data and the frames: whether a long song or a large cached list
stands the screens still.

    /usr/bin/python3 bench/long_data_frames.py [--preset release] [--runs N]

The application headless with its engine (frames in real time, 30 a
second), each run with a documents folder of its own and no server (every
download fails at once):

- song: the application starts with `--song FILE`, a song of N notes
  (32nd notes, 33 bytes each), and the script presses P as soon as the
  screens are up; reported: the seconds from the key to the preview's
  start (the trace's `command preview` line) and the longest pause
  between two frames;
- list: the cached top rated songs list is a file of S MiB and the script
  opens the song browser and waits for its first row; reported: the
  seconds from the screen to the row (or to the bundled songs, for a file
  past the 64 MiB limit) and the longest pause between two frames.

The median of N runs of each.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
DECLINE = "0 await alert Would you like to see a tutorial? 120\n0 answer No\n"


def song_text(notes):
    frames = ",".join('{"po": %d, "to": 0.03125, "d": 0.03125}' % (i % 12) for i in range(notes))
    return '{"header": {"bpm": 120, "root": 60}, "body": [{"frames": [' + frames + "]}]}"


def list_text(mib):
    parts = ['<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>objects</key><array>']
    size, i = len(parts[0]), 0
    while size < mib << 20:
        item = ("<dict><key>objID</key><integer>%d</integer><key>name</key><string>Cached Song %d</string>"
                "<key>creatorHandle</key><string>someone</string></dict>" % (i + 1, i))
        parts.append(item)
        size += len(item)
        i += 1
    parts.append("</array></dict></plist>")
    return "".join(parts)


def trace_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line.split(" ", 1) for line in f.read().splitlines() if " " in line]


def longest_pause(lines):
    ready, last, longest = False, None, 0.0
    for time, text in lines:
        ready = ready or text == "ready"
        if ready and text.startswith("frame "):
            if last is not None:
                longest = max(longest, float(time) - last)
            last = float(time)
    return longest


def run_app(app, folder, script, extra=()):
    with open(os.path.join(folder, "script.txt"), "w") as f:
        f.write(script)
    env = dict(os.environ, PETAL_HOME=os.path.join(folder, "home"), PETAL_APP_URL="http://127.0.0.1:1")
    done = subprocess.run([app, "--headless", "--script", "script.txt", "--frames", "1000000", "--trace",
                           "trace.txt", *extra], cwd=folder, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=3600)
    if done.returncode != 0:
        sys.exit("the run failed: " + done.stdout)
    return trace_lines(os.path.join(folder, "trace.txt"))


def frame_before(lines, text):
    """The time of the last frame before the first line that starts with `text`."""
    last = None
    for time, line in lines:
        if line.startswith(text):
            return last
        if line.startswith("frame "):
            last = float(time)
    sys.exit("no line " + text)


def first(lines, text):
    return next(float(time) for time, line in lines if line.startswith(text))


def song_run(app, folder, notes):
    with open(os.path.join(folder, "song.json"), "w") as f:
        f.write(song_text(notes))
    lines = run_app(app, folder, DECLINE + "0 key p\n0.3 await event melody 3000\n0.5 quit\n",
                    ("--song", "song.json"))
    # Asked for where P was told that the song is still being read; a song
    # read before the key plays at once.
    told = [float(time) for time, line in lines if line.startswith("notice The song is still being read")]
    asked = told[0] if told else frame_before(lines, "command preview")
    return first(lines, "command preview") - asked, longest_pause(lines)


def list_run(app, folder, mib):
    os.makedirs(os.path.join(folder, "home", "lists"), exist_ok=True)
    with open(os.path.join(folder, "home", "lists", "topratedsongs.plist"), "w") as f:
        f.write(list_text(mib))
    # Ranked rows draw the rank apart from the name: the name is awaited.
    shown = "Ode to Joy" if mib > 64 else "Cached Song 0"
    lines = run_app(app, folder, DECLINE + "0.5 screen songBrowser\n0 await text %s 3000\n0 freeplay\n0.5 quit\n" % shown)
    return first(lines, "command freeplay") - frame_before(lines, "screen songBrowser"), longest_pause(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--preset", default="release")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--songs", default="40000,80000,200000,1300000")
    parser.add_argument("--lists", default="60,200")
    args = parser.parse_args()
    app = os.path.join(ROOT, "build", args.preset, "apps", "petal-slidehorn", "petal-slidehorn")
    cases = [("song", int(n)) for n in args.songs.split(",") if n] + [("list", int(m)) for m in args.lists.split(",") if m]
    print("| case | to the preview / the list | longest pause between frames |")
    print("|---|---|---|")
    for kind, size in cases:
        results = []
        for _ in range(args.runs):
            folder = tempfile.mkdtemp(prefix="long_data_")
            try:
                results.append((song_run if kind == "song" else list_run)(app, folder, size))
            finally:
                shutil.rmtree(folder, ignore_errors=True)
        label = "song of %d notes" % size if kind == "song" else "cached list of %d MiB" % size
        print("| %s | %.2f s | %.3f s |" % (label, statistics.median(r[0] for r in results),
                                          statistics.median(r[1] for r in results)), flush=True)


if __name__ == "__main__":
    main()
