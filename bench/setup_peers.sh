#!/usr/bin/env bash
# Installs the peer programs the comparison benchmarks run against (Csound,
# Pure Data, Lua 5.4, Python 3) plus perf and valgrind for profiling. Kept
# apart from scripts/setup.sh so that CI never installs them. Idempotent.
set -euo pipefail

packages=(
  csound puredata-core lua5.4 python3 time
  linux-perf valgrind
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "setup_peers: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
