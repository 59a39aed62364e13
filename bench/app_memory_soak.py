#!/usr/bin/env python3
"""The application's memory over a long run (run by hand; CI never runs it).

    /usr/bin/python3 bench/app_memory_soak.py [--minutes 60] [--build build/release]
                                             [--song FILE] [--samples FILE]

Starts the game's server (server/) on loopback ports and the application,
headless with its engine, against it; a script plays the same cycle over
and over: free play, perform the song, play the performance back, two
screens (settings, the Arena), back to the instrument, practise the song.
After every cycle (the trace's "command playback" line, once its end has
come) the process's resident and anonymous memory is read from /proc.
At the end (the given minutes, then SIGTERM, which ends the application
as closing its window does) it prints the figures after the warm-up
cycles and at the end, and the growth per cycle and per hour fitted over
the cycles after the warm-up. With --samples, every cycle's figures go to
that file as "cycle seconds rss_kB anon_kB" lines.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APP_SECRET = "0123456789abcdef0123456789abcdef01234567"
TARVO_SECRET = "fedcba9876543210fedcba9876543210fedcba98"
WARM_UP = 5

# A script line's time counts from the last await: each block after an
# await is one timeline. The first practice comes before the cycles.
START = """0.5 screen instrument
1.0 practice
1.1 await event previewEnded 120
"""
CYCLE = """0.5 freeplay
1.5 perform
1.6 await event previewEnded 120
0.5 playback
0.6 await event previewEnded 120
0.5 screen settings
1.5 screen arena
2.5 screen instrument
3.0 practice
3.1 await event previewEnded 120
"""


def memory_kb(pid):
    """Resident and anonymous memory of the process, in kB."""
    rss = anon = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Anonymous:"):
                anon = int(line.split()[1])
    return rss, anon


def slope(points):
    """Least-squares growth of y per x."""
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--build", default=os.path.join(PROJECT, "build", "release"))
    parser.add_argument("--song", default=os.path.join(PROJECT, "tests", "product", "engine", "four_notes.json"))
    parser.add_argument("--samples")
    args = parser.parse_args()
    app = os.path.join(args.build, "apps", "petal-slidehorn", "petal-slidehorn")
    if not os.access(app, os.X_OK):
        sys.exit("no application at %s (cmake --preset release && cmake --build --preset release)" % app)

    folder = tempfile.mkdtemp(prefix="petal_soak_")
    env = dict(os.environ, PYTHONPATH=PROJECT, PYTHONDONTWRITEBYTECODE="1",
               PETAL_SHA_HASH_SECRET=APP_SECRET, PETAL_TARVO_SHA_HASH_SECRET=TARVO_SECRET)
    server = subprocess.Popen(["/usr/bin/python3", "-m", "server", "--data", os.path.join(folder, "data"),
                               "--port", "0", "--judging-port", "0"],
                              stdout=subprocess.PIPE, env=env, cwd=PROJECT)
    port = int(server.stdout.readline().split()[1])
    script = os.path.join(folder, "cycles.txt")
    with open(script, "w") as f:
        f.write(START + CYCLE * 100000)
    trace = os.path.join(folder, "trace.txt")
    env.update(PETAL_HOME=os.path.join(folder, "home"), PETAL_APP_URL="http://127.0.0.1:%d" % port)
    os.makedirs(env["PETAL_HOME"])
    application = subprocess.Popen([app, "--headless", "--song", args.song, "--script", script,
                                    "--frames", "10000000", "--trace", trace],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, cwd=folder)
    samples = []
    started = time.monotonic()
    seen = 0
    try:
        while time.monotonic() - started < args.minutes * 60 and application.poll() is None:
            time.sleep(1.0)
            with open(trace) as f:
                text = f.read()
            # A cycle is over once its playback has ended: the previewEnded after the last playback.
            done = text.count(" command playback ")
            if text.rfind(" event previewEnded") < text.rfind(" command playback "):
                done -= 1
            if done > seen:
                seen = done
                rss, anon = memory_kb(application.pid)
                samples.append((seen, time.monotonic() - started, rss, anon))
                print("cycle %d at %.0f s: rss %d kB, anonymous %d kB" % samples[-1], flush=True)
    finally:
        if application.poll() is None:
            application.send_signal(signal.SIGTERM)
            application.wait(60)
        server.send_signal(signal.SIGTERM)
        server.wait(60)
    if args.samples:
        with open(args.samples, "w") as f:
            for s in samples:
                f.write("%d %.1f %d %d\n" % s)
    kept = [s for s in samples if s[0] > WARM_UP]
    if len(kept) < 3:
        sys.exit("too few cycles after the warm-up (%d): a longer run is needed" % len(kept))
    per_cycle = slope([(s[0], s[3]) for s in kept])
    per_hour = slope([(s[1], s[3]) for s in kept]) * 3600
    first, last = kept[0], kept[-1]
    print("cycles: %d in %.0f min (%.1f s each)" % (last[0], last[1] / 60, last[1] / last[0]))
    print("after %d cycles: rss %d kB, anonymous %d kB" % (first[0], first[2], first[3]))
    print("after %d cycles: rss %d kB, anonymous %d kB" % (last[0], last[2], last[3]))
    print("anonymous memory: %+.1f kB per cycle, %+.0f kB per hour (fitted)" % (per_cycle, per_hour))


if __name__ == "__main__":
    main()
