"""Runs our engine and its peers on the same workloads and prints the
figures as Markdown tables (the form bench/README.md keeps).

usage: run.py RURU_EXE [--bench-compile BENCH_COMPILE_EXE] [--runs N] [--synth-runs N]
              [--only synth,lang,sched,compile]
Wall-clock times, best of N runs; every program runs with its output
discarded."""
import argparse
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import programs  # noqa: E402


# The peer is Debian's Python (the one setup_peers.sh installs), whatever
# interpreter runs this script.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def version(cmd):
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    for line in done.stdout.decode(errors="replace").splitlines():
        if line.strip():
            return line.strip().lstrip("-")
    return "?"


def best_time(cmd, runs, cwd):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        took = time.perf_counter() - start
        if done.returncode != 0:
            sys.exit(f"failed ({done.returncode}): {' '.join(cmd)}\n{done.stderr.decode()[-2000:]}")
        best = took if best is None else min(best, took)
    return best


def table(head, rows):
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for r in rows:
        print("| " + " | ".join(r) + " |")
    print()


def machine():
    cpu = "unknown cpu"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = os.getloadavg()[0]
    return f"{os.cpu_count()} x {cpu}, {platform.system()} {platform.release()}, load average {load:.1f} at start"


def synthesis(ruru, folder, runs):
    voice_seconds = programs.VOICES * programs.SECONDS
    rows, ours = [], {}
    cases = [
        ("ruru, per sample", [ruru, "--silent", "synth.rr"], "per-sample"),
        ("ruru, --adaptive256", [ruru, "--silent", "--adaptive256", "synth.rr"], "block"),
        ("Csound, ksmps=1", ["csound", "synth_k1.csd"], None),
        ("Csound, ksmps=64", ["csound", "synth_k64.csd"], None),
        ("Pure Data, 64-sample blocks", ["pd", "-batch", "-nosound", "-noprefs", "-open", "synth.pd"], None),
    ]
    times = {}
    for name, cmd, _ in cases:
        times[name] = best_time(cmd, runs, folder)
    ours = {"per-sample": times["ruru, per sample"], "block": times["ruru, --adaptive256"]}
    for name, cmd, kind in cases:
        t = times[name]
        ratio_ps = "-" if kind else f"{ours['per-sample'] / t:.2f}"
        ratio_bl = "-" if kind else f"{ours['block'] / t:.2f}"
        rows.append([name, f"{t:.2f}", f"{programs.SECONDS / t:.1f}", f"{voice_seconds / t:.0f}",
                     ratio_ps, ratio_bl])
    print(f"### Synthesis: {programs.VOICES} sine oscillators summed into the output, "
          f"{programs.SECONDS} s at {programs.RATE} Hz, no device\n")
    table(["program", "seconds", "real-time factor", "voices in real time",
           "ours per sample / this", "ours --adaptive256 / this"], rows)


def language(ruru, folder, runs):
    tools = [("ruru", [ruru, "--silent"], "rr"), ("Lua 5.4", ["lua5.4"], "lua"),
             ("Python 3", [PYTHON], "py")]
    start = {n: best_time(c + [f"empty.{e}"], runs, folder) for n, c, e in tools}
    rows = []
    for work, label in (("fib", f"fib({programs.FIB_N}), recursive"),
                        ("madd", f"{programs.LOOP_N:,} float multiply-adds in a loop")):
        t = {n: best_time(c + [f"{work}.{e}"], runs, folder) - start[n] for n, c, e in tools}
        rows.append([label] + [f"{t[n] * 1000:.0f}" for n, _, _ in tools] +
                    [f"{t['ruru'] / t['Lua 5.4']:.2f}", f"{t['ruru'] / t['Python 3']:.2f}"])
    rows.append(["start-up (empty program, subtracted above)"] +
                [f"{start[n] * 1000:.0f}" for n, _, _ in tools] + ["-", "-"])
    print("### Language: milliseconds, start-up subtracted\n")
    table(["workload"] + [n for n, _, _ in tools] + ["ruru / Lua", "ruru / Python"], rows)


def scheduling(ruru, folder, runs):
    logical = programs.SHRED_SECONDS
    rows = []
    for name, label in (("shreds_same", "every shred 1::ms"),
                        ("shreds_mixed", "97 periods, 1 to 1.96 ms")):
        t = best_time([ruru, "--silent", f"{name}.rr"], runs, folder)
        wakes = programs.SHREDS * logical * 1000 if name == "shreds_same" else None
        per_wake = f"{t / wakes * 1e9:.0f}" if wakes else "-"
        rows.append([label, f"{t:.2f}", f"{logical / t:.2f}", per_wake])
    print(f"### Scheduling: {programs.SHREDS:,} shreds, {logical} s of logical time\n")
    table(["periods", "seconds", "real-time factor", "ns per wake"], rows)


def in_process_compile(bench, folder, runs):
    """Best compile time of compile.rr inside one started compiler."""
    out = subprocess.run([bench, "--benchmark_filter=BM_CompileFile", "--benchmark_format=json",
                          f"--benchmark_repetitions={runs}", "--benchmark_min_time=0.001"],
                         env=dict(os.environ, RURU_BENCH_COMPILE_FILE=os.path.join(folder, "compile.rr")),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    runs_ms = [b["real_time"] for b in json.loads(out.stdout)["benchmarks"] if b.get("run_type") == "iteration"]
    return min(runs_ms) / 1000.0


def compiling(ruru, folder, runs, bench):
    lines = programs.COMPILE_LINES
    whole = best_time([ruru, "--silent", "compile.rr"], runs, folder) - best_time(
        [ruru, "--silent", "empty.rr"], runs, folder)
    luac = best_time(["luac5.4", "-p", "compile.lua"], runs, folder) - best_time(
        ["luac5.4", "-p", "empty.lua"], runs, folder)
    rows = []
    if bench:
        ours = in_process_compile(bench, folder, runs)
        rows.append(["ruru, compile alone (parse, scans, check, emit; in process)", f"{ours * 1000:.1f}",
                     f"{lines / ours / 1000:.0f} k", f"{ours / luac:.2f}"])
    rows += [["ruru --silent, whole run less an empty program's (adds freeing the program at exit)",
              f"{whole * 1000:.1f}", f"{lines / whole / 1000:.0f} k", f"{whole / luac:.2f}"],
             ["luac5.4 -p, less an empty file's", f"{luac * 1000:.1f}", f"{lines / luac / 1000:.0f} k", "1.00"]]
    print(f"### Compiling: a generated {lines:,}-line program (functions with loops and branches)\n")
    table(["compiler", "ms", "lines/s", "time / luac"], rows)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("ruru")
    ap.add_argument("--bench-compile", help="bench_compile executable (in-process compile time)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--synth-runs", type=int, default=1)
    ap.add_argument("--only", default="synth,lang,sched,compile")
    a = ap.parse_args()
    ruru = os.path.abspath(a.ruru)
    env_ok = [t for t in ("csound", "pd", "lua5.4", "luac5.4") if not shutil.which(t)]
    if env_ok:
        sys.exit("missing peers: " + ", ".join(env_ok) + " (run bench/setup_peers.sh)")
    # No sound device is used by anyone: ours runs --silent, Csound -n, Pd -nosound.
    os.environ.setdefault("PETAL_AUDIO", "file")
    os.environ.setdefault("PETAL_AUDIO_PACE", "fast")
    print(f"Machine: {machine()}\n")
    print("Peers: " + "; ".join([version(["csound", "--version"]), version(["pd", "-version"]),
                                 version(["lua5.4", "-v"]), version([PYTHON, "--version"])]) + "\n")
    with tempfile.TemporaryDirectory(prefix="ruru_peers_") as folder:
        programs.write_all(folder)
        only = a.only.split(",")
        if "synth" in only:
            synthesis(ruru, folder, a.synth_runs)
        if "lang" in only:
            language(ruru, folder, a.runs)
        if "sched" in only:
            scheduling(ruru, folder, a.synth_runs)
        if "compile" in only:
            compiling(ruru, folder, a.runs, a.bench_compile and os.path.abspath(a.bench_compile))


if __name__ == "__main__":
    main()
