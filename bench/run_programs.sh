#!/usr/bin/env bash
# The engine's whole-program benchmarks against the project's targets:
# start-up, synthesis, language, scheduling, compiling and calls. Builds the
# release engine and prints the figures as Markdown tables.
# Not a pass/fail test; CI never runs it.
#   bash bench/run_programs.sh [--runs N] [--synth-runs N] [--only startup,synth,lang,sched,compile,calls]
#                              [--against OTHER_RURU] [--instructions]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "${BENCH_JOBS:-3}" --target ruru bench_compile >/dev/null
exec /usr/bin/python3 bench/programs/run.py build/release/apps/ruru --bench-compile build/release/bench/bench_compile "$@"
