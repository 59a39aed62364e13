"""Starting and stopping the server: settings from flags and the
environment, the store, the two listening ports (application and account
service; judging) and a clean stop on SIGINT or SIGTERM."""
import argparse
import asyncio
import json
import os
import secrets
import signal
import socket
import sys

from aiohttp import web as aioweb

from . import catalogue, content
from .game import GameServer
from .open_store import DATABASE_VARIABLE, open_store, run

PROJECT_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SECRETS_FILE = "secrets.json"
# Listening addresses that stand for every address of the machine.
WILDCARD_HOSTS = ("0.0.0.0", "::", "")


class Settings:
    def __init__(self, args, sha_hash_secret, tarvo_sha_hash_secret):
        self.host = args.host
        self.port = args.port
        self.judging_port = args.judging_port
        self.public_host = args.public_host or args.host
        self.judging_url = args.judging_url
        self.data_dir = args.data
        self.verbose = args.verbose
        self.sha_hash_secret = sha_hash_secret
        self.tarvo_sha_hash_secret = tarvo_sha_hash_secret

    def server_prefs(self, reached: "str | None" = None) -> dict:
        """The server-driven settings the client takes from getconfigplist.
        Listening on every address with no public host named, the judging
        server's address is the one the request came to (`reached`): never
        0.0.0.0, which no client can reach."""
        judging_url = self.judging_url or "http://%s:%d" % (reached or "127.0.0.1", self.judging_port)
        return {"judgingServerUrl": judging_url, "tokensToPerform": 1, "tokenJudgeSessionNeeded": 1,
                "tokenPracticeNeeded": 5, "judgeAlign1": "Fierce", "judgeAlign2": "Fair",
                "judgeAlign3": "Friendly", "serverUpdatePollTime": 3, "serverEventPollTime": 20}


def load_secrets(data_dir):
    """The two signing secrets: PETAL_SHA_HASH_SECRET and
    PETAL_TARVO_SHA_HASH_SECRET, as the client reads them; each one unset
    comes from the data folder's secrets file, made once with random values
    readable by the owner only."""
    path = os.path.join(data_dir, SECRETS_FILE)
    stored = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            stored = json.load(f)
    if not stored.get("PETAL_SHA_HASH_SECRET") or not stored.get("PETAL_TARVO_SHA_HASH_SECRET"):
        stored = {"PETAL_SHA_HASH_SECRET": secrets.token_hex(20), "PETAL_TARVO_SHA_HASH_SECRET": secrets.token_hex(20)}
        os.makedirs(data_dir, exist_ok=True)
        descriptor = os.open(path + ".new", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(descriptor, "w", encoding="utf-8") as f:
            json.dump(stored, f)
            f.flush()
            os.fsync(f.fileno())
        os.replace(path + ".new", path)
    return (os.environ.get("PETAL_SHA_HASH_SECRET") or stored["PETAL_SHA_HASH_SECRET"],
            os.environ.get("PETAL_TARVO_SHA_HASH_SECRET") or stored["PETAL_TARVO_SHA_HASH_SECRET"])


def listening_socket(host, port):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    sock = socket.socket(family, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((host, port))
    sock.listen(512)
    sock.setblocking(False)
    return sock


def parse_args(argv):
    parser = argparse.ArgumentParser(prog="serve.sh", description="The game's server: application, accounts, judging.")
    parser.add_argument("--data", required=True, help="data folder (database, secrets)")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=8080, help="application server port (0: any free port)")
    parser.add_argument("--judging-port", type=int, default=13000, help="judging server port (0: any free port)")
    parser.add_argument("--public-host", help="host name clients use (default: the listening address; on every "
                        "address, the one each request came to)")
    parser.add_argument("--judging-url", help="judging server address sent to clients")
    parser.add_argument("--database", default=os.environ.get(DATABASE_VARIABLE),
                        help="a PostgreSQL address (postgresql://...) shared by several server processes"
                             " (default: $%s, else SQLite in the data folder)" % DATABASE_VARIABLE)
    parser.add_argument("--catalogue", help="catalogue folder (default: run generator/songs/make_songs.py)")
    parser.add_argument("--content", help="content folder with content.json")
    parser.add_argument("--client-env", action="store_true",
                        help="print the client's signing settings as shell assignments and exit")
    parser.add_argument("--verbose", action="store_true", help="one line per request")
    return parser.parse_args(argv)


async def seed(store, args):
    if args.catalogue:
        songs = catalogue.read_catalogue(args.catalogue)
    else:
        songs = catalogue.generated_catalogue(PROJECT_DIR)
        if songs is None:
            print("server: no catalogue folder and no song generator; the catalogue stays as stored",
                  file=sys.stderr)
            songs = []
    await run(store.seed_songs, songs)
    if args.content:
        for name, data, updated in content.content_rows(args.content):
            await run(store.set_content, name, data, updated)


async def serve(settings, store, app_sock, judging_sock, stop):
    server = GameServer(settings, store)
    runners = []
    try:
        for application, sock in ((server.application_server(), app_sock), (server.judging_server(), judging_sock)):
            runner = aioweb.AppRunner(application, access_log=None, handle_signals=False)
            await runner.setup()
            await aioweb.SockSite(runner, sock).start()
            runners.append(runner)
        print("listening %d %d" % (app_sock.getsockname()[1], judging_sock.getsockname()[1]), flush=True)
        sweeper = asyncio.ensure_future(server.sweep_forever())
        await stop.wait()
        sweeper.cancel()
    finally:
        for runner in reversed(runners):
            await runner.cleanup()
        await server.close()


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    sha_hash_secret, tarvo_sha_hash_secret = load_secrets(args.data)
    if args.client_env:
        # For the start script: the values go into the application's environment.
        print("PETAL_SHA_HASH_SECRET=%s\nPETAL_TARVO_SHA_HASH_SECRET=%s" % (sha_hash_secret, tarvo_sha_hash_secret))
        return 0
    try:
        app_sock = listening_socket(args.host, args.port)
        judging_sock = listening_socket(args.host, args.judging_port)
    except OSError as error:
        print("server: cannot listen on %s: %s" % (args.host, error), file=sys.stderr)
        return 1
    args.judging_port = judging_sock.getsockname()[1]
    if not args.judging_url and (args.public_host or args.host not in WILDCARD_HOSTS):
        args.judging_url = "http://%s:%d" % (args.public_host or args.host, args.judging_port)
    settings = Settings(args, sha_hash_secret, tarvo_sha_hash_secret)
    loop = asyncio.new_event_loop()
    try:
        return loop.run_until_complete(start(settings, args, app_sock, judging_sock))
    finally:
        loop.close()


async def start(settings, args, app_sock, judging_sock):
    try:
        store = await open_store(args.data, args.database)
    except Exception as error:  # no database there, or one this server cannot use
        print("server: cannot open the store: %s" % error, file=sys.stderr)
        return 1
    try:
        await seed(store, args)
    except (catalogue.CatalogueError, OSError, ValueError) as error:
        print("server: %s" % error, file=sys.stderr)
        await run(store.close)
        return 1
    stop = asyncio.Event()
    for signum in (signal.SIGINT, signal.SIGTERM):
        asyncio.get_running_loop().add_signal_handler(signum, stop.set)
    await serve(settings, store, app_sock, judging_sock, stop)
    return 0
