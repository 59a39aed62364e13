"""The places where snippet uploads are read: so many at once in all (each
holds about its snippet's bytes), and only a few of them for one address and
for one IPv6 /48, so that strangers holding uploads open cannot keep every
player's out. An address that holds its share (those waiting for a place
counted) is refused at once, before its body is read. An upload that finds
every place taken takes the place of the slowest body that arrives slower
than a player's network sends one (SLOW_BODY_RATE since its head, judged
once it has come for a second; a body all come is never slow), which is cut
off: holding the places costs an attacker a player's bandwidth on every one
of them. Failing such a body, it waits up to the request's time for a place
(the held bodies looked over again meanwhile), and a place that comes free
goes to the waiting upload whose body has come fastest since its head
(arrivals.py), the first of them when several have come whole. (A body that
falls behind the least rate any client keeps is cut off anyway:
web.IncomingBody.)
An address of this machine (the operator's own tools and tests, or a proxy
not named with --trusted-proxy) has no share of its own."""
import asyncio
import contextlib
import math
import time
from typing import AsyncIterator, Callable, List, Optional, Sequence, Set, Tuple

from . import web
from .arrivals import Arrival
from .connections import SLOW_BODY_RATE
from .throttle import Tally

# Uploads one address (an IPv6 one: its /64), and one IPv6 /48, may have
# read or waiting at once.
PER_ADDRESS = 2
PER_SITE = 2 * PER_ADDRESS
# A body is judged slow only once it has come for this long: its first
# pieces may still be on their way.
MEASURED_AFTER = 1.0
# While uploads wait, the held bodies are looked over this often for one
# that has become slow.
LOOK_EVERY = 0.25

# An upload waiting for a place: its body (None: it came whole with its
# head), and the future that hands it the place.
_Waiter = Tuple[Optional[Arrival], "asyncio.Future[None]"]


def _speed(arrival: Optional[Arrival], now: float) -> float:
    """Bytes a second a body has come at since its head; endless once it has all come."""
    if arrival is None or arrival.whole():
        return math.inf
    return arrival.pace(now)


class _Held:
    """A place in use: its body, what cuts it off, and whether it was."""

    __slots__ = ("arrival", "cut_off", "cut")

    def __init__(self, arrival: Optional[Arrival], cut_off: Callable[[], None]):
        self.arrival = arrival
        self.cut_off = cut_off
        self.cut = False


class UploadPlaces:
    def __init__(self, places: int, seconds: float, per_address: int = PER_ADDRESS, per_site: int = PER_SITE):
        self.seconds = seconds
        self.bounds = (per_address, per_site)  # for the keys of addresses.counted_as, in order
        self._free = places
        self._waiting: List[_Waiter] = []  # in the order they came
        self._held: Set[_Held] = set()  # the places in use that may be cut off
        self._cutting = 0  # places cut off, not yet given back
        self._by_address = Tally()  # places held or awaited by address and site
        self._look: Optional[asyncio.TimerHandle] = None

    @contextlib.asynccontextmanager
    async def taken(self, keys: Sequence[str], arrival: Optional[Arrival],
                    cut_off: Callable[[], None]) -> AsyncIterator[None]:
        """A place for an upload from the caller counted as `keys`
        (addresses.counted_as; none for this machine's addresses), held
        while it is read; `arrival` is its body on its way (None when it
        came whole with its head), and `cut_off()` ends it (its reading
        fails, and the place comes back). Refused with 503."""
        if self._by_address.full(keys, self.bounds):
            raise web.Refused(503, "too many uploads at once from this address")
        self._by_address.add(keys)
        try:
            await self._place(arrival)
            held = _Held(arrival, cut_off)
            self._held.add(held)
            try:
                yield
            finally:
                if held.cut:
                    self._cutting -= 1
                self._held.discard(held)
                self._give_back()
        finally:
            self._by_address.remove(keys)

    async def _place(self, arrival: Optional[Arrival]) -> None:
        if self._free and not self._waiting:
            self._free -= 1  # at once
            return
        waiter: _Waiter = (arrival, asyncio.get_running_loop().create_future())
        self._waiting.append(waiter)
        self._make_room()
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

    def _make_room(self) -> None:
        """Cuts off the slowest held bodies that are slow, one for each
        waiting upload no place is coming to yet (a place cut off comes back
        as its reading fails); while some still wait, looks again soon."""
        now = time.monotonic()
        while len(self._waiting) > self._cutting:
            slowest, slowest_speed = None, float(SLOW_BODY_RATE)
            for held in self._held:
                if held.arrival is None or now - held.arrival.started < MEASURED_AFTER:
                    continue
                speed = _speed(held.arrival, now)
                if speed < slowest_speed:
                    slowest, slowest_speed = held, speed
            if slowest is None:
                break
            self._held.discard(slowest)
            slowest.cut = True
            self._cutting += 1
            slowest.cut_off()
        if self._waiting and self._look is None:
            self._look = asyncio.get_running_loop().call_later(LOOK_EVERY, self._look_again)

    def _look_again(self) -> None:
        self._look = None
        self._make_room()

    def _give_back(self) -> None:
        self._free += 1
        self._hand_on()

    def _hand_on(self) -> None:
        """Free places to the waiting uploads, those whose bodies come fastest first."""
        now = time.monotonic()
        while self._free and self._waiting:
            waiter = max(self._waiting, key=lambda waiting: _speed(waiting[0], now))
            self._waiting.remove(waiter)
            if waiter[1].done():  # given up already
                continue
            self._free -= 1
            waiter[1].set_result(None)
