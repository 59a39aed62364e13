"""Starting and stopping the server: settings from flags and the
environment, the data folder, the store, the two listening ports
(application and account service; judging), the log, and a clean stop on
SIGINT or SIGTERM (SIGHUP reopens the log).

A start that is refused says why in one line and leaves nothing behind:
everything that can be checked without writing (flags, catalogue, content,
TLS files, ports) is checked before the data folder is touched."""
import argparse
import asyncio
import ctypes
import ctypes.util
import functools
import ipaddress
import os
import resource
import signal
import socket
import sqlite3
import ssl
import sys
import time
from typing import Any, Awaitable, Callable, Dict, List, Optional, Tuple, cast

from aiohttp import web as aioweb

from . import addresses, catalogue, content, server_log, store_budget, web
from .data_folder import DataFolder, StartRefused, load_secrets
from .game import GameServer
from .open_store import DATABASE_VARIABLE, open_store, run
from .sqlite_store import DATABASE_NAME
from .store import Store

PROJECT_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Descriptors kept for the store, the log and the listening sockets beside
# the connections.
RESERVED_DESCRIPTORS = 64
# On SIGTERM, requests under way have this long to finish.
SHUTDOWN_SECONDS = 3.0
# Listening addresses that stand for every address of the machine.
WILDCARD_HOSTS = ("0.0.0.0", "::", "")


class Settings:
    def __init__(self, args: argparse.Namespace, sha_hash_secret: str, tarvo_sha_hash_secret: str):
        self.host = args.host
        self.port = args.port
        self.judging_port = args.judging_port
        self.public_host = args.public_host or args.host
        self.judging_url = args.judging_url
        self.judging_scheme = "https" if args.tls_cert else "http"
        self.data_dir = args.data
        self.verbose = args.verbose
        self.sha_hash_secret = sha_hash_secret
        self.tarvo_sha_hash_secret = tarvo_sha_hash_secret
        self.max_connections = args.max_connections
        self.max_uploads = args.max_uploads
        self.request_seconds = args.request_timeout
        self.daily_store_budget = int(args.daily_store_budget * (1 << 20))
        self.trusted_proxies = frozenset(args.trusted_proxy)
        self.database = args.database

    def server_prefs(self, reached: Optional[str] = None) -> Dict[str, Any]:
        """The server-driven settings the client takes from getconfigplist.
        Listening on every address with no public host named, the judging
        server's address is the one the request came to (`reached`): never
        0.0.0.0, which no client can reach."""
        judging_url = self.judging_url or "%s://%s:%d" % (self.judging_scheme, reached or "127.0.0.1",
                                                          self.judging_port)
        return {"judgingServerUrl": judging_url, "tokensToPerform": 1, "tokenJudgeSessionNeeded": 1,
                "tokenPracticeNeeded": 5, "judgeAlign1": "Fierce", "judgeAlign2": "Fair",
                "judgeAlign3": "Friendly", "serverUpdatePollTime": 3, "serverEventPollTime": 20}


def _port(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not a port number" % text) from None
    if not 0 <= value <= 65535:
        raise argparse.ArgumentTypeError("%d is not a port number (0 to 65535)" % value)
    return value


def _address(text: str) -> str:
    try:
        return addresses.unmapped(str(ipaddress.ip_address(text)))
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not an IP address" % text) from None


def _at_least(low: float, kind: type) -> Callable[[str], float]:
    def parse(text: str) -> float:
        try:
            value = kind(text)
        except ValueError:
            raise argparse.ArgumentTypeError("%r is not a number" % text) from None
        if not value >= low:
            raise argparse.ArgumentTypeError("%s is below %s" % (text, low))
        return value
    return parse


def parse_args(argv: List[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="serve.sh", description="The game's server: application, accounts, judging.")
    parser.add_argument("--data", required=True, help="data folder (database, secrets, log)")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=_port, default=8080, help="application server port (0: any free port)")
    parser.add_argument("--judging-port", type=_port, default=13000, help="judging server port (0: any free port)")
    parser.add_argument("--public-host", help="host name clients use (default: the listening address; on every "
                        "address, the one each request came to)")
    parser.add_argument("--judging-url", help="judging server address sent to clients")
    parser.add_argument("--database", default=os.environ.get(DATABASE_VARIABLE),
                        help="a PostgreSQL address (postgresql://...) shared by several server processes"
                             " (default: $%s, else SQLite in the data folder)" % DATABASE_VARIABLE)
    parser.add_argument("--catalogue", help="catalogue folder (default: run generator/songs/make_songs.py)")
    parser.add_argument("--content", help="content folder with content.json")
    parser.add_argument("--tls-cert", help="serve TLS with this certificate chain (PEM); needs --tls-key")
    parser.add_argument("--tls-key", help="the certificate's private key (PEM)")
    parser.add_argument("--trusted-proxy", type=_address, action="append", default=[], metavar="ADDRESS",
                        help="a proxy in front of the server whose X-Forwarded-For names the player (repeatable)")
    parser.add_argument("--log", help="the log file (default DIR/server.log)")
    parser.add_argument("--max-connections", type=_at_least(1, int), default=1024,
                        help="open connections at most, both ports together (default 1024)")
    parser.add_argument("--max-uploads", type=_at_least(1, int), default=16,
                        help="snippet uploads read at once at most (default 16)")
    parser.add_argument("--request-timeout", type=_at_least(0.1, float), default=10.0, metavar="SECONDS",
                        help="time for a request's head, and for its body plus 1 s per 32 KiB (default 10)")
    parser.add_argument("--daily-store-budget", type=_at_least(1, float), default=store_budget.DAILY_STORE_BUDGET >> 20,
                        metavar="MIB", help="what all players together may store in a day, snippets and statistics"
                        " (default %d MiB)" % (store_budget.DAILY_STORE_BUDGET >> 20))
    parser.add_argument("--client-env", action="store_true",
                        help="print the client's signing settings as shell assignments and exit")
    parser.add_argument("--verbose", action="store_true", help="the log's request lines on standard error too")
    args = parser.parse_args(argv)
    if bool(args.tls_cert) != bool(args.tls_key):
        parser.error("--tls-cert and --tls-key go together")
    return args


def read_catalogue(args: argparse.Namespace) -> List[dict]:
    """The songs to seed, read before anything is written."""
    if args.catalogue:
        return catalogue.read_catalogue(args.catalogue)
    songs = catalogue.generated_catalogue(PROJECT_DIR)
    if songs is None:
        print("server: no catalogue folder and no song generator; the catalogue stays as stored", file=sys.stderr)
        return []
    return songs


def read_content(args: argparse.Namespace) -> List[Tuple[str, bytes]]:
    if not args.content:
        return []
    try:
        return content.content_items(args.content)
    except (KeyError, TypeError, AttributeError) as error:
        raise catalogue.CatalogueError("content.json of %s is malformed: %s" % (args.content, error)) from error


def tls_context(args: argparse.Namespace) -> Optional[ssl.SSLContext]:
    if not args.tls_cert:
        return None
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    try:
        context.load_cert_chain(args.tls_cert, args.tls_key)
    except (OSError, ssl.SSLError) as error:
        raise StartRefused("cannot use the certificate %s with the key %s: %s"
                           % (args.tls_cert, args.tls_key, error)) from error
    return context


def listening_socket(host: str, port: int) -> socket.socket:
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    sock = socket.socket(family, socket.SOCK_STREAM)
    try:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind((host, port))
        sock.listen(512)
    except OSError as error:
        sock.close()
        raise StartRefused("cannot listen on %s port %d: %s" % (host, port, error)) from error
    sock.setblocking(False)
    return sock


def descriptors_for(connections: int) -> int:
    """Raises the process's descriptor limit as far as the connections need
    (and the system allows); returns the connections it can then hold."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = connections + RESERVED_DESCRIPTORS
    if soft != resource.RLIM_INFINITY and soft < wanted:
        raised = wanted if hard == resource.RLIM_INFINITY else min(wanted, hard)
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (raised, hard))
            soft = raised
        except (ValueError, OSError):
            pass
    if soft != resource.RLIM_INFINITY and soft < wanted:
        return max(1, soft - RESERVED_DESCRIPTORS)
    return connections


async def open_the_store(folder: DataFolder, database: Optional[str]) -> Store:
    try:
        return await open_store(folder.path, database)
    except sqlite3.DatabaseError as error:
        raise StartRefused("%s is not a database this server can use: %s"
                           % (folder.file(DATABASE_NAME), error)) from error
    except Exception as error:  # no database there, or one this server cannot use
        raise StartRefused("cannot open the store: %s" % error) from error


def seeded_store(folder: DataFolder, database: Optional[str], songs: List[dict],
                 content_items: List[Tuple[str, bytes]]) -> Callable[[], Awaitable[Store]]:
    """Opens the store and brings the catalogue and content in."""

    async def opened() -> Store:
        store = await open_the_store(folder, database)
        try:
            await run(store.seed_songs, songs)
            loaded = time.time()
            for name, data in content_items:
                await run(store.set_content, name, data, loaded)
        except BaseException:
            await run(store.close)
            raise
        return store

    return opened


async def serve(settings: Settings, open_store: Callable[[], Awaitable[Store]],
                sockets: Tuple[socket.socket, socket.socket], ssl_context: Optional[ssl.SSLContext],
                log: server_log.LogFile, stop: asyncio.Event) -> None:
    server = GameServer(settings)
    access_log = server_log.access_logger(
        log, functools.partial(web.logged_address, trusted_proxies=settings.trusted_proxies))
    application_server = server.application_server()
    # What the server holds while it runs, started in this order before the
    # first request and stopped in the other after the last one (the
    # application server is cleaned up after the judging server).
    application_server.cleanup_ctx.extend([server_log.routed_to(log), server.store_context(open_store),
                                           server.store_workers, server.arena_sweep])
    runners: List[aioweb.AppRunner] = []
    listeners: List[asyncio.AbstractServer] = []
    try:
        for application, sock in ((application_server, sockets[0]), (server.judging_server(), sockets[1])):
            # No TCP keep-alive probes and no keep-alive timer of aiohttp's:
            # an idle connection is closed once its time for a request head
            # is up (connections.py), long before any probe.
            runner = aioweb.AppRunner(application, handle_signals=False, access_log_class=access_log,
                                      keepalive_timeout=None, lingering_time=1.0, tcp_keepalive=False)
            runners.append(runner)
            await runner.setup()
            listeners.append(await server.guard.serve(sock, cast(Callable[[], asyncio.Protocol], runner.server),
                                                      ssl_context))
        print("listening %d %d" % (sockets[0].getsockname()[1], sockets[1].getsockname()[1]), flush=True)
        await stop.wait()
    finally:
        for listener in listeners:
            listener.close()
        for runner in reversed(runners):
            if runner.server is not None:
                # Requests under way may finish; then every connection is closed.
                await runner.shutdown()
                await runner.server.shutdown(SHUTDOWN_SECONDS)
            # After a refused start too: the cleanup contexts it entered are left again.
            await runner.cleanup()


def start(args: argparse.Namespace) -> int:
    folder = DataFolder(args.data)
    if args.client_env:
        # For the start script: the values go into the application's environment.
        print("PETAL_SHA_HASH_SECRET=%s\nPETAL_TARVO_SHA_HASH_SECRET=%s" % load_secrets(args.data))
        return 0
    try:
        songs = read_catalogue(args)
        content_items = read_content(args)
    except (catalogue.CatalogueError, OSError, ValueError) as error:
        raise StartRefused(str(error)) from error
    ssl_context = tls_context(args)
    held = descriptors_for(args.max_connections)
    if held < args.max_connections:
        print("server: the descriptor limit allows %d connections, not %d" % (held, args.max_connections),
              file=sys.stderr)
        args.max_connections = held
    app_sock = listening_socket(args.host, args.port)
    try:
        judging_sock = listening_socket(args.host, args.judging_port)
    except StartRefused:
        app_sock.close()
        raise
    sockets = (app_sock, judging_sock)
    args.judging_port = judging_sock.getsockname()[1]
    if not args.judging_url and (args.public_host or args.host not in WILDCARD_HOSTS):
        args.judging_url = "%s://%s:%d" % ("https" if ssl_context else "http", args.public_host or args.host,
                                           args.judging_port)
    log = None
    try:
        folder.open()
        secrets = load_secrets(folder.path)
        log = server_log.LogFile(args.log or folder.file(server_log.LOG_FILE),
                                 echo=sys.stderr if args.verbose else None)
    except StartRefused:
        if log is not None:
            log.close()
        folder.abandon()
        for sock in sockets:
            sock.close()
        raise
    settings = Settings(args, *secrets)
    loop = asyncio.new_event_loop()
    refused = False
    try:
        loop.run_until_complete(run_server(settings, seeded_store(folder, settings.database, songs, content_items),
                                           sockets, ssl_context, log))
    except StartRefused:
        refused = True
        for sock in sockets:
            sock.close()
        raise
    finally:
        loop.close()
        log.close()
        if refused:  # the store could not be opened: a folder this start made goes again
            folder.abandon()
        else:
            folder.close()
    return 0


async def run_server(settings: Settings, open_store: Callable[[], Awaitable[Store]],
                     sockets: Tuple[socket.socket, socket.socket], ssl_context: Optional[ssl.SSLContext],
                     log: server_log.LogFile) -> None:
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for signum in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(signum, stop.set)
    await serve(settings, open_store, sockets, ssl_context, log, stop)


# Blocks from this size up are mapped apart and go back to the system when
# freed. Above the 256 KiB buffer the event loop reads every connection into:
# mapping and unmapping that for each read would cost more than the request.
LARGE_BLOCK = 512 * 1024


def return_large_blocks() -> None:
    """Large buffers (upload bodies, snippets) go back to the system when
    freed: a fixed threshold for glibc's mmap, which it would otherwise raise
    after the first large block is freed, keeping later ones in the heap."""
    try:
        libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6")
        libc.mallopt(-3, LARGE_BLOCK)  # M_MMAP_THRESHOLD
    except (OSError, AttributeError):
        pass


def main(argv: Optional[List[str]] = None) -> int:
    args = parse_args(sys.argv[1:] if argv is None else argv)
    return_large_blocks()
    # Nothing the server writes is for anyone but its owner.
    os.umask(0o077)
    try:
        return start(args)
    except StartRefused as refused:
        print("server: %s" % refused, file=sys.stderr)
        return 1
