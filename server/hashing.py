"""Password hashing's turns. PBKDF2 takes a core for a while: it runs on a
few threads, with a bounded number of requests waiting for them, past which
a request that needs one is refused (503) rather than kept waiting. Each
request names the shares it counts in (its caller's address and IPv6 /48,
the handle whose password it checks, or, from this machine, its device):
no share holds more than its few of the turns waiting and running, so that
no one address, site or handle fills the queue, and the waiting turns are
taken from the first-named shares in rotation, so that one share's many do
not hold up another's one: sign-ups and other accounts go on at their usual
pace while one handle is guessed at.

Sign-ins of devices an account knows (`kept` turns) have places of their
own: the other turns (new accounts, new devices, password changes) take
only the waiting places beyond them, and while both kinds wait the threads
take one of each in turn, so that a flood of new accounts from however many
addresses never keeps an account's own device out."""
import asyncio
import collections
from typing import Any, Callable, Deque, Dict, Hashable, Sequence

from . import web
from .throttle import Tally
from .workers import Workers

# The waiting turns of one kind by first-named share, the share to serve next first.
_Turns = collections.OrderedDict[Hashable, Deque["asyncio.Future[None]"]]


class HashingQueue:
    def __init__(self, threads: int, waiting: int, per_share: int, kept: int):
        self.threads = threads
        self.waiting = waiting
        self.per_share = per_share
        self.kept = kept
        self._workers = Workers(threads, "password")
        self._running = 0
        self._queued = {False: 0, True: 0}  # waiting turns, by kind (kept or not)
        self._held = Tally()  # turns waiting or running, by share
        self._turns: Dict[bool, _Turns] = {False: collections.OrderedDict(), True: collections.OrderedDict()}
        self._kept_next = True  # which kind a free thread serves first while both wait

    async def run(self, shares: Sequence[Hashable], function: Callable[..., Any], *args: Any,
                  kept: bool = False) -> Any:
        """`function(*args)` on a hashing thread, in the turn of the first
        of `shares` (`kept`: a sign-in of a device the account knows);
        refused with 503 when the queue, for its kind, or a share is full."""
        queued = self._queued[True] + self._queued[False]
        if (queued >= self.waiting or (not kept and self._queued[False] >= self.waiting - self.kept)
                or self._held.full(shares, [self.per_share] * len(shares))):
            raise web.Refused(503, "too many password checks at once")
        self._held.add(shares)
        try:
            await self._turn(shares[0], kept)
            try:
                return await self._workers.run(function, *args)
            finally:
                self._running -= 1
                self._next()
        finally:
            self._held.remove(shares)

    async def _turn(self, share: Hashable, kept: bool) -> None:
        if self._running < self.threads and not self._turns[True] and not self._turns[False]:
            self._running += 1
            return
        turn: "asyncio.Future[None]" = asyncio.get_running_loop().create_future()
        self._turns[kept].setdefault(share, collections.deque()).append(turn)
        self._queued[kept] += 1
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
            self._queued[kept] -= 1

    def _next(self) -> None:
        """Starts waiting turns while threads are free: of each kind in turn
        while both wait, and within a kind one share after another."""
        while self._running < self.threads:
            kinds = [kind for kind in (self._kept_next, not self._kept_next) if self._turns[kind]]
            if not kinds:
                return
            turns_of = self._turns[kinds[0]]
            share, turns = next(iter(turns_of.items()))
            turn = turns.popleft()
            if turns:
                turns_of.move_to_end(share)
            else:
                del turns_of[share]
            if turn.done():  # given up while waiting
                continue
            self._kept_next = not kinds[0]
            self._running += 1
            turn.set_result(None)

    def close(self) -> None:
        self._workers.close()
