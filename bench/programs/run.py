"""Times the engine's whole-program benchmarks (bench/programs/make_programs.py)
through the `ruru` command and prints them as Markdown tables beside the
project's targets (the form bench/README.md keeps).

usage: run.py RURU_EXE [--bench-compile BENCH_COMPILE_EXE] [--runs N] [--synth-runs N]
              [--only startup,synth,lang,sched,compile,calls] [--against OTHER_RURU_EXE]
              [--instructions]
Wall-clock times, best of N runs; every program runs with its output
discarded and no sound device. The calls (method, plain, a class's fib)
are timed in CPU time, best of N runs interleaved with OTHER_RURU_EXE when
given (an earlier build, side by side); --instructions adds callgrind's
count of instructions per call, which a loaded machine does not change."""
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


def cpu_time(cmd, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(cmd)}\n{done.stderr.decode()[-2000:]}")
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def instructions(ruru, program, cwd):
    """Instructions of the whole run under callgrind."""
    with tempfile.NamedTemporaryFile(dir=cwd, suffix=".out") as out:
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out.name}", ruru, "--silent", program],
                       cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        with open(out.name) as f:
            for line in f:
                if line.startswith(("summary:", "totals:")):
                    return int(line.split()[1])
    sys.exit(f"no callgrind totals for {program}")


def fib_calls(n):
    return 1 if n < 2 else 1 + fib_calls(n - 1) + fib_calls(n - 2)


def calls(ruru, folder, runs, against, counted):
    engines = [ruru] + ([against] if against else [])
    work = [("methods", f"{programs.CALLS_N:,} method calls", programs.CALLS_N),
            ("plain_calls", f"{programs.CALLS_N:,} plain calls", programs.CALLS_N),
            ("class_fib", f"a class's fib({programs.CLASS_FIB_N})", fib_calls(programs.CLASS_FIB_N))]
    best = {}
    for _ in range(runs):  # interleaved, so that both builds meet the same load
        for name, _, _ in work + [("empty", "", 0)]:
            for e in engines:
                t = cpu_time([e, "--silent", f"{name}.rr"], folder)
                best[e, name] = min(best.get((e, name), t), t)
    per_call = {}
    if counted:
        small = os.path.join(folder, "callgrind")
        os.makedirs(small, exist_ok=True)
        programs.calls(small, n=1_000_000, fib_n=25)
        programs.write(small, "empty.rr", "0 => int nothing;\n")
        sizes = {"methods": 1_000_000, "plain_calls": 1_000_000, "class_fib": fib_calls(25)}
        for e in engines:
            empty = instructions(e, "empty.rr", small)
            for name in sizes:
                per_call[e, name] = (instructions(e, f"{name}.rr", small) - empty) / sizes[name]
    head = ["workload", "CPU ms, this build"]
    if against:
        head += ["CPU ms, other build", "change"]
    if counted:
        head += ["instructions per call, this build"] + (["other build", "change"] if against else [])
    rows = []
    for name, label, n in work:
        row = [label, f"{best[ruru, name] * 1000:.0f}"]
        if against:
            row += [f"{best[against, name] * 1000:.0f}", f"{(best[ruru, name] / best[against, name] - 1) * 100:+.1f}%"]
        if counted:
            row.append(f"{per_call[ruru, name]:.1f}")
            if against:
                row += [f"{per_call[against, name]:.1f}", f"{(per_call[ruru, name] / per_call[against, name] - 1) * 100:+.1f}%"]
        rows.append(row)
    print(f"### Calls: CPU time of the whole run, best of {runs} interleaved"
          + (", and instructions per call (callgrind: 10^6 calls, fib(25); an empty program's run subtracted)"
             if counted else "") + "\n")
    table(head, rows)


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
    ap.add_argument("--only", default="startup,synth,lang,sched,compile,calls")
    ap.add_argument("--against", help="another ruru executable to time the calls beside")
    ap.add_argument("--instructions", action="store_true", help="count the calls' instructions with callgrind")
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
        if "calls" in only:
            calls(ruru, folder, a.runs, a.against and os.path.abspath(a.against), a.instructions)


if __name__ == "__main__":
    main()
