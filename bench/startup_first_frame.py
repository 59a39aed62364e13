#!/usr/bin/env python3
"""Start-up to the first frame: how long a player waits for the window.

    /usr/bin/python3 bench/startup_first_frame.py [--runs N] [--preset release]

Times, wall-clock from the command to the event, median and best of N runs:

- set-up check: `bash scripts/setup.sh` with every package installed;
- build check: `cmake --build --preset P --target petal-slidehorn` with
  nothing to build;
- application: petal-slidehorn in a window (an Xvfb display of its own)
  from its start to its first traced frame (the trace's first `frame`
  line: the second frame drawn, one frame interval after the start screen's
  first, which the screens draw before the trace takes over), with the
  engine and without (`--no-sound`);
- run.sh: `./scripts/run.sh petal-slidehorn` on an up-to-date build, with
  its local server (a fresh data folder, free ports), to the first frame.

Every run has its own documents folder. Needs Xvfb and a built preset.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def wait_for_line(path, words, process, seconds=120):
    """Seconds since the clock's start when `words` shows in the file."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                if words in f.read():
                    return True
        except OSError:
            pass
        if process.poll() is not None:
            return False
        time.sleep(0.005)
    return False


def timed(command, **kwargs):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=ROOT, **kwargs)
    return time.monotonic() - start


def to_first_frame(command, env, folder):
    """Wall seconds from the start of `command` to its trace's first frame."""
    trace = os.path.join(folder, "trace.txt")
    start = time.monotonic()
    process = subprocess.Popen(command + ["--trace", trace], env=env, cwd=ROOT, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        if not wait_for_line(trace, " frame ", process):
            raise SystemExit("no first frame from %s" % " ".join(command))
        return time.monotonic() - start
    finally:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
                             "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        return xvfb, ":" + f.readline().strip()


def report(name, times):
    print("%-44s median %6.3f s   best %6.3f s   (%d runs)" % (name, statistics.median(times), min(times),
                                                              len(times)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--preset", default="release")
    args = parser.parse_args()
    if not shutil.which("Xvfb"):
        raise SystemExit("Xvfb is needed (scripts/setup.sh installs it)")
    exe = os.path.join(ROOT, "build", args.preset, "apps", "petal-slidehorn", "petal-slidehorn")
    if not os.path.exists(exe):
        raise SystemExit("build the %s preset first: no %s" % (args.preset, exe))
    xvfb, display = start_display()
    scratch = tempfile.mkdtemp(prefix="startup_bench_")
    try:
        report("set-up check (all installed)", [timed(["bash", "scripts/setup.sh"]) for _ in range(args.runs)])
        report("build check (nothing to build)",
               [timed(["cmake", "--build", "--preset", args.preset, "--target", "petal-slidehorn"])
                for _ in range(args.runs)])
        base = dict(os.environ, DISPLAY=display)
        base.pop("WAYLAND_DISPLAY", None)
        for name, extra in (("application, window, with the engine", []),
                            ("application, window, --no-sound", ["--no-sound"])):
            times = []
            for run in range(args.runs):
                folder = tempfile.mkdtemp(dir=scratch)
                env = dict(base, PETAL_HOME=os.path.join(folder, "home"), SDL_AUDIODRIVER="dummy")
                times.append(to_first_frame([exe] + extra, env, folder))
            report(name, times)
        if args.preset == "release":
            times = []
            for run in range(args.runs):
                folder = tempfile.mkdtemp(dir=scratch)
                env = dict(base, PETAL_HOME=os.path.join(folder, "home"), SDL_AUDIODRIVER="dummy",
                           PETAL_SERVER_DATA=os.path.join(folder, "server"), PETAL_SERVER_PORT="0",
                           PETAL_JUDGING_PORT="0")
                for name in ("PETAL_APP_URL", "PETAL_JUDGING_URL"):
                    env.pop(name, None)
                times.append(to_first_frame(["bash", "scripts/run.sh", "petal-slidehorn"], env, folder))
            report("./scripts/run.sh, later start", times)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
