"""The Arena's shared state in the store's tables, read and written inside
one transaction of the store. Both stores run the same statements (with "?"
parameters) through a small connection object of their own:

    await db.fetch(sql, *args)    rows (indexable by column name)
    await db.execute(sql, *args)
    db.LOCKED, db.SKIP_LOCKED     what a row-locking SELECT ends with
    await db.lock_matching()      holds the matching lock to the end of the transaction
    await db.record_judging(record), await db.add_event(device, kind, value)

The tables (created by both stores' migrations):
    arena_waiting (device PRIMARY KEY, role, details, since, last_heard, alert_me)
    arena_sessions (id PRIMARY KEY, state, due, to_store)
    arena_seated (device PRIMARY KEY, session_id)
`state` and `details` are JSON; `due` is the earliest time a sweep may change
the session, `to_store` whether its judging waits to be stored."""
import json
from typing import Any, Dict, List, Optional, Protocol, Sequence, Tuple

from . import judging
from .judging import LiveSession, Waiting
from .records import Row

# A waiting player still asking: heard from within their time-out.
_FRESH = "((alert_me = 1 AND last_heard >= ?) OR (alert_me = 0 AND last_heard >= ?))"


def _fresh_args(now: float) -> Tuple[float, float]:
    return (now - judging.ALERT_ME_TIMEOUT, now - judging.WAITING_TIMEOUT)



class ArenaConnection(Protocol):
    """What each store hands ArenaTables for one transaction."""
    LOCKED: str
    SKIP_LOCKED: str

    async def fetch(self, sql: str, *args: Any) -> Sequence[Row]: ...

    async def execute(self, sql: str, *args: Any) -> None: ...

    async def lock_matching(self) -> None: ...

    async def record_judging(self, record: dict) -> int: ...

    async def add_event(self, device: str, kind: int, value: int) -> None: ...


class ArenaTables:
    def __init__(self, db: "ArenaConnection"):
        self.db = db

    # Waiting players --------------------------------------------------------
    async def put_waiting(self, entry: Waiting) -> None:
        """Adds the entry, or refreshes the device's: one queue per device; a
        player asking again in the same role keeps their place."""
        await self.db.execute(
            "INSERT INTO arena_waiting (device, role, details, since, last_heard, alert_me)"
            " VALUES (?, ?, ?, ?, ?, 0) ON CONFLICT (device) DO UPDATE SET details = excluded.details,"
            " since = CASE WHEN arena_waiting.role = excluded.role THEN arena_waiting.since ELSE excluded.since END,"
            " role = excluded.role, last_heard = excluded.last_heard, alert_me = 0",
            entry.device, entry.role, json.dumps(entry.details()), entry.since, entry.last_heard)

    async def drop_waiting(self, device: str) -> None:
        await self.db.execute("DELETE FROM arena_waiting WHERE device = ?", device)

    async def waiting(self, role: str, now: float) -> List[Waiting]:
        """The role's waiting players who still ask, longest waiting first,
        locked. Those another transaction holds (a player asking again, or
        leaving, at this moment) are left out rather than waited for: the
        matching lock is held meanwhile, and the other transaction may be
        waiting for it."""
        rows = await self.db.fetch(
            "SELECT device, role, details, since, last_heard, alert_me FROM arena_waiting"
            " WHERE role = ? AND " + _FRESH + " ORDER BY since, device" + self.db.SKIP_LOCKED, role, *_fresh_args(now))
        return [Waiting.stored(row["device"], row["role"], json.loads(row["details"]), row["since"],
                               row["last_heard"], row["alert_me"]) for row in rows]

    async def count_waiting(self, now: float) -> Dict[str, int]:
        """How many players of each role wait and still ask."""
        rows = await self.db.fetch("SELECT role, COUNT(*) AS n FROM arena_waiting WHERE " + _FRESH + " GROUP BY role",
                                   *_fresh_args(now))
        counts = {"judge": 0, "performer": 0}
        counts.update((row["role"], row["n"]) for row in rows)
        return counts

    async def is_waiting(self, device: str, role: str, now: float) -> bool:
        rows = await self.db.fetch("SELECT 1 FROM arena_waiting WHERE device = ? AND role = ? AND " + _FRESH,
                                   device, role, *_fresh_args(now))
        return bool(rows)

    async def refresh_alert_me(self, device: str, now: float) -> None:
        await self.db.execute("UPDATE arena_waiting SET alert_me = 1, last_heard = ?"
                              " WHERE device = ? AND role = 'performer' AND " + _FRESH,
                              now, device, *_fresh_args(now))

    async def drop_stale_waiting(self, now: float) -> None:
        await self.db.execute("DELETE FROM arena_waiting WHERE NOT (" + _FRESH + ")", *_fresh_args(now))

    async def lock_matching(self) -> None:
        await self.db.lock_matching()

    # Sessions ---------------------------------------------------------------
    async def add_session(self, session: LiveSession) -> None:
        await self.db.execute("INSERT INTO arena_sessions (id, state, due, to_store) VALUES (?, ?, ?, ?)",
                              session.id, json.dumps(session.state()), session.due(), int(session.to_store()))
        for seat in session.seats():
            await self.db.execute("INSERT INTO arena_seated (device, session_id) VALUES (?, ?)"
                                  " ON CONFLICT (device) DO UPDATE SET session_id = excluded.session_id",
                                  seat.device, session.id)

    async def session(self, session_id: str, lock: bool = False) -> Optional[LiveSession]:
        rows = await self.db.fetch("SELECT state FROM arena_sessions WHERE id = ?" + (self.db.LOCKED if lock else ""),
                                   session_id)
        return LiveSession.from_state(json.loads(rows[0]["state"])) if rows else None

    async def session_of(self, device: str, lock: bool = False) -> Optional[LiveSession]:
        """The last session the device was seated in, if it is still kept."""
        if lock:
            rows = await self.db.fetch("SELECT session_id FROM arena_seated WHERE device = ?", device)
            return await self.session(rows[0]["session_id"], lock) if rows else None
        rows = await self.db.fetch("SELECT s.state FROM arena_seated AS d JOIN arena_sessions AS s"
                                   " ON s.id = d.session_id WHERE d.device = ?", device)
        return LiveSession.from_state(json.loads(rows[0]["state"])) if rows else None

    async def save_session(self, session: LiveSession) -> None:
        await self.db.execute("UPDATE arena_sessions SET state = ?, due = ?, to_store = ? WHERE id = ?",
                              json.dumps(session.state()), session.due(), int(session.to_store()), session.id)

    async def forget_session(self, session: LiveSession) -> None:
        await self.db.execute("DELETE FROM arena_seated WHERE session_id = ?", session.id)
        await self.db.execute("DELETE FROM arena_sessions WHERE id = ?", session.id)

    async def sessions_due(self, now: float) -> List[LiveSession]:
        """Sessions a sweep may change now, locked; those another process is
        sweeping are left to it."""
        rows = await self.db.fetch("SELECT state FROM arena_sessions WHERE due <= ? OR to_store = 1"
                                   " ORDER BY due LIMIT 200" + self.db.SKIP_LOCKED, now)
        return [LiveSession.from_state(json.loads(row["state"])) for row in rows]

    # What stays ---------------------------------------------------------------
    async def record_judging(self, record: dict) -> int:
        return await self.db.record_judging(record)

    async def add_event(self, device: str, kind: int, value: int) -> None:
        await self.db.add_event(device, kind, value)

    async def take_events(self, device: str) -> List[Tuple[int, int]]:
        """The device's waiting events (kind, value), oldest first, removed."""
        rows = await self.db.fetch("DELETE FROM events WHERE device = ? RETURNING id, kind, value", device)
        return [(row["kind"], row["value"]) for row in sorted(rows, key=lambda row: row["id"])]
