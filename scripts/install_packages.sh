#!/usr/bin/env bash
# Installs the Debian packages named after LABEL that are not installed yet.
# Idempotent: when all are present it does nothing (no network, no apt lock).
#   bash scripts/install_packages.sh LABEL package...
set -euo pipefail
label=${1:?usage: install_packages.sh LABEL package...}
shift

missing=()
for p in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "$label: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
