#!/usr/bin/env bash
# Runs one libFuzzer target for a while, starting from its checked-in corpus
# plus the examples and test programs. Builds the fuzz preset (clang) first.
#   bash fuzz/run_fuzz.sh TARGET [SECONDS] [extra libFuzzer flags...]
# TARGET: parse_fuzz, compile_fuzz, run_fuzz, osc_fuzz or snippet_fuzz. New inputs collect in
# build/fuzz/work/TARGET; a failing input is written to build/fuzz/artifacts/TARGET/
# as crash-*, timeout-*, leak-* or oom-*. Copy it into fuzz/corpus/<corpus>/ with
# its fix so that ctest replays it from then on. The target runs in a folder of
# its own under build/fuzz/cwd/, where the files programs write land.
# FUZZ_SYSTEM=1 with run_fuzz lets programs run shell commands (Std.system), with
# a PATH of a few harmless tools only, in a session of its own whose terminal is
# a pseudo-terminal that the target types into (run_fuzz.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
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

system=${FUZZ_SYSTEM:-0}
[ "$target" = run_fuzz ] || system=0
name=$target
[ "$system" = 1 ] && name=$target-system
corpus=$root/fuzz/corpus/${target%_fuzz}
work=$root/build/fuzz/work/$name
artifacts=$root/build/fuzz/artifacts/$name/
cwd=$root/build/fuzz/cwd/$name
mkdir -p "$artifacts" "$work" "$cwd"
seeds=("$corpus")
# Datagrams have their own dictionary; program targets also start from the
# examples and test programs.
dict=$root/fuzz/ruru.dict
[ "$target" = osc_fuzz ] && dict=$root/fuzz/osc.dict
flags=(-artifact_prefix="$artifacts" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -dict="$dict" -print_final_stats=1 -close_fd_mask=3)
if [ "$target" = compile_fuzz ] || [ "$target" = run_fuzz ]; then
  seeds+=("$root/examples" "$root/tests/programs")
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
binary=$root/build/fuzz/fuzz/$target
cd "$cwd"
if [ "$system" = 1 ]; then
  tools=$root/build/fuzz/tools
  mkdir -p "$tools"
  for tool in sleep cat stty head true false printf echo; do ln -sf "$(command -v "$tool")" "$tools/$tool"; done
  export RURU_FUZZ_SYSTEM=1 RURU_FUZZ_TERMINAL=1 PATH=$tools
  exec /usr/bin/setsid -w "$binary" "${flags[@]}" "$@" "$work" "${seeds[@]}"
fi
exec "$binary" "${flags[@]}" "$@" "$work" "${seeds[@]}"
