"""The Arena's requests, each one transaction over its shared state in the
store (arena_tables.ArenaTables): the players waiting by role, the live
sessions with their seats, updates, scores and comments, and the events
that tell a performer of their judging. No process owns a session: whichever
one a request reaches answers it, and every process's sweep takes over the
time-outs of sessions nobody asks about, so a process that dies mid-session
loses nothing but the requests it was answering."""
import time
from typing import Any, Awaitable, Callable, List, Optional, Tuple

from . import judging
from .arena_tables import ArenaTables
from .judging import LiveSession, Seat, Waiting

# Runs `logic(tables, *args)` as one transaction of the store and returns its result.
Transaction = Callable[..., Awaitable[Any]]


class Arena:
    def __init__(self, write: Transaction, clock: Callable[[], float] = time.time):
        self.write = write
        self.clock = clock

    async def judge_start(self, device: str, player: dict, latitude: float,
                          longitude: float) -> Tuple[Optional[str], int]:
        """The session id once the judge is seated, else None (keep waiting);
        with it the number of judges waiting."""
        return await self.write(_start, Waiting(device, "judge", player, latitude, longitude, self.clock()),
                                time.time())

    async def performer_start(self, device: str, player: dict, latitude: float, longitude: float,
                              performance: dict) -> Tuple[Optional[str], int]:
        entry = Waiting(device, "performer", player, latitude, longitude, self.clock(), performance)
        return await self.write(_start, entry, time.time())

    async def cancel(self, device: str) -> None:
        """The device leaves whatever it waits for or takes part in."""
        await self.write(_cancel, device, self.clock())

    async def notify(self, device: str, alert_me: bool) -> Tuple[List[Tuple[int, int]], int]:
        """A device's poll, one transaction: its waiting events (kind,
        value), oldest first, taken; and how many more judges the waiting
        performers need (0 told to a waiting performer). With `alert_me` a
        waiting performer who left asks to hear of the judging: their
        performance keeps its place while they poll."""
        return await self.write(_notify, device, alert_me, self.clock())

    async def seated(self, device: str, session_id: str,
                     change: Callable[[LiveSession, Seat], None],
                     answer: Callable[[LiveSession, Seat], Any]) -> Any:
        """A seated player's request: `change` applied to the session and the
        device's seat, the finished judging stored, then `answer` read from
        them. Raises NotSeated when the device has no seat there."""
        found, result = await self.write(_seated, device, session_id, self.clock(), change, answer)
        if not found:
            raise NotSeated(session_id)
        return result

    async def sweep(self) -> None:
        """Drops waiting players who stopped asking, marks silent seats as
        gone, stores judging that is over and forgets ended sessions."""
        await self.write(_sweep, self.clock())


class NotSeated(Exception):
    """The device has no seat in the session (never had, left, or it is over)."""


async def _start(tables: ArenaTables, entry: Waiting, wall_now: float) -> Tuple[Optional[str], int]:
    await tables.put_waiting(entry)
    # Looked for after the entry is in: a concurrent matching that seated
    # the device has committed by now, and the entry is then taken out again.
    session = await tables.session_of(entry.device)
    if session is not None and session.live_for(entry.device):
        await tables.drop_waiting(entry.device)
        return session.id, (await tables.count_waiting(entry.last_heard))["judge"]
    counts = await tables.count_waiting(entry.last_heard)
    if counts["performer"] == 0 or counts["judge"] < judging.JUDGES_PER_SESSION:
        return None, counts["judge"]
    mine = await _match(tables, entry, wall_now)
    return mine, (await tables.count_waiting(entry.last_heard))["judge"]


async def _match(tables: ArenaTables, entry: Waiting, wall_now: float) -> Optional[str]:
    now = entry.last_heard
    await tables.lock_matching()
    performers = await tables.waiting("performer", now)
    judges = await tables.waiting("judge", now)
    mine = None
    for session, entries in judging.match(performers, judges, now, wall_now):
        for seated in entries:
            await tables.drop_waiting(seated.device)
        await tables.add_session(session)
        if session.seat(entry.device) is not None:
            mine = session.id
    return mine


async def _cancel(tables: ArenaTables, device: str, now: float) -> None:
    await tables.drop_waiting(device)
    session = await tables.session_of(device, lock=True)
    if session is not None:
        seat = session.seat(device)
        if seat is not None and not seat.gone:
            judging.leave(session, seat, now)
            await _store_if_done(tables, session)
            await tables.save_session(session)


async def _notify(tables: ArenaTables, device: str, alert_me: bool, now: float) -> Tuple[List[Tuple[int, int]], int]:
    if alert_me:
        await tables.refresh_alert_me(device, now)
    events = await tables.take_events(device)
    if await tables.is_waiting(device, "performer", now):
        return events, 0
    counts = await tables.count_waiting(now)
    return events, max(0, judging.JUDGES_PER_SESSION * counts["performer"] - counts["judge"])


async def _seated(tables: ArenaTables, device: str, session_id: str, now: float,
                  change: Callable[[LiveSession, Seat], None],
                  answer: Callable[[LiveSession, Seat], Any]) -> Tuple[bool, Any]:
    session = await tables.session(session_id, lock=True)
    if session is None:
        return False, None
    judging.sweep(session, now)
    seat = session.seat(device)
    if seat is None or seat.gone:
        await tables.save_session(session)
        return False, None
    seat.last_heard = now
    change(session, seat)
    await _store_if_done(tables, session)
    await tables.save_session(session)
    return True, answer(session, seat)


async def _store_if_done(tables: ArenaTables, session: LiveSession) -> None:
    """Stores a session whose judging is over; a performer who has left
    hears of it through an event (one still seated gets the scores from
    their own finalize request)."""
    if not session.to_store():
        return
    if not any(judge.finalized for judge in session.judges):
        session.stored_id = 0  # every judge left without a score: nothing to keep
        return
    session.stored_id = await tables.record_judging(judging.finished_record(session))
    if session.performer.gone:
        await tables.add_event(session.performer.device, 2, session.stored_id)


async def _sweep(tables: ArenaTables, now: float) -> None:
    await tables.drop_stale_waiting(now)
    for session in await tables.sessions_due(now):
        forget = judging.sweep(session, now)
        await _store_if_done(tables, session)
        if forget:
            await tables.forget_session(session)
        else:
            await tables.save_session(session)
