"""Starting and stopping the server: settings from flags and the
environment, the store, the two listening ports (application and account
service; judging) and a clean stop on SIGINT or SIGTERM."""
import argparse
import asyncio
import concurrent.futures
import functools
import json
import os
import queue
import secrets
import signal
import socket
import sys
import threading

from aiohttp import web as aioweb

from . import catalogue, content, judging, web
from .account_routes import AccountVerbs
from .app_routes import AppVerbs
from .judging_routes import JudgingVerbs
from .sqlite_store import SqliteStore
from .store import READS

PROJECT_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SECRETS_FILE = "secrets.json"
SWEEP_SECONDS = 2.0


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

    def server_prefs(self):
        """The server-driven settings the client takes from getconfigplist."""
        return {"judgingServerUrl": self.judging_url, "tokensToPerform": 1, "tokenJudgeSessionNeeded": 1,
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


class StoreWriter:
    """The one thread that writes: the calls waiting when it comes round go
    into one transaction (one synchronisation to disk for all of them), and
    each caller hears its result once that transaction is on disk."""

    BATCH = 64

    def __init__(self, store):
        self.store = store
        self.queue = queue.Queue()
        self.thread = threading.Thread(target=self._run, name="store-writer", daemon=True)
        self.thread.start()

    def submit(self, method, args):
        future = concurrent.futures.Future()
        self.queue.put((method, args, future))
        return future

    def _run(self):
        while True:
            item = self.queue.get()
            if item is None:
                return
            batch = [item]
            while len(batch) < self.BATCH:
                try:
                    item = self.queue.get_nowait()
                except queue.Empty:
                    break
                if item is None:
                    self.queue.put(None)
                    break
                batch.append(item)
            try:
                results = self.store.run_batch([(method, args) for method, args, _ in batch])
            except Exception as error:  # the transaction itself failed: nothing of it is kept
                results = [(False, error)] * len(batch)
            for (_, _, future), (ok, value) in zip(batch, results):
                if ok:
                    future.set_result(value)
                else:
                    future.set_exception(value)

    def close(self):
        self.queue.put(None)
        self.thread.join()


class GameServer:
    READERS = 4

    def __init__(self, settings, store, clock=None):
        self.settings = settings
        self.store = store
        self.arena = judging.Arena(clock) if clock else judging.Arena()
        self._writer = StoreWriter(store)
        self._readers = concurrent.futures.ThreadPoolExecutor(max_workers=self.READERS, thread_name_prefix="store")
        self.app_verbs = AppVerbs(self)
        self.account_verbs = AccountVerbs(self)
        self.judging_verbs = JudgingVerbs(self)

    async def call(self, method, *args):
        """Runs a store method off the event loop: reads on the readers'
        threads, writes through the writer."""
        if method.__name__ in READS:
            return await asyncio.get_running_loop().run_in_executor(self._readers, functools.partial(method, *args))
        return await asyncio.wrap_future(self._writer.submit(method, args))

    def _application(self, routes):
        # Bodies are limited per verb by web.read_body; this bound only stops
        # aiohttp from refusing the large snippet upload before we look.
        application = aioweb.Application(client_max_size=max(
            [web.SMALL_BODY] + [limit for verbs in routes.values() for limit in verbs.limits().values()]))
        for segment, verbs in routes.items():
            application.router.add_post("/%s/{verb}/" % segment,
                                        web.dispatch(verbs.verbs(), verbs.limits(), self.settings.verbose))
        return application

    def application_server(self):
        return self._application({"psl": self.app_verbs, "tarvo": self.account_verbs})

    def judging_server(self):
        return self._application({"psl": self.judging_verbs})

    async def sweep_forever(self):
        while True:
            await asyncio.sleep(SWEEP_SECONDS)
            self.arena.sweep()
            try:
                await self.judging_verbs.store_finished()
            except Exception as error:  # a failed store keeps the session for the next sweep
                print("server: storing a judged session failed: %s" % error, file=sys.stderr, flush=True)

    def close(self):
        self._readers.shutdown(wait=True)
        self._writer.close()
        self.store.close()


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
    parser.add_argument("--public-host", help="host name clients use (default: the listening address)")
    parser.add_argument("--judging-url", help="judging server address sent to clients")
    parser.add_argument("--catalogue", help="catalogue folder (default: run generator/songs/make_songs.py)")
    parser.add_argument("--content", help="content folder with content.json")
    parser.add_argument("--client-env", action="store_true",
                        help="print the client's signing settings as shell assignments and exit")
    parser.add_argument("--verbose", action="store_true", help="one line per request")
    return parser.parse_args(argv)


def seed(store, args):
    if args.catalogue:
        songs = catalogue.read_catalogue(args.catalogue)
    else:
        songs = catalogue.generated_catalogue(PROJECT_DIR)
        if songs is None:
            print("server: no catalogue folder and no song generator; the catalogue stays as stored",
                  file=sys.stderr)
            songs = []
    store.seed_songs(songs)
    if args.content:
        content.load_content(store, args.content)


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
        server.close()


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
    if not args.judging_url:
        args.judging_url = "http://%s:%d" % (args.public_host or args.host, judging_sock.getsockname()[1])
    store = SqliteStore(args.data)
    try:
        seed(store, args)
    except (catalogue.CatalogueError, OSError, ValueError) as error:
        print("server: %s" % error, file=sys.stderr)
        store.close()
        return 1
    settings = Settings(args, sha_hash_secret, tarvo_sha_hash_secret)
    loop = asyncio.new_event_loop()
    stop = asyncio.Event()
    for signum in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(signum, stop.set)
    try:
        loop.run_until_complete(serve(settings, store, app_sock, judging_sock, stop))
    finally:
        loop.close()
    return 0
