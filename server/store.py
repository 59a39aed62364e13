"""The storage interface the handlers use, with two implementations:
`SqliteStore` (sqlite_store.py), one file for one machine and the default,
and `PostgresStore` (postgres_store.py), one database that several server
processes share; open_store.py picks one from the connection setting.

Every method is one transaction: when it returns, what it wrote is on disk.
SqliteStore's methods are plain functions: the methods named in READS only
read and may run on several threads at once; the others write and run on
one thread, one after another or several in one transaction through
run_batch (game.GameServer). PostgresStore's methods are coroutines that
run on the event loop over a connection pool.

Both keep their schema's version in a table `schema_version` and bring an
older database up to date when they open it.

The interface's methods return `Any`: a value from SqliteStore, a coroutine
of it from PostgresStore (GameServer.call and open_store.run take both)."""
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Type

READS = frozenset({"songs", "song_text", "account_for_device", "account_by_handle", "device_settings", "player",
                   "rankings", "performance", "performances", "judging_session", "judging_sessions", "content",
                   "accounts_made", "stored_before"})


class Conflict(Exception):
    """A write that a unique rule refuses (a handle already taken)."""


class Store:
    # What a method raises when the database cannot be reached or does not
    # answer in time (the request fails; the server says so once an outage).
    UNAVAILABLE: Tuple[Type[BaseException], ...] = ()

    # Catalogue -------------------------------------------------------------
    def seed_songs(self, songs: List[dict]) -> Any:
        """Inserts or updates catalogue songs (dicts of the song columns and
        "text"); counters of existing songs are kept."""
        raise NotImplementedError

    def song_text(self, song_id: int) -> Any:
        """The text of a published song; None when there is no such
        published song. Only reads: downloads are counted apart
        (count_downloads), so that a download never waits on a write."""
        raise NotImplementedError

    def count_downloads(self, counts: Dict[int, int]) -> Any:
        """Adds downloads to songs: {song id: downloads}."""
        raise NotImplementedError

    def songs(self, order: str, limit: int, query: Optional[str] = None, creator: Optional[int] = None) -> Any:
        """Published songs: order "rank" or "new"; `query` matches name or
        artist; `creator` keeps one user's songs."""
        raise NotImplementedError

    # Devices and accounts ---------------------------------------------------
    def account_for_device(self, device: str) -> Any:
        """{"id", "handle", "country", "password"} of the device's account, or None."""
        raise NotImplementedError

    def account_by_handle(self, handle: str, device: str) -> Any:
        """The account of the handle (as account_for_device), with
        "device_known": whether `device` has been signed in to it (made it,
        or signed in to it with its password, and is one it keeps), whatever
        it is signed in to now; None when there is no such account. One
        read: a password guessed from many devices costs the store no more."""
        raise NotImplementedError

    def create_account(self, handle: str, country: str, password_hash: str, device: str) -> Any:
        """New account bound to the device; raises Conflict when the handle
        is taken (case-insensitively). Returns the account id."""
        raise NotImplementedError

    def bind_device(self, device: str, user_id: int) -> Any:
        """Signs the device in to the account (out of any other); an
        account past its devices forgets the one it saw least recently
        (account_devices.py)."""
        raise NotImplementedError

    def set_password(self, user_id: int, password_hash: str) -> Any:
        raise NotImplementedError

    # The methods that write to a device's row mark it seen now, adding it
    # when the store does not know the device and `may_add` says it may;
    # each returns (added, its result): `added` None when the device was
    # not known and not added (nothing written), else whether its row was
    # added (aging.py ages out the rows of devices unseen for long).
    def set_alert_settings(self, device: str, email: str, autotweet: int, automail: int, may_add: bool) -> Any:
        """(added, None)."""
        raise NotImplementedError

    def set_twitter_account(self, device: str, username: str, may_add: bool) -> Any:
        """(added, None)."""
        raise NotImplementedError

    def device_settings(self, device: str) -> Any:
        """The alert settings and third-party account name of a device."""
        raise NotImplementedError

    def save_player_stats(self, device: str, stats: dict, may_add: bool) -> Any:
        """Keeps the statistics the client counts (the account has seen its
        device now); returns (added, the server's record of the player:
        account fields and server counts, None without an account)."""
        raise NotImplementedError

    def player(self, user_id: int) -> Any:
        raise NotImplementedError

    def rankings(self, order: str, limit: int) -> Any:
        """Players ranked by "judges" (sessions judged) or "performers"."""
        raise NotImplementedError

    # Uploads ----------------------------------------------------------------
    def record_session_stats(self, device: str, record: dict, signature: str) -> Any:
        """Stores one usage-statistics record; False (nothing stored) when
        the same signature was stored before."""
        raise NotImplementedError

    def stored_before(self, device: str, before: float) -> Any:
        """Whether the device stored a snippet or a statistics record before
        `before` (seconds)."""
        raise NotImplementedError

    def add_performance(self, device: str, song_id: int, latitude: float, longitude: float, snippet: bytes,
                        signature: str) -> Any:
        """Stores a snippet, the performer's the account the device is bound
        to (none when it has none); returns its performance id. A signature
        seen before stores nothing and returns the id it gave then; a song
        that does not exist stores nothing and returns None."""
        raise NotImplementedError

    def performance(self, performance_id: int) -> Any:
        raise NotImplementedError

    def performances(self, order: str, limit: int, performer: Optional[int] = None) -> Any:
        """Performances: order "new", "rated" (best first, judged only),
        "debacles" (worst first, judged only)."""
        raise NotImplementedError

    # Judging ----------------------------------------------------------------
    def record_judging(self, session: dict) -> Any:
        """Stores a finished judging session (judging.FinishedSession) and
        updates the performance and the players' counts. Returns its id."""
        raise NotImplementedError

    def judging_session(self, session_id: Optional[int] = None, short_id: Optional[str] = None) -> Any:
        """One stored session with its judges; any one when both are None."""
        raise NotImplementedError

    def judging_sessions(self, limit: int, performance: Optional[int] = None, judge: Optional[int] = None,
                         performer: Optional[int] = None, since: Optional[float] = None) -> Any:
        raise NotImplementedError

    def add_heart(self, device: str, short_id: str) -> Any:
        """One heart per device and session: True once counted; False when
        the session is unknown; None when the device is the performer's (the
        one that uploaded the performance, or bound to the performer's
        account), whose heart does not count."""
        raise NotImplementedError

    def add_abuse_report(self, device: str, handle: str, short_id: str) -> Any:
        """Keeps a report; the same report from the same device is kept once."""
        raise NotImplementedError

    def add_event(self, device: str, kind: int, value: int) -> Any:
        raise NotImplementedError

    # Achievements -----------------------------------------------------------
    def complete_achievements(self, owner: str, aids: List[int], device: Optional[str] = None,
                              may_add: bool = True) -> Any:
        """Marks achievements completed; returns (added, every completed aid
        of the owner). The owner is a `device` without an account when one
        is given, whose row is marked seen as above (added False without one)."""
        raise NotImplementedError

    # Content ----------------------------------------------------------------
    def set_content(self, name: str, data: bytes, updated: float) -> Any:
        raise NotImplementedError

    def content(self, name: str) -> Any:
        """(bytes, updated seconds) or None."""
        raise NotImplementedError

    # Guards against abuse (guards.py) ----------------------------------------
    def age_out(self, now: float) -> Any:
        """Deletes the rows only a request made that are due at `now`
        (aging.py), at most aging.AGED_AT_ONCE of each kind; whether more
        may be due."""
        raise NotImplementedError

    def record_account_origin(self, user_id: int, device: str, address: str) -> Any:
        """Notes the device and address (as the limits count it: an IPv6
        caller's /48) that made an account."""
        raise NotImplementedError

    def accounts_made(self, device: str, addresses: Sequence[str], device_since: float, address_since: float) -> Any:
        """(accounts the device made since `device_since`, accounts made
        from any of `addresses` since `address_since`), times in seconds."""
        raise NotImplementedError

    # The Arena's shared state -------------------------------------------------
    def arena_write(self, logic: Callable[..., Any], *args: Any) -> Any:
        """Runs the coroutine function `logic(arena_tables.ArenaTables, *args)`
        as one write transaction and returns its result."""
        raise NotImplementedError

    def run_batch(self, calls: List[Tuple[Callable[..., Any], Sequence[Any]]]) -> List[Tuple[bool, Any]]:
        """Runs (method, args) write calls as one transaction, each undone
        alone when it fails; returns (True, result) or (False, error) per
        call once everything is on disk."""
        results: List[Tuple[bool, Any]] = []
        for method, args in calls:
            try:
                results.append((True, method(*args)))
            except Exception as error:
                results.append((False, error))
        return results

    def close(self) -> Any:
        raise NotImplementedError
