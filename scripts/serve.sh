#!/usr/bin/env bash
# Runs the game's server in the foreground: the application server and the
# account service on one port, the judging server on another. Ctrl-C or
# SIGTERM stops it cleanly; SIGHUP reopens its log. Set-up included (the
# server's own packages only).
#   bash scripts/serve.sh --data DIR [--port 8080] [--judging-port 13000]
#        [--host 127.0.0.1] [--public-host NAME] [--catalogue DIR] [--content DIR]
#        [--tls-cert FILE --tls-key FILE] [--log FILE] ... (--help for all)
# The signing secrets are PETAL_SHA_HASH_SECRET and PETAL_TARVO_SHA_HASH_SECRET,
# as for the application; unset, they are made once in DIR/secrets.json.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install_packages.sh" serve python3 python3-aiohttp
# Debian's interpreter, which has the server's packages.
export PYTHONPATH="$root${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1
exec /usr/bin/python3 -m server "$@"
