"""The server's parts put together: the store behind one writer thread and
a few reader threads, the Arena and its sweep (which also ages out the rows
only a request made: aging.py), and the request handlers of the two
listening applications."""
import asyncio
import contextlib
import inspect
import logging
import queue
import threading
import time
from typing import TYPE_CHECKING, Any, AsyncIterator, Awaitable, Callable, Dict, Optional, Protocol, Sequence, Tuple

from aiohttp import web as aioweb

from . import aging, pages, web
from .arena import Arena
from .account_routes import AccountVerbs
from .app_routes import AppVerbs
from .connections import ConnectionGuard
from .downloads import DownloadCounter
from .guards import Guards
from .judging_routes import JudgingVerbs
from .open_store import run
from .outages import Outages
from .store import READS, Store
from .workers import Workers, hand_back

if TYPE_CHECKING:
    from .main import Settings

SWEEP_SECONDS = 2.0

# A write waiting for the writer: the method, its arguments, its caller's future.
_Call = Tuple[Callable[..., Any], Sequence[Any], "asyncio.Future[Any]"]
# What aiohttp's cleanup_ctx takes: set-up before the yield, clean-up after.
CleanupContext = Callable[[aioweb.Application], AsyncIterator[None]]


def _awaited(method: Callable[..., Awaitable[Any]], *args: Any) -> Awaitable[Any]:
    return method(*args)


class Verbs(Protocol):
    """The verbs of one path segment (app_routes, account_routes, judging_routes)."""

    def verbs(self) -> Dict[str, web.Verb]: ...

    def limits(self) -> Dict[str, int]: ...

    def streams(self) -> Dict[str, web.StreamVerb]: ...


class StoreWriter:
    """The one thread that writes: the calls waiting when it comes round go
    into one transaction (one synchronisation to disk for all of them), and
    each caller hears its result once that transaction is on disk."""

    BATCH = 64

    def __init__(self, store: Store, loop: asyncio.AbstractEventLoop):
        self.store = store
        self.loop = loop
        self.queue: "queue.Queue[Optional[_Call]]" = queue.Queue()
        self.thread = threading.Thread(target=self._run, name="store-writer", daemon=True)
        self.thread.start()

    def submit(self, method: Callable[..., Any], args: Sequence[Any]) -> "asyncio.Future[Any]":
        future = self.loop.create_future()
        self.queue.put((method, args, future))
        return future

    def _run(self) -> None:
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
            hand_back(self.loop, [(future, ok, value) for (_, _, future), (ok, value) in zip(batch, results)])

    def close(self) -> None:
        self.queue.put(None)
        self.thread.join()


class GameServer:
    """The handlers of both listening applications over one store. The
    store, its worker threads and the Arena's sweep are the application
    server's cleanup contexts (main.serve): opened before its first request,
    closed after the last request of both."""

    READERS = 4

    def __init__(self, settings: "Settings", clock: Optional[Callable[[], float]] = None):
        self.settings = settings
        self._store: Optional[Store] = None
        self.arena = Arena(self._arena_write, *([clock] if clock else []))
        self._sweeping = False
        self._writer: Optional[StoreWriter] = None
        self._readers = Workers(self.READERS, "store")
        self._calls: Dict[str, Callable[..., Awaitable[Any]]] = {}  # how each store method is run, by name
        self.outages = Outages()
        self.guard = ConnectionGuard(settings.max_connections, settings.request_seconds, settings.trusted_proxies)
        self.guards: Guards = Guards(self)
        self.downloads: DownloadCounter = DownloadCounter(self)
        self.app_verbs = AppVerbs(self)
        self.account_verbs = AccountVerbs(self)
        self.judging_verbs = JudgingVerbs(self)

    @property
    def store(self) -> Store:
        if self._store is None:
            raise RuntimeError("the store is not open")
        return self._store

    def store_context(self, open_store: Callable[[], Awaitable[Store]]) -> CleanupContext:
        """Opens the store (`open_store()`) for the server's life and closes it at the end."""

        async def opened(app: aioweb.Application) -> AsyncIterator[None]:
            store = self._store = await open_store()
            yield
            self._store = None
            await run(store.close)

        return opened

    async def store_workers(self, app: aioweb.Application) -> AsyncIterator[None]:
        """The store's writer thread, its reader threads, the password
        hashing threads and the upload decoding threads; at the end the
        downloads still counted are written before they stop."""
        self._writer = StoreWriter(self.store, asyncio.get_running_loop())
        yield
        try:
            await self.downloads.flush()
        finally:
            self.account_verbs.close()
            self.app_verbs.close()
            self._readers.close()
            self._writer.close()
            self._writer = None

    async def arena_sweep(self, app: aioweb.Application) -> AsyncIterator[None]:
        """The Arena's sweep, every SWEEP_SECONDS while the server runs; the
        rows due to be aged out, at the first sweep and every
        aging.AGING_SECONDS after (at every sweep while more are due)."""
        self._sweeping = True
        sweeper = asyncio.ensure_future(self._sweep_forever())
        yield
        # The flag ends the loop even where a library's time-out swallowed
        # the cancellation (asyncio.wait_for can, when both meet).
        self._sweeping = False
        sweeper.cancel()
        with contextlib.suppress(asyncio.CancelledError):
            await sweeper

    async def call(self, method: Callable[..., Any], *args: Any) -> Any:
        """Runs a store method: a coroutine (PostgresStore) on the event loop;
        a plain one (SqliteStore) off it, reads on the readers' threads,
        writes through the writer. A store that cannot be reached or does not
        answer in time raises web.Unavailable (503)."""
        runs = self._calls.get(method.__name__)
        if runs is None:
            runs = self._calls[method.__name__] = self._how_to_run(method)
        started = self.outages.clock()
        try:
            result = await runs(method, *args)
        except self.store.UNAVAILABLE as error:
            self.outages.failed(started, error)
            raise web.Unavailable() from None
        if self.outages.since is not None:
            self.outages.answered(started)
        return result

    def _how_to_run(self, method: Callable[..., Any]) -> Callable[..., Awaitable[Any]]:
        if inspect.iscoroutinefunction(method):
            return _awaited
        if method.__name__ in READS:
            return self._readers.run
        return self._written

    def _written(self, method: Callable[..., Any], *args: Any) -> "asyncio.Future[Any]":
        if self._writer is None:
            raise RuntimeError("the store's writer is not running")
        return self._writer.submit(method, args)

    async def _arena_write(self, logic: Callable[..., Any], *args: Any) -> Any:
        return await self.call(self.store.arena_write, logic, *args)

    def _timed(self, handler: web.Handler) -> web.Handler:
        """`handler` with the connection's time for a request head stopped
        while it runs (the verbs' handlers stop it themselves)."""
        guard = self.guard

        async def timed(request: aioweb.Request) -> aioweb.StreamResponse:
            guard.request_started(request.protocol)
            reply = None
            try:
                reply = await handler(request)
                return reply
            finally:
                guard.request_finished(request.protocol, reply)

        return timed

    def _application(self, routes: Dict[str, Verbs]) -> aioweb.Application:
        # Bodies are limited per verb by web.IncomingBody; this bound only stops
        # aiohttp from refusing the large snippet upload before we look.
        application = aioweb.Application(client_max_size=max(
            [web.SMALL_BODY] + [limit for verbs in routes.values() for limit in verbs.limits().values()]))
        for segment, verbs in routes.items():
            application.router.add_post("/%s/{verb}/" % segment, web.dispatch(
                verbs.verbs(), verbs.limits(), verbs.streams(), self.settings, self.guard))
        return application

    def application_server(self) -> aioweb.Application:
        application = self._application({"psl": self.app_verbs, "tarvo": self.account_verbs})
        pages.add_pages(application, self._timed)
        return application

    def judging_server(self) -> aioweb.Application:
        return self._application({"psl": self.judging_verbs})

    async def _sweep_forever(self) -> None:
        aging_due = 0.0
        while self._sweeping:
            await asyncio.sleep(SWEEP_SECONDS)
            await self._sweeping_step("the Arena's sweep", self.arena.sweep)
            if time.monotonic() >= aging_due:
                more = await self._sweeping_step("aging out old rows", self._age_out)
                aging_due = time.monotonic() + (0.0 if more else aging.AGING_SECONDS)

    async def _age_out(self) -> bool:
        return bool(await self.call(self.store.age_out, time.time()))

    @staticmethod
    async def _sweeping_step(what: str, step: Callable[[], Awaitable[Any]]) -> Any:
        try:
            return await step()
        except web.Unavailable:  # said once for the outage; the next sweep tries again
            return None
        except Exception as error:  # the step's transaction is undone; the next sweep tries again
            logging.getLogger("server").warning("%s failed: %s", what, error)
            return None
