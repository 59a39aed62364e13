"""Rate limits kept in memory: how often a device or an address may do a
thing, the growing wait after failed password attempts, the last few values
seen of a key, and work done one at a time per key. Each table remembers at
most so many keys (the least recently used go first), so an attacker with
endless made-up keys costs memory only up to that bound; the locks only
while someone holds or awaits them."""
import asyncio
import collections
import contextlib
import time
from typing import Any, AsyncIterator, Callable, Dict, Hashable, List, Sequence

MAX_KEYS = 50_000


class _Keys(collections.OrderedDict[Hashable, Any]):
    def __init__(self, limit: int):
        super().__init__()
        self.limit = limit

    def touch(self, key: Hashable, value: Any) -> None:
        self[key] = value
        self.move_to_end(key)
        while len(self) > self.limit:
            self.popitem(last=False)


class Rate:
    """At most `count` times per `seconds` for each key, taken evenly (a
    bucket of `count` that refills over `seconds`)."""

    def __init__(self, count: int, seconds: float, clock: Callable[[], float] = time.monotonic,
                 keys: int = MAX_KEYS):
        self.count = count
        self.per_second = count / seconds
        self.clock = clock
        self._buckets = _Keys(keys)  # key -> (tokens, when)

    def _tokens(self, key: Hashable, now: float) -> float:
        tokens, when = self._buckets.get(key, (float(self.count), now))
        return min(float(self.count), tokens + (now - when) * self.per_second)

    def left(self, key: Hashable) -> float:
        """How much the key may take now (nothing is counted)."""
        return self._tokens(key, self.clock())

    def allow(self, key: Hashable, cost: float = 1.0) -> bool:
        """True, and counted, when the key may go ahead now (taking `cost`
        of its count: a quota of bytes takes a size)."""
        now = self.clock()
        tokens = self._tokens(key, now)
        if tokens < cost:
            self._buckets.touch(key, (tokens, now))
            return False
        self._buckets.touch(key, (tokens - cost, now))
        return True

    def give_back(self, key: Hashable, cost: float = 1.0) -> None:
        """Returns what allow() took for work that turned out not to count."""
        now = self.clock()
        self._buckets.touch(key, (min(float(self.count), self._tokens(key, now) + cost), now))


class GrowingDelay:
    """Failed attempts per key: the first `free` cost nothing; after each
    further one the key must wait, `first` seconds, then twice as long each
    time, up to `longest`. A key that fails no more for `longest` seconds,
    or succeeds, starts again."""

    def __init__(self, free: int, first: float, longest: float, clock: Callable[[], float] = time.monotonic,
                 keys: int = MAX_KEYS):
        self.free = free
        self.first = first
        self.longest = longest
        self.clock = clock
        self._failures = _Keys(keys)  # key -> (failures, last failure, may try again at)

    def waiting(self, key: Hashable) -> bool:
        """True while the key must not try."""
        entry = self._failures.get(key)
        return entry is not None and self.clock() < entry[2]

    def failed(self, key: Hashable) -> None:
        now = self.clock()
        failures, last, _ = self._failures.get(key, (0, now, now))
        if now - last > self.longest:
            failures = 0
        failures += 1
        over = failures - self.free
        wait = 0.0 if over <= 0 else min(self.longest, self.first * 2 ** min(over - 1, 32))
        self._failures.touch(key, (failures, now, now + wait))

    def succeeded(self, key: Hashable) -> None:
        self._failures.pop(key, None)


class Recent:
    """The last `each` values noted for each key (a device's last few
    addresses, say)."""

    def __init__(self, each: int, keys: int = MAX_KEYS):
        self.each = each
        self._values = _Keys(keys)  # key -> values, the most recent last

    def note(self, key: Hashable, value: Hashable) -> None:
        values = tuple(known for known in self._values.get(key, ()) if known != value) + (value,)
        self._values.touch(key, values[-self.each:])

    def has(self, key: Hashable, value: Hashable) -> bool:
        return value in self._values.get(key, ())


class Tally(Dict[Hashable, int]):
    """How many of something each key holds now: a key is forgotten when it
    holds none, so the tally keeps only the keys in use."""

    def full(self, keys: Sequence[Hashable], bounds: Sequence[int]) -> bool:
        """Whether a key holds its bound already (each key against the bound
        in the same place)."""
        return any(self.get(key, 0) >= bound for key, bound in zip(keys, bounds))

    def add(self, keys: Sequence[Hashable]) -> None:
        for key in keys:
            self[key] = self.get(key, 0) + 1

    def remove(self, keys: Sequence[Hashable]) -> None:
        for key in keys:
            left = self[key] - 1
            if left:
                self[key] = left
            else:
                del self[key]


class OneAtATime:
    """Work under the same key runs one after another: the keys' locks are
    taken in the order given (every caller gives its kinds of key in the
    same order), and a key's lock is forgotten once no one holds or awaits
    it."""

    def __init__(self) -> None:
        self._locks: Dict[Hashable, List[Any]] = {}  # key -> [lock, holders and waiters]

    @contextlib.asynccontextmanager
    async def held(self, keys: Sequence[Hashable]) -> AsyncIterator[None]:
        entries = [self._locks.setdefault(key, [asyncio.Lock(), 0]) for key in keys]
        for entry in entries:
            entry[1] += 1
        try:
            async with contextlib.AsyncExitStack() as stack:
                for lock, _ in entries:
                    await stack.enter_async_context(lock)
                yield
        finally:
            for key, entry in zip(keys, entries):
                entry[1] -= 1
                if not entry[1]:
                    del self._locks[key]
