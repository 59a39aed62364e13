#!/bin/sh
# Runs a test process; when it fails only because the leak checker's own
# tracer crashed while stopping the threads at exit ("Tracer caught signal
# 11 ... LeakSanitizer has encountered a fatal error", which a busy machine
# brings about now and then), runs it again, at most twice. A leak report
# or any other failure stands as it is.
out=$(mktemp "${TMPDIR:-/tmp}/sanitizer_retry.XXXXXX") || exit 1
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
    "$@" >"$out" 2>&1
    status=$?
    if [ "$status" -eq 0 ] || [ "$attempt" -eq 3 ] ||
        ! grep -q 'LeakSanitizer has encountered a fatal error' "$out" ||
        grep -q 'ERROR: LeakSanitizer: detected memory leaks' "$out"; then
        cat "$out"
        exit "$status"
    fi
    echo "(the leak checker's tracer crashed; running again)" >&2
done
