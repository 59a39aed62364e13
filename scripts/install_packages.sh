#!/usr/bin/env bash
# Installs the Debian packages named after LABEL that are not installed yet.
# Idempotent: when all are present it does nothing (one look at the package
# database: no network, no apt lock, well under a second).
#   bash scripts/install_packages.sh LABEL package...
set -euo pipefail
label=${1:?usage: install_packages.sh LABEL package...}
shift

declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null || true)

missing=()
for p in "$@"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "$label: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
