#!/usr/bin/env python3
"""The Arena's frames while long texts arrive: how long the screen stands
still when a judging server's replies carry handles or comments thousands of
characters long.

    /usr/bin/python3 bench/arena_long_texts.py [--runs N] [--preset release]

Each run is the application headless, with its engine, as a judge against
the scripted loopback server (tests/support/loopback_server.py) standing in
for the game's servers: registered on the way, seated in a session whose
session_init and session_update replies carry the case's texts, through the
presentation to the end of an 8 s performance. The figure is the longest
pause between two of the trace's frame lines from the globe screen on
(the application draws 30 frames a second: 33 ms between frames), median
and worst of N runs. Cases: ordinary texts; a performer's handle of 40,000
and 70,000 characters in session_init; two judges' comments of 3,000
characters in session_update.
"""
import argparse
import base64
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
LOOPBACK = os.path.join(ROOT, "tests", "support", "loopback_server.py")
SONG = os.path.join(ROOT, "tests", "apps", "petal-slidehorn", "end_to_end_server", "catalogue", "prod-song101.txt")
SCRIPT = """0 await alert Would you like to see a tutorial? 120
0 answer No
0 await screen home
1.2 tap 160 306
0 await screen arena
0.8 tap 88 236
0 await screen registerScreen 30
0.8 tap 210 119
1.0 text judge1
1.2 key return
1.4 tap 160 315
0 await alert Registration Succeeded 60
0.5 tap 160 282
0 await screen arenaInteraction 60
0 await event snippetPitch 300
0 await event previewEnded 300
1 quit
"""


def performance(seconds, song=101):
    """A recording of `seconds`, a frame each quarter second (the product's
    22-byte header and 7-byte frames)."""
    frames = b"".join(struct.pack("<HBBBBB", round(i * 0.25 * 62.5), 128, 60 + i % 5, 0, 0, 0)
                      for i in range(1, int(seconds * 4) + 1))
    return struct.pack("<HBBHIHf", 0xF00D, 1, 0, 22, len(frames), 1, seconds) + struct.pack("<IBB", song, 1, 0) + frames


def routes(performer, comment):
    init = (performer + "\tse\tNovice\t37.5\t-122.25\t77\t101\tThree Steps\tAB12CD34\n"
            "judge1\tfr\tRookie\t50\t1\t2\njudge2\tus\tRookie\t20\t3.5\t4\njudge3\tde\tMaster\t80\t-5.25\t6\n")
    with open(SONG) as f:
        song = f.read()
    replies = {
        "/tarvo/accountsetupwithhandle/": "ok", "/psl/getperformance/": base64.b64encode(performance(8)).decode(),
        "/psl/getsongbyid/": song, "/psl/judge_start/": "SESSION-1", "/psl/session_init/": init,
        "/psl/session_readycheck/": "ok", "/psl/session_update/": "judge2\t3\t%s\njudge3\t4\t%s\n" % (comment, comment),
        "/psl/session_finalize/": "judge2\t7\tgood\njudge3\t9\tgreat\n", "/psl/session_close/": "ok",
        "/psl/judge_cancel/": "ok"}
    return {path: {"status": 200, "body": body} for path, body in replies.items()}


def longest_pause(trace):
    """The longest pause between frame lines from the globe screen on, in seconds."""
    started, last, longest = False, None, 0.0
    with open(trace) as f:
        for line in f:
            started = started or " screen arenaInteraction" in line
            words = line.split()
            if started and len(words) > 1 and words[1] == "frame":
                if last is not None:
                    longest = max(longest, float(words[0]) - last)
                last = float(words[0])
    return longest


def one_run(exe, folder, performer, comment):
    os.makedirs(os.path.join(folder, "home"))
    with open(os.path.join(folder, "routes.json"), "w") as f:
        json.dump(routes(performer, comment), f)
    with open(os.path.join(folder, "script.txt"), "w") as f:
        f.write(SCRIPT)
    server = subprocess.Popen([sys.executable, LOOPBACK, "--routes", os.path.join(folder, "routes.json"), "--log",
                               os.path.join(folder, "requests.jsonl")], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        port = server.stdout.readline().split()[1]
        url = "http://127.0.0.1:" + port
        env = dict(os.environ, PETAL_HOME=os.path.join(folder, "home"), PETAL_APP_URL=url, PETAL_JUDGING_URL=url,
                   PETAL_DEVICE_ID="bench-judge")
        done = subprocess.run([exe, "--headless", "--script", "script.txt", "--trace", "trace.txt", "--frames",
                               "30000"], cwd=folder, env=env, capture_output=True, text=True)
        if done.returncode != 0:
            raise SystemExit("the run failed: " + done.stdout + done.stderr)
        return longest_pause(os.path.join(folder, "trace.txt"))
    finally:
        server.stdin.close()
        server.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--preset", default="release")
    args = parser.parse_args()
    exe = os.path.join(ROOT, "build", args.preset, "apps", "petal-slidehorn", "petal-slidehorn")
    if not os.path.exists(exe):
        raise SystemExit("build the %s preset first: no %s" % (args.preset, exe))
    cases = [("ordinary texts", "piper", "nice slide"),
             ("performer's handle, 40,000 characters", "P" * 40000, "nice slide"),
             ("performer's handle, 70,000 characters", "P" * 70000, "nice slide"),
             ("two judges' comments, 3,000 characters", "piper", ("slide and glide " * 200)[:3000])]
    scratch = tempfile.mkdtemp(prefix="arena_texts_bench_")
    try:
        for name, performer, comment in cases:
            pauses = [one_run(exe, tempfile.mkdtemp(dir=scratch), performer, comment) for _ in range(args.runs)]
            print("%-42s longest pause: median %5.0f ms   worst %5.0f ms   (%d runs)" %
                  (name, 1000 * statistics.median(pauses), 1000 * max(pauses), len(pauses)))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
