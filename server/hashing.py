"""Password hashing's turns. PBKDF2 takes a core for a while: it runs on a
few threads, with a bounded number of requests waiting for them, past which
a request that needs one is refused (503) rather than kept waiting. Each
request names the shares it counts in (its caller's address and IPv6 /48,
the handle whose password it checks, or, from this machine, its device):
no share holds more than its few of the turns waiting and running, so that
no one address, site or handle fills the queue, and the waiting turns are
taken from the first-named shares in rotation, so that one share's many do
not hold up another's one: sign-ups and other accounts go on at their usual
pace while one handle is guessed at."""
import asyncio
import collections
from typing import Any, Callable, Deque, Hashable, Sequence

from . import web
from .throttle import Tally
from .workers import Workers


class HashingQueue:
    def __init__(self, threads: int, waiting: int, per_share: int):
        self.threads = threads
        self.waiting = waiting
        self.per_share = per_share
        self._workers = Workers(threads, "password")
        self._running = 0
        self._queued = 0
        self._held = Tally()  # turns waiting or running, by share
        # The waiting turns by first-named share, the share to serve next first.
        self._turns: "collections.OrderedDict[Hashable, Deque[asyncio.Future[None]]]" = collections.OrderedDict()

    async def run(self, shares: Sequence[Hashable], function: Callable[..., Any], *args: Any) -> Any:
        """`function(*args)` on a hashing thread, in the turn of the first
        of `shares`; refused with 503 when the queue or a share is full."""
        if self._queued >= self.waiting or self._held.full(shares, [self.per_share] * len(shares)):
            raise web.Refused(503, "too many password checks at once")
        self._held.add(shares)
        try:
            await self._turn(shares[0])
            try:
                return await self._workers.run(function, *args)
            finally:
                self._running -= 1
                self._next()
        finally:
            self._held.remove(shares)

    async def _turn(self, share: Hashable) -> None:
        if self._running < self.threads and not self._turns:
            self._running += 1
            return
        turn: "asyncio.Future[None]" = asyncio.get_running_loop().create_future()
        self._turns.setdefault(share, collections.deque()).append(turn)
        self._queued += 1
        try:
            await turn
        except BaseException:
            if turn.done() and not turn.cancelled():  # its turn came as it went
                self._running -= 1
                self._next()
            else:
                turn.cancel()  # left for _next to drop
            raise
        finally:
            self._queued -= 1

    def _next(self) -> None:
        """Starts waiting turns while threads are free, one share after another."""
        while self._running < self.threads and self._turns:
            share, turns = next(iter(self._turns.items()))
            turn = turns.popleft()
            if turns:
                self._turns.move_to_end(share)
            else:
                del self._turns[share]
            if turn.done():  # given up while waiting
                continue
            self._running += 1
            turn.set_result(None)

    def close(self) -> None:
        self._workers.close()
