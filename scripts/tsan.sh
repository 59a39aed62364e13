#!/usr/bin/env bash
# Builds everything with ThreadSanitizer (assertions kept) and runs every
# test: the engine's threaded ones (message, event and record queues, events
# broadcast from other threads, the machine on the audio device's render
# thread fed from others, the audio layer's rings and devices) among them.
# Any race report fails its test. Not part of CI: run it by hand after
# touching anything shared between threads.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "${TSAN_JOBS:-4}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}
ctest --test-dir build/tsan -j "$(nproc)" --output-on-failure --timeout 600 "$@"
