#!/usr/bin/env bash
# Engine against its peers: synthesis (Csound, Pure Data), language (Lua 5.4,
# Python 3), scheduling, and compiling (luac5.4 -p). Installs the peers,
# builds the release engine and prints the figures as Markdown tables.
# Not a pass/fail test; CI never runs it.
#   bash bench/run_peers.sh [--runs N] [--synth-runs N] [--only synth,lang,sched,compile]
set -euo pipefail
cd "$(dirname "$0")/.."
bash bench/setup_peers.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "${BENCH_JOBS:-4}" --target ruru bench_compile >/dev/null
exec /usr/bin/python3 bench/peers/run.py build/release/apps/ruru --bench-compile build/release/bench/bench_compile "$@"
