#!/usr/bin/env python3
"""The quit, thousands of times: every run of the application must end.

    /usr/bin/python3 bench/quit_loop.py [--runs N] [--parallel 4,8,16] [--preset release] [--out DIR]
                                        [--close SECONDS] [--url URL] [--app PATH]

Each run is a first launch (a documents folder of its own) of
`petal-slidehorn --frames 2` in a window on an Xvfb display of its slot,
with the start-up requests open against a server that accepts connections
and never answers (or the game's server at --url). The last frame asks the
window to close; the run must then end. The runs go N at a time for each
parallelism given (`--runs` is per parallelism), on every core.

With --close, the run draws frames until the window manager's close
request (WM_DELETE_WINDOW, sent by the X protocol) comes, at a moment
picked at random from the window's appearance to SECONDS later: while the
screens come up, the tutorial question slides in, the start screen waits.
A close the run has not obeyed (no "terminated" in its trace) 30 s on is
counted as ignored: its stacks are recorded and it is killed.

A run still alive 30 s after its trace's "terminated" (everything saved;
each step of the rest may take the teardown bound's 5 s) is a hang: every thread's stack is recorded with gdb into the out folder
(attaching may itself wake what hung), then the run is killed. A run that
ends with the teardown bound's line (the application gave up on a step of
its teardown that did not return) is counted apart, its line kept.

Prints one line per parallelism: runs, ended cleanly, ended by the
teardown bound, hung, failed otherwise; the exit status is 1 when any run
hung or failed.
"""
import argparse
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
HANG_SECONDS = 30
OBEY_SECONDS = 30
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


def waits(pid):
    """Where each thread of a running process waits, as the kernel sees it:
    read without stopping the process (a debugger's attach interrupts the
    waits, and may itself wake what hung)."""
    lines = []
    task_dir = "/proc/%d/task" % pid
    try:
        tids = sorted(os.listdir(task_dir), key=int)
    except OSError:
        return "the process has ended\n"
    for tid in tids:
        parts = [tid]
        for name in ("comm", "wchan", "syscall", "stack"):
            parts.append(read(os.path.join(task_dir, tid, name)).strip().replace("\n", " | "))
        lines.append("  ".join(parts))
    return "\n".join(lines) + "\n"


def stacks(pid):
    """Where every thread waits, then every thread's stack, of a running process."""
    seen = waits(pid)
    try:
        return seen + subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt"],
                                     capture_output=True, text=True, timeout=120).stdout
    except subprocess.TimeoutExpired:
        return seen + "gdb did not answer within 120 s\n"


def window_of(pid, env):
    """The run's window id once it shows, else None."""
    ids = subprocess.run(["xdotool", "search", "--pid", str(pid), "--name", "^Petal Slidehorn$"], env=env,
                         capture_output=True, text=True, timeout=60).stdout.split()
    return ids[0] if ids else None


def close_window(display, window):
    """What a window manager sends when the player closes the window."""
    from Xlib import X, display as xdisplay, protocol
    connection = xdisplay.Display(display)
    try:
        target = connection.create_resource_object("window", int(window))
        event = protocol.event.ClientMessage(
            window=target, client_type=connection.intern_atom("WM_PROTOCOLS"),
            data=(32, [connection.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        target.send_event(event, event_mask=X.NoEventMask)
        connection.sync()
    finally:
        connection.close()


def give_up(process, folder, out_dir, outcome):
    """Records where the run's threads wait, ends it, and returns the outcome."""
    with open(os.path.join(out_dir, os.path.basename(folder) + ".stacks.txt"), "w") as f:
        f.write(stacks(process.pid))
    process.kill()
    process.wait()
    return outcome


def one_run(app, display, url, folder, out_dir, tally, lock, close):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "home"))
    trace, out_path = os.path.join(folder, "trace.txt"), os.path.join(folder, "out.txt")
    env = dict(os.environ, DISPLAY=display, PETAL_HOME=os.path.join(folder, "home"), PETAL_APP_URL=url,
               PETAL_JUDGING_URL=url)
    env.pop("WAYLAND_DISPLAY", None)
    args = [app, "--trace", trace] + ([] if close else ["--frames", "2"])
    with open(out_path, "w") as out:
        process = subprocess.Popen(args, env=env, stdout=out, stderr=subprocess.STDOUT, cwd=folder)
    quit_at, outcome = None, None
    deadline = time.monotonic() + 600
    if close:
        window = None
        while window is None and process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
            window = window_of(process.pid, env)
        if window is not None:
            moment = random.uniform(0, close)
            time.sleep(moment)
            close_window(display, window)
            closed_at = time.monotonic()
            with open(os.path.join(folder, "close.txt"), "w") as f:
                f.write("closed %.2f s after the window showed, at %.3f\n" % (moment, closed_at))
            while process.poll() is None and " terminated\n" not in read(trace):
                if time.monotonic() - closed_at > OBEY_SECONDS:
                    outcome = give_up(process, folder, out_dir, "ignored")
                    break
                time.sleep(0.05)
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
            outcome = give_up(process, folder, out_dir, "hung")
            break
        time.sleep(0.05)
    with lock:
        tally[outcome] = tally.get(outcome, 0) + 1
        if outcome != "clean":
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


def loop(app, runs, parallel, url, work, out_dir, close):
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
                        lock, close)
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
    parser.add_argument("--close", type=float, default=0, help="close the window within SECONDS of its showing")
    parser.add_argument("--url", help="the game's server (default: one that never answers)")
    parser.add_argument("--app", help="the application (default: the preset's; a copy keeps a long loop "
                                      "apart from builds)")
    args = parser.parse_args()
    app = args.app or os.path.join(ROOT, "build", args.preset, "apps", "petal-slidehorn", "petal-slidehorn")
    if not os.path.exists(app):
        sys.exit("no %s: build the %s preset first" % (app, args.preset))
    os.makedirs(args.out, exist_ok=True)
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(4096)
    url = args.url or "http://127.0.0.1:%d" % silent.getsockname()[1]
    threading.Thread(target=never_answer, args=(silent,), daemon=True).start()
    work = tempfile.mkdtemp(prefix="quit_loop.")
    bad = False
    try:
        for parallel in [int(p) for p in args.parallel.split(",")]:
            started = time.monotonic()
            tally = loop(app, args.runs, parallel, url, work, args.out, args.close)
            print("%2d at once: %d runs in %.0f s: %d ended cleanly, %d by the teardown bound, %d hung, %d failed"
                  "%s" % (parallel, args.runs, time.monotonic() - started, tally.get("clean", 0),
                          tally.get("bounded", 0), tally.get("hung", 0), tally.get("failed", 0),
                          ", %d closes ignored" % tally.get("ignored", 0) if args.close else ""), flush=True)
            bad = bad or tally.get("hung", 0) or tally.get("failed", 0) or tally.get("ignored", 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        silent.close()
    print("runs that did not end cleanly are kept in %s" % args.out)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
