"""Times the engine's whole-program benchmarks (bench/programs/make_programs.py)
through the `ruru` command and prints them as Markdown tables beside the
project's targets (the form bench/README.md keeps).

usage: run.py RURU_EXE [--bench-compile BENCH_COMPILE_EXE] [--runs N] [--synth-runs N]
              [--only startup,synth,lang,sched,compile]
Wall-clock times, best of N runs; every program runs with its output
discarded and no sound device."""
import argparse
import json
import os
import platform
import resource
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_programs as programs  # noqa: E402

# The project's targets on the development machine, in seconds.
TARGETS = {
    "block": 1.34,
    "per-sample": 5.34,
    "startup": 0.016,
    "startup-cpu": 0.005,
    "fib": 0.010,
    "madd": 0.060,
    "compile": 0.0194,
}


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


def median_cpu(cmd, runs, cwd):
    """Median CPU time (user + system) of the command's whole run, in seconds."""
    times = []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        done = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if done.returncode != 0:
            sys.exit(f"failed ({done.returncode}): {' '.join(cmd)}\n{done.stderr.decode()[-2000:]}")
        times.append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
    return statistics.median(times)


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


def met(value, target):
    return "yes" if value <= target else "no"


def startup(ruru, folder, runs):
    t = best_time([ruru, "--silent", "empty.rr"], runs, folder)
    cpu = median_cpu([ruru, "--silent", "empty.rr"], max(runs, 30), folder)
    print("### Start-up: an almost empty program, whole run\n")
    table(["measure", "ms", "target ms", "met"],
          [["wall, best of runs", f"{t * 1000:.1f}", f"{TARGETS['startup'] * 1000:.0f}", met(t, TARGETS["startup"])],
           [f"CPU (user + system), median of {max(runs, 30)}", f"{cpu * 1000:.1f}",
            f"{TARGETS['startup-cpu'] * 1000:.0f}", met(cpu, TARGETS["startup-cpu"])]])
    return t


def synthesis(ruru, folder, runs):
    voice_seconds = programs.VOICES * programs.SECONDS
    rows = []
    for name, flags, key in (("per sample", [], "per-sample"), ("--adaptive256", ["--adaptive256"], "block")):
        t = best_time([ruru, "--silent"] + flags + ["synth.rr"], runs, folder)
        rows.append([name, f"{t:.2f}", f"{programs.SECONDS / t:.1f}", f"{voice_seconds / t:.0f}",
                     f"{TARGETS[key]:.2f}", met(t, TARGETS[key])])
    print(f"### Synthesis: {programs.VOICES} sine oscillators summed into the output, "
          f"{programs.SECONDS} s at {programs.RATE} Hz, no device\n")
    table(["mode", "seconds", "real-time factor", "voices in real time", "target s", "met"], rows)


def language(ruru, folder, runs, start):
    rows = []
    for work, label in (("fib", f"fib({programs.FIB_N}), recursive"),
                        ("madd", f"{programs.LOOP_N:,} float multiply-adds in a loop")):
        t = best_time([ruru, "--silent", f"{work}.rr"], runs, folder) - start
        rows.append([label, f"{t * 1000:.0f}", f"{TARGETS[work] * 1000:.0f}", met(t, TARGETS[work])])
    print("### Language: milliseconds, start-up subtracted\n")
    table(["workload", "ms", "target ms", "met"], rows)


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


def compiling(ruru, folder, runs, bench, start):
    lines = programs.COMPILE_LINES
    whole = best_time([ruru, "--silent", "compile.rr"], runs, folder) - start
    rows = []
    target = TARGETS["compile"]
    if bench:
        ours = in_process_compile(bench, folder, runs)
        rows.append(["compile alone (parse, scans, check, emit; in process)", f"{ours * 1000:.1f}",
                     f"{lines / ours / 1000:.0f} k", f"{target * 1000:.1f}", met(ours, target)])
    rows.append(["ruru --silent, whole run less an empty program's (adds freeing the program at exit)",
                 f"{whole * 1000:.1f}", f"{lines / whole / 1000:.0f} k", "-", "-"])
    print(f"### Compiling: a generated {lines:,}-line program (functions with loops and branches)\n")
    table(["what", "ms", "lines/s", "target ms", "met"], rows)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("ruru")
    ap.add_argument("--bench-compile", help="bench_compile executable (in-process compile time)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--synth-runs", type=int, default=1)
    ap.add_argument("--only", default="startup,synth,lang,sched,compile")
    a = ap.parse_args()
    ruru = os.path.abspath(a.ruru)
    os.environ.setdefault("PETAL_AUDIO", "file")
    os.environ.setdefault("PETAL_AUDIO_PACE", "fast")
    print(f"Machine: {machine()}\n")
    with tempfile.TemporaryDirectory(prefix="ruru_programs_") as folder:
        programs.write_all(folder)
        only = a.only.split(",")
        start = best_time([ruru, "--silent", "empty.rr"], a.runs, folder)
        if "startup" in only:
            startup(ruru, folder, a.runs)
        if "synth" in only:
            synthesis(ruru, folder, a.synth_runs)
        if "lang" in only:
            language(ruru, folder, a.runs, start)
        if "sched" in only:
            scheduling(ruru, folder, a.synth_runs)
        if "compile" in only:
            compiling(ruru, folder, a.runs, a.bench_compile and os.path.abspath(a.bench_compile), start)


if __name__ == "__main__":
    main()
