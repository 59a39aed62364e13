"""The places where snippet uploads are read: so many at once in all (each
holds about its snippet's bytes), and only a few of them for one address, so
that strangers holding uploads open cannot keep every player's out. An
address that holds its share is refused at once, before its body is read;
one that finds every place taken waits for one up to the request's time.
An address of this machine (the operator's own tools and tests, or a proxy
not named with --trusted-proxy) has no share of its own."""
import asyncio
import contextlib
from typing import AsyncIterator, Dict

from . import web

# Uploads one address may have read at once.
PER_ADDRESS = 2


class UploadPlaces:
    def __init__(self, places: int, seconds: float, per_address: int = PER_ADDRESS):
        self.seconds = seconds
        self.per_address = per_address
        self._free = asyncio.Semaphore(places)
        self._by_address: Dict[str, int] = {}  # only the addresses holding places

    @contextlib.asynccontextmanager
    async def taken(self, address: str) -> AsyncIterator[None]:
        """A place for an upload from `address`, held while it is read;
        refused with 503."""
        shared = not web.is_local(address)
        if shared:
            held = self._by_address.get(address, 0)
            if held >= self.per_address:
                raise web.Refused(503, "too many uploads at once from this address")
            self._by_address[address] = held + 1
        try:
            if self._free.locked():
                try:
                    async with asyncio.timeout(self.seconds):
                        await self._free.acquire()
                except TimeoutError:
                    raise web.Refused(503, "too many uploads at once") from None
            else:
                await self._free.acquire()  # at once
            try:
                yield
            finally:
                self._free.release()
        finally:
            if shared:
                self._by_address[address] -= 1
                if not self._by_address[address]:
                    del self._by_address[address]
