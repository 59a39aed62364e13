#!/usr/bin/env bash
# Runs one libFuzzer target for a while, starting from its checked-in corpus
# plus the examples and test programs. Builds the fuzz preset (clang) first.
#   bash fuzz/run_fuzz.sh TARGET [SECONDS] [extra libFuzzer flags...]
# TARGET: parse_fuzz, compile_fuzz, run_fuzz, osc_fuzz or snippet_fuzz. New inputs collect in
# build/fuzz/work/TARGET; a failing input is written to build/fuzz/artifacts/TARGET/
# as crash-*, timeout-*, leak-* or oom-*. Copy it into fuzz/corpus/<corpus>/ with
# its fix so that ctest replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz/run_fuzz.sh parse_fuzz|compile_fuzz|run_fuzz|osc_fuzz|snippet_fuzz [seconds]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))

# Several targets may be started at once: their builds take turns.
mkdir -p build
(
  flock 9
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "${FUZZ_JOBS:-4}" --target "$target" >/dev/null
) 9>build/.fuzz-build.lock

corpus=fuzz/corpus/${target%_fuzz}
work=build/fuzz/work/$target
artifacts=build/fuzz/artifacts/$target/
mkdir -p "$artifacts"
mkdir -p "$work"
seeds=("$corpus")
# Datagrams have their own dictionary; program targets also start from the
# examples and test programs.
dict=fuzz/ruru.dict
[ "$target" = osc_fuzz ] && dict=fuzz/osc.dict
flags=(-artifact_prefix="$artifacts" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -dict="$dict" -print_final_stats=1 -close_fd_mask=3)
if [ "$target" = compile_fuzz ] || [ "$target" = run_fuzz ]; then
  seeds+=(examples tests/programs)
fi
# Objects are counted, not collected: a generated program may link objects
# into a cycle (`a @=> a.next`), which no count ever frees, so fuzzing runs
# are not leak-checked. The corpus replay in the test suite is.
leaks=1
if [ "$target" = run_fuzz ]; then
  flags+=(-detect_leaks=0)
  leaks=0
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=$leaks}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "build/fuzz/fuzz/$target" "${flags[@]}" "$@" "$work" "${seeds[@]}"
