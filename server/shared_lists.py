"""Replies that are the same for every player (the lists everyone sees),
each built at most once every `seconds`. A request that comes while one is
being built waits for that build instead of starting its own, so that when
a list expires under load it is rebuilt once, not once per request."""
import asyncio
import time
from typing import Awaitable, Callable, Dict, Hashable, Optional, Tuple


class SharedLists:
    def __init__(self, seconds: float, clock: Callable[[], float] = time.monotonic):
        self.seconds = seconds
        self.clock = clock
        self._built: Dict[Hashable, Tuple[float, bytes]] = {}  # key -> (time built, body)
        self._building: Dict[Hashable, asyncio.Future[bytes]] = {}  # key -> the build under way

    def fresh(self, key: Hashable) -> Optional[bytes]:
        """The list when it was built less than `seconds` ago, else None
        (what most requests find, without a coroutine)."""
        built = self._built.get(key)
        return built[1] if built is not None and self.clock() - built[0] <= self.seconds else None

    async def get(self, key: Hashable, build: Callable[[], Awaitable[bytes]]) -> bytes:
        body = self.fresh(key)
        if body is not None:
            return body
        pending = self._building.get(key)
        if pending is None:
            pending = self._building[key] = asyncio.ensure_future(self._build(key, build))
        # Shielded: a waiter that goes away does not stop the build for the others.
        return await asyncio.shield(pending)

    async def _build(self, key: Hashable, build: Callable[[], Awaitable[bytes]]) -> bytes:
        try:
            started = self.clock()
            body = await build()
            self._built[key] = (started, body)
            return body
        finally:
            del self._building[key]
