"""The places where snippet uploads are read: so many at once in all (each
holds about its snippet's bytes), and only a few of them for one address and
for one IPv6 /48, so that strangers holding uploads open cannot keep every
player's out. An address that holds its share (those waiting for a place
counted) is refused at once, before its body is read.

When every place is taken, a newcomer whose address and /48 hold no place,
and had no body cut off lately (CUT_OFF_SECONDS), takes the place of a held
body, which is cut off: first one from an address or /48 that had a body cut
off lately, else one from the address or /48 that holds the most places when
that is more than one, else the slowest body that has come slower than a
player's network sends one (SLOW_BODY_RATE over its whole time since its
head, judged once it has come for a second), else the body whose rest would
take longest at its pace when that is longer than an upload waits for a
place (every place held by an address of its own at a player's pace);
never one that has all come.
A body cut off comes straight back as a new upload: it may wait for a
place but takes no one's, and gives way first again. So bodies cut off
cannot take turns cutting off the next one, a player's among them, and
holding the places costs an attacker an address (or a /48) for each, at a
player's bandwidth. Failing such a body, the upload waits up to the
request's time for a place (the held bodies looked over again meanwhile); a
place that comes free goes to a waiting upload that may take one before the
others, and among those to the one whose body has come fastest since its
head (arrivals.py), the first of them when several have come whole. (A body
that falls behind the least rate any client keeps is cut off anyway:
web.IncomingBody.)
An address of this machine (the operator's own tools and tests, or a proxy
not named with --trusted-proxy) has no share of its own."""
import asyncio
import collections
import contextlib
import math
import time
from typing import AsyncIterator, Callable, List, Optional, Sequence, Set

from . import web
from .arrivals import Arrival
from .connections import SLOW_BODY_RATE
from .throttle import MAX_KEYS, Tally

# Uploads one address (an IPv6 one: its /64), and one IPv6 /48, may have
# read or waiting at once.
PER_ADDRESS = 2
PER_SITE = 2 * PER_ADDRESS
# A body is judged slow only once it has come for this long: its first
# pieces may still be on their way.
MEASURED_AFTER = 1.0
# An address or /48 that had a body cut off takes no one's place for this
# long, and its bodies are the first to give way.
CUT_OFF_SECONDS = 60.0
# While uploads wait, the held bodies are looked over this often for one
# that may give way.
LOOK_EVERY = 0.25


def _speed(arrival: Optional[Arrival], now: float) -> float:
    """Bytes a second a body has come at since its head; endless once it has all come."""
    if arrival is None or arrival.whole():
        return math.inf
    return arrival.pace(now)


def _seconds_to_come(arrival: Optional[Arrival], now: float) -> float:
    """How long the rest of a body takes at the pace it has come at so far."""
    if arrival is None or arrival.whole():
        return 0.0
    pace = arrival.pace(now)
    return (arrival.announced - arrival.arrived()) / pace if pace > 0 else math.inf


class _Upload:
    """An upload waiting for a place or holding one: its body (None: it came
    whole with its head), what it is counted as, and, once it holds a place,
    what cuts it off and whether it was."""

    __slots__ = ("arrival", "keys", "place", "cut_off", "cut")

    def __init__(self, arrival: Optional[Arrival], keys: Sequence[str], cut_off: Callable[[], None]):
        self.arrival = arrival
        self.keys = keys
        self.place: Optional[asyncio.Future[None]] = None  # while it waits: done when a place is handed to it
        self.cut_off = cut_off
        self.cut = False

    def judged(self, now: float) -> bool:
        """Whether its body has come long enough to be judged by its speed."""
        return self.arrival is not None and now - self.arrival.started >= MEASURED_AFTER


class UploadPlaces:
    def __init__(self, places: int, seconds: float, per_address: int = PER_ADDRESS, per_site: int = PER_SITE):
        self.seconds = seconds
        self.bounds = (per_address, per_site)  # for the keys of addresses.counted_as, in order
        self._free = places
        self._waiting: List[_Upload] = []  # in the order they came
        self._held: Set[_Upload] = set()  # the places in use that may be cut off
        self._cutting = 0  # places cut off, not yet given back
        self._by_address = Tally()  # places held or awaited by address and site
        self._holding = Tally()  # places held by address and site
        self._cut_lately: collections.OrderedDict[str, float] = collections.OrderedDict()  # key -> until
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
            upload = _Upload(arrival, keys, cut_off)
            await self._place(upload)
            self._held.add(upload)
            try:
                yield
            finally:
                if upload.cut:
                    self._cutting -= 1
                self._held.discard(upload)
                self._give_back(upload)
        finally:
            self._by_address.remove(keys)

    async def _place(self, upload: _Upload) -> None:
        """Waits for a place; once it returns, the upload holds one."""
        if self._free and not self._waiting:
            self._take(upload)  # at once
            return
        place = upload.place = asyncio.get_running_loop().create_future()
        self._waiting.append(upload)
        self._make_room()
        try:
            async with asyncio.timeout(self.seconds):
                await place
        except BaseException as error:
            handed = place.done() and not place.cancelled()  # a place came as the wait ended
            if isinstance(error, TimeoutError):
                if handed:
                    return
                raise web.Refused(503, "too many uploads at once") from None
            if handed:
                self._give_back(upload)
            raise
        finally:
            with contextlib.suppress(ValueError):
                self._waiting.remove(upload)

    def _take(self, upload: _Upload) -> None:
        self._free -= 1
        self._holding.add(upload.keys)

    def _give_back(self, upload: _Upload) -> None:
        self._holding.remove(upload.keys)
        self._free += 1
        self._hand_on()

    # Who may take a place, and whose body gives way --------------------------
    def _was_cut_lately(self, keys: Sequence[str], now: float) -> bool:
        cut_lately = self._cut_lately
        while cut_lately and next(iter(cut_lately.values())) <= now:  # the oldest marks first
            cut_lately.popitem(last=False)
        return any(key in cut_lately for key in keys)

    def _may_take_a_place(self, upload: _Upload, now: float) -> bool:
        """Whether the waiting upload may have a held body cut off for it:
        its address and /48 hold no place and had none cut off lately."""
        return not any(self._holding.get(key, 0) for key in upload.keys) and not self._was_cut_lately(upload.keys, now)

    def _giving_way(self, now: float) -> Optional[_Upload]:
        """The held body to cut off for a newcomer that may take a place, if any."""
        bodies = [held for held in self._held if _speed(held.arrival, now) < math.inf]
        recent = [held for held in bodies if self._was_cut_lately(held.keys, now)]
        if recent:
            return min(recent, key=lambda held: _speed(held.arrival, now))
        crowded = max((key for held in bodies for key in held.keys), key=lambda key: self._holding[key], default=None)
        if crowded is not None and self._holding[crowded] > 1:
            return min((held for held in bodies if crowded in held.keys), key=lambda held: _speed(held.arrival, now))
        slowest, slowest_speed = None, float(SLOW_BODY_RATE)
        for held in bodies:
            speed = _speed(held.arrival, now)
            if speed < slowest_speed and held.judged(now):
                slowest, slowest_speed = held, speed
        if slowest is not None:
            return slowest
        # Each place held by an address of its own at a player's pace: the
        # body that will hold its place past any wait gives way.
        longest = max((held for held in bodies if held.judged(now)),
                      key=lambda held: _seconds_to_come(held.arrival, now), default=None)
        if longest is not None and _seconds_to_come(longest.arrival, now) > self.seconds:
            return longest
        return None

    def _make_room(self) -> None:
        """Cuts off held bodies that give way, one for each waiting upload
        that may take a place and that no place is coming to yet (a place
        cut off comes back as its reading fails); while some still wait,
        looks again soon."""
        now = time.monotonic()
        entitled = sum(1 for upload in self._waiting if self._may_take_a_place(upload, now))
        while entitled > self._cutting:
            giving_way = self._giving_way(now)
            if giving_way is None:
                break
            self._held.discard(giving_way)
            giving_way.cut = True
            self._cutting += 1
            for key in giving_way.keys:
                self._cut_lately[key] = now + CUT_OFF_SECONDS
                self._cut_lately.move_to_end(key)
            while len(self._cut_lately) > MAX_KEYS:
                self._cut_lately.popitem(last=False)
            giving_way.cut_off()
        if self._waiting and self._look is None:
            self._look = asyncio.get_running_loop().call_later(LOOK_EVERY, self._look_again)

    def _look_again(self) -> None:
        self._look = None
        self._make_room()

    def _hand_on(self) -> None:
        """Free places to the waiting uploads: those that may take a place
        first, and among them those whose bodies come fastest."""
        now = time.monotonic()
        while self._free and self._waiting:
            upload = max(self._waiting, key=lambda waiting: (self._may_take_a_place(waiting, now),
                                                             _speed(waiting.arrival, now)))
            self._waiting.remove(upload)
            if upload.place is None or upload.place.done():  # given up already
                continue
            self._take(upload)
            upload.place.set_result(None)
