"""The server's parts put together: the store behind one writer thread and
a few reader threads, the Arena, and the request handlers of the two
listening applications."""
import asyncio
import concurrent.futures
import functools
import inspect
import logging
import queue
import threading

from aiohttp import web as aioweb

from . import web
from .arena import Arena
from .account_routes import AccountVerbs
from .app_routes import AppVerbs
from .connections import ConnectionGuard
from .downloads import DownloadCounter
from .guards import Guards
from .judging_routes import JudgingVerbs
from .open_store import run
from .store import READS

SWEEP_SECONDS = 2.0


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
        self.arena = Arena(functools.partial(self.call, store.arena_write),
                           functools.partial(self.call, store.arena_read), *([clock] if clock else []))
        self._writer = StoreWriter(store)
        self._readers = concurrent.futures.ThreadPoolExecutor(max_workers=self.READERS, thread_name_prefix="store")
        self.guard = ConnectionGuard(settings.max_connections, settings.request_seconds)
        self.guards = Guards(self)
        self.downloads = DownloadCounter(self)
        self.app_verbs = AppVerbs(self)
        self.account_verbs = AccountVerbs(self)
        self.judging_verbs = JudgingVerbs(self)

    async def call(self, method, *args):
        """Runs a store method: a coroutine (PostgresStore) on the event loop;
        a plain one (SqliteStore) off it, reads on the readers' threads,
        writes through the writer."""
        if inspect.iscoroutinefunction(method):
            return await method(*args)
        if method.__name__ in READS:
            return await asyncio.get_running_loop().run_in_executor(self._readers, functools.partial(method, *args))
        return await asyncio.wrap_future(self._writer.submit(method, args))

    def _application(self, routes):
        guard = self.guard

        @aioweb.middleware
        async def timed(request, handler):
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

    def application_server(self):
        return self._application({"psl": self.app_verbs, "tarvo": self.account_verbs})

    def judging_server(self):
        return self._application({"psl": self.judging_verbs})

    async def sweep_forever(self):
        while True:
            await asyncio.sleep(SWEEP_SECONDS)
            try:
                await self.arena.sweep()
            except Exception as error:  # the sweep's transaction is undone; the next one tries again
                logging.getLogger("server").warning("the Arena's sweep failed: %s", error)

    async def close(self):
        self.account_verbs.close()
        self._readers.shutdown(wait=True)
        self._writer.close()
        await run(self.store.close)
