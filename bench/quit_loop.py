#!/usr/bin/env python3
"""The quit, thousands of times: every run of the application must end.

    /usr/bin/python3 bench/quit_loop.py [--runs N] [--parallel 4,8,16] [--preset release] [--out DIR]

Each run is a first launch (a documents folder of its own) of
`petal-slidehorn --frames 2` in a window on an Xvfb display of its slot,
with the start-up requests open against a server that accepts connections
and never answers. The last frame asks the window to close; the run must
then end. The runs go N at a time for each parallelism given (`--runs` is
per parallelism), on every core.

A run still alive 10 s after its trace's "terminated" (everything saved)
is a hang: every thread's stack is recorded with gdb into the out folder
(attaching may itself wake what hung), then the run is killed. A run that
ends with the teardown bound's line (the application gave up on a step of
its teardown that did not return) is counted apart, its line kept.

Prints one line per parallelism: runs, ended cleanly, ended by the
teardown bound, hung, failed otherwise; the exit status is 1 when any run
hung or failed.
"""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
HANG_SECONDS = 10
BOUND_LINE = "the quit did not finish"


class Display:
    """An X server of its own (the display number it chose)."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            self.name = ":" + f.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait()


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def stacks(pid):
    """Every thread's stack of a running process."""
    return subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"],
                          capture_output=True, text=True, timeout=120).stdout


def one_run(app, display, url, folder, out_dir, tally, lock):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "home"))
    trace, out_path = os.path.join(folder, "trace.txt"), os.path.join(folder, "out.txt")
    env = dict(os.environ, DISPLAY=display, PETAL_HOME=os.path.join(folder, "home"), PETAL_APP_URL=url,
               PETAL_JUDGING_URL=url)
    env.pop("WAYLAND_DISPLAY", None)
    with open(out_path, "w") as out:
        process = subprocess.Popen([app, "--frames", "2", "--trace", trace], env=env, stdout=out,
                                   stderr=subprocess.STDOUT, cwd=folder)
    quit_at, outcome = None, None
    deadline = time.monotonic() + 600
    while outcome is None:
        status = process.poll()
        if status is not None:
            text = read(out_path)
            if BOUND_LINE in text:
                outcome = "bounded"
            elif status == 0 and read(trace).endswith(" terminated\n"):
                outcome = "clean"
            else:
                outcome = "failed"
            break
        if quit_at is None and " terminated\n" in read(trace):
            quit_at = time.monotonic()
        if (quit_at and time.monotonic() - quit_at > HANG_SECONDS) or time.monotonic() > deadline:
            name = os.path.basename(folder)
            with open(os.path.join(out_dir, name + ".stacks.txt"), "w") as f:
                f.write(stacks(process.pid))
            outcome = "hung"
            process.kill()
            process.wait()
            break
        time.sleep(0.05)
    with lock:
        tally[outcome] = tally.get(outcome, 0) + 1
        if outcome in ("bounded", "failed", "hung"):
            keep = os.path.join(out_dir, os.path.basename(folder) + "." + outcome)
            shutil.rmtree(keep, ignore_errors=True)
            shutil.copytree(folder, keep)


def never_answer(listener):
    """Accepts every connection and answers none; a connection is let go
    two minutes on, long after its run has ended."""
    held = []
    while True:
        try:
            connection, _ = listener.accept()
        except OSError:
            return
        now = time.monotonic()
        held.append((now, connection))
        while held and now - held[0][0] > 120:
            held.pop(0)[1].close()


def loop(app, runs, parallel, url, work, out_dir):
    tally, lock = {}, threading.Lock()
    counter = iter(range(runs))
    counter_lock = threading.Lock()

    def slot(index):
        display = Display()
        try:
            while True:
                with counter_lock:
                    n = next(counter, None)
                if n is None:
                    return
                one_run(app, display.name, url, os.path.join(work, "p%d-run%d" % (parallel, n)), out_dir, tally,
                        lock)
        finally:
            display.stop()
    threads = [threading.Thread(target=slot, args=(i,)) for i in range(parallel)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return tally


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=1000, help="runs per parallelism")
    parser.add_argument("--parallel", default="4,8,16")
    parser.add_argument("--preset", default="release")
    parser.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "quit_loop"))
    args = parser.parse_args()
    app = os.path.join(ROOT, "build", args.preset, "apps", "petal-slidehorn", "petal-slidehorn")
    if not os.path.exists(app):
        sys.exit("no %s: build the %s preset first" % (app, args.preset))
    os.makedirs(args.out, exist_ok=True)
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(4096)
    url = "http://127.0.0.1:%d" % silent.getsockname()[1]
    threading.Thread(target=never_answer, args=(silent,), daemon=True).start()
    work = tempfile.mkdtemp(prefix="quit_loop.")
    bad = False
    try:
        for parallel in [int(p) for p in args.parallel.split(",")]:
            started = time.monotonic()
            tally = loop(app, args.runs, parallel, url, work, args.out)
            print("%2d at once: %d runs in %.0f s: %d ended cleanly, %d by the teardown bound, %d hung, %d failed"
                  % (parallel, args.runs, time.monotonic() - started, tally.get("clean", 0), tally.get("bounded", 0),
                     tally.get("hung", 0), tally.get("failed", 0)), flush=True)
            bad = bad or tally.get("hung", 0) or tally.get("failed", 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        silent.close()
    print("runs that did not end cleanly are kept in %s" % args.out)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
