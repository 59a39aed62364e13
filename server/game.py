"""The server's parts put together: the store behind one writer thread and
a few reader threads, the Arena and its sweep, and the request handlers of
the two listening applications."""
import asyncio
import concurrent.futures
import contextlib
import functools
import inspect
import logging
import queue
import threading
from typing import TYPE_CHECKING, Any, AsyncIterator, Awaitable, Callable, Dict, Optional, Protocol, Sequence, Tuple

from aiohttp import web as aioweb

from . import pages, web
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

if TYPE_CHECKING:
    from .main import Settings

SWEEP_SECONDS = 2.0

# A write waiting for the writer: the method, its arguments, its caller's future.
_Call = Tuple[Callable[..., Any], Sequence[Any], "concurrent.futures.Future[Any]"]
# What aiohttp's cleanup_ctx takes: set-up before the yield, clean-up after.
CleanupContext = Callable[[aioweb.Application], AsyncIterator[None]]
Handler = Callable[[aioweb.Request], Awaitable[aioweb.StreamResponse]]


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

    def __init__(self, store: Store):
        self.store = store
        self.queue: "queue.Queue[Optional[_Call]]" = queue.Queue()
        self.thread = threading.Thread(target=self._run, name="store-writer", daemon=True)
        self.thread.start()

    def submit(self, method: Callable[..., Any], args: Sequence[Any]) -> "concurrent.futures.Future[Any]":
        future: "concurrent.futures.Future[Any]" = concurrent.futures.Future()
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
            for (_, _, future), (ok, value) in zip(batch, results):
                if ok:
                    future.set_result(value)
                else:
                    future.set_exception(value)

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
        self.arena = Arena(self._arena_write, self._arena_read, *([clock] if clock else []))
        self._writer: Optional[StoreWriter] = None
        self._readers = concurrent.futures.ThreadPoolExecutor(max_workers=self.READERS, thread_name_prefix="store")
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
        """The store's writer thread, its reader threads and the password
        hashing threads; at the end the downloads still counted are written
        before they stop."""
        self._writer = StoreWriter(self.store)
        yield
        try:
            await self.downloads.flush()
        finally:
            self.account_verbs.close()
            self._readers.shutdown(wait=True)
            self._writer.close()
            self._writer = None

    async def arena_sweep(self, app: aioweb.Application) -> AsyncIterator[None]:
        """The Arena's sweep, every SWEEP_SECONDS while the server runs."""
        sweeper = asyncio.ensure_future(self._sweep_forever())
        yield
        sweeper.cancel()
        with contextlib.suppress(asyncio.CancelledError):
            await sweeper

    async def call(self, method: Callable[..., Any], *args: Any) -> Any:
        """Runs a store method: a coroutine (PostgresStore) on the event loop;
        a plain one (SqliteStore) off it, reads on the readers' threads,
        writes through the writer. A store that cannot be reached or does not
        answer in time raises web.Unavailable (503)."""
        started = self.outages.clock()
        try:
            result = await self._run(method, *args)
        except self.store.UNAVAILABLE as error:
            self.outages.failed(started, error)
            raise web.Unavailable() from None
        if self.outages.since is not None:
            self.outages.answered(started)
        return result

    async def _run(self, method: Callable[..., Any], *args: Any) -> Any:
        if inspect.iscoroutinefunction(method):
            return await method(*args)
        if method.__name__ in READS:
            return await asyncio.get_running_loop().run_in_executor(self._readers, functools.partial(method, *args))
        if self._writer is None:
            raise RuntimeError("the store's writer is not running")
        return await asyncio.wrap_future(self._writer.submit(method, args))

    async def _arena_write(self, logic: Callable[..., Any], *args: Any) -> Any:
        return await self.call(self.store.arena_write, logic, *args)

    async def _arena_read(self, logic: Callable[..., Any], *args: Any) -> Any:
        return await self.call(self.store.arena_read, logic, *args)

    def _application(self, routes: Dict[str, Verbs]) -> aioweb.Application:
        guard = self.guard

        @aioweb.middleware
        async def timed(request: aioweb.Request, handler: Handler) -> aioweb.StreamResponse:
            # A request's head has come: its body has its own time now, and
            # the next head is due once the reply is out.
            guard.request_started(request.protocol)
            reply_bytes = 0
            try:
                reply = await handler(request)
                reply_bytes = len(getattr(reply, "body", None) or b"")
                return reply
            finally:
                guard.request_finished(request.protocol, reply_bytes)

        # Bodies are limited per verb by web.IncomingBody; this bound only stops
        # aiohttp from refusing the large snippet upload before we look.
        application = aioweb.Application(middlewares=[timed], client_max_size=max(
            [web.SMALL_BODY] + [limit for verbs in routes.values() for limit in verbs.limits().values()]))
        for segment, verbs in routes.items():
            application.router.add_post("/%s/{verb}/" % segment,
                                        web.dispatch(verbs.verbs(), verbs.limits(), verbs.streams(), self.settings))
        return application

    def application_server(self) -> aioweb.Application:
        application = self._application({"psl": self.app_verbs, "tarvo": self.account_verbs})
        pages.add_pages(application)
        return application

    def judging_server(self) -> aioweb.Application:
        return self._application({"psl": self.judging_verbs})

    async def _sweep_forever(self) -> None:
        while True:
            await asyncio.sleep(SWEEP_SECONDS)
            try:
                await self.arena.sweep()
            except web.Unavailable:  # said once for the outage; the next sweep tries again
                pass
            except Exception as error:  # the sweep's transaction is undone; the next one tries again
                logging.getLogger("server").warning("the Arena's sweep failed: %s", error)
