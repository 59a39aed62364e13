#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test. Set-up included: safe to run on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
preset=${RURU_TEST_PRESET:-asan}
# Paths relative to the checkout, so a fresh clone in another folder reuses the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The set-up above has installed everything the tests use: a test that
# would skip for want of it fails instead, and any skip fails the run.
export RURU_TEST_SET_UP=1
log=$(mktemp "${TMPDIR:-/tmp}/ruru-ctest.XXXXXX")
trap 'rm -f "$log"' EXIT
set +e
ctest --test-dir "build/$preset" -j "$(nproc)" --output-on-failure --timeout 300 | tee "$log"
status=${PIPESTATUS[0]}
set -e
if grep -q '(Skipped)' "$log"; then
  echo "test.sh: tests were skipped (listed above); on a machine the set-up has prepared every test runs" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
