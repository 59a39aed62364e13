"""The places where snippet uploads are read: so many at once in all (each
holds about its snippet's bytes), and only a few of them for one address and
for one IPv6 /48, so that strangers holding uploads open cannot keep every
player's out. An address that holds its share (those waiting for a place
counted) is refused at once, before its body is read; one that finds every
place taken waits for one up to the request's time. A place that comes free
goes to the upload, among those waiting, whose body has kept up the least
rate since its head (arrivals.py), in the order they came, and only when
none has, to the one that came first; and an upload keeping up that finds
every place taken cuts off at once one held by a body that does not keep
up: a body trickled to hold a place never goes ahead of a player's, which
arrives as fast as the network carries it. (Held places are given back
soon anyway by a body that falls behind: web.IncomingBody.)
An address of this machine (the operator's own tools and tests, or a proxy
not named with --trusted-proxy) has no share of its own."""
import asyncio
import collections
import contextlib
from typing import AsyncIterator, Callable, Deque, Sequence, Set, Tuple

from . import web
from .throttle import Tally

# Uploads one address (an IPv6 one: its /64), and one IPv6 /48, may have
# read or waiting at once.
PER_ADDRESS = 2
PER_SITE = 2 * PER_ADDRESS

# An upload waiting for a place: whether its body keeps up, and the future
# that hands it the place.
_Waiter = Tuple[Callable[[], bool], "asyncio.Future[None]"]


class _Held:
    """A place in use: whether its body keeps up, and what cuts it off."""

    __slots__ = ("keeping_up", "cut_off")

    def __init__(self, keeping_up: Callable[[], bool], cut_off: Callable[[], None]):
        self.keeping_up = keeping_up
        self.cut_off = cut_off


class UploadPlaces:
    def __init__(self, places: int, seconds: float, per_address: int = PER_ADDRESS, per_site: int = PER_SITE):
        self.seconds = seconds
        self.bounds = (per_address, per_site)  # for the keys of addresses.counted_as, in order
        self._free = places
        self._waiting: Deque[_Waiter] = collections.deque()
        self._held: Set[_Held] = set()  # the places in use that may be cut off
        self._by_address = Tally()  # places held or awaited by address and site

    @contextlib.asynccontextmanager
    async def taken(self, keys: Sequence[str], keeping_up: Callable[[], bool],
                    cut_off: Callable[[], None]) -> AsyncIterator[None]:
        """A place for an upload from the caller counted as `keys`
        (addresses.counted_as; none for this machine's addresses), held
        while it is read; `keeping_up()` tells whether its body keeps the
        least rate so far, and `cut_off()` ends it (its reading fails, and
        the place comes back). Refused with 503."""
        if self._by_address.full(keys, self.bounds):
            raise web.Refused(503, "too many uploads at once from this address")
        self._by_address.add(keys)
        try:
            await self._place(keeping_up)
            held = _Held(keeping_up, cut_off)
            self._held.add(held)
            try:
                yield
            finally:
                self._held.discard(held)
                self._give_back()
        finally:
            self._by_address.remove(keys)

    async def _place(self, keeping_up: Callable[[], bool]) -> None:
        if self._free and not self._waiting:
            self._free -= 1  # at once
            return
        waiter: _Waiter = (keeping_up, asyncio.get_running_loop().create_future())
        self._waiting.append(waiter)
        if keeping_up():
            self._cut_one_behind()
        try:
            async with asyncio.timeout(self.seconds):
                await waiter[1]
        except BaseException as error:
            handed = waiter[1].done() and not waiter[1].cancelled()  # a place came as the wait ended
            if isinstance(error, TimeoutError):
                if handed:
                    return
                raise web.Refused(503, "too many uploads at once") from None
            if handed:
                self._give_back()
            raise
        finally:
            with contextlib.suppress(ValueError):
                self._waiting.remove(waiter)

    def _cut_one_behind(self) -> None:
        """Cuts off a held upload whose body does not keep up, if any (it
        gives its place back as its reading fails)."""
        behind = next((held for held in self._held if not held.keeping_up()), None)
        if behind is not None:
            self._held.discard(behind)
            behind.cut_off()

    def _give_back(self) -> None:
        self._free += 1
        self._hand_on()

    def _hand_on(self) -> None:
        """Free places to the waiting uploads, those keeping up first."""
        while self._free and self._waiting:
            waiter = next((waiting for waiting in self._waiting if waiting[0]()), self._waiting[0])
            self._waiting.remove(waiter)
            if waiter[1].done():  # given up already
                continue
            self._free -= 1
            waiter[1].set_result(None)
