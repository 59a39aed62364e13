"""What keeps one device or one address from taking more than its share:
limits per device and per address on account creation, sign-in, password
attempts, password changes, abuse reports and hearts, daily quotas on what
they store, and the refusal of replayed state changes. An address of this
machine (the operator's own tools and tests, or a proxy not named with
--trusted-proxy) has no limit of its own; its devices still have theirs.

Every refusal is one the client already takes as a failure: the account
service's own answer texts where it has them, else a status other than 200."""
import asyncio
import contextlib
import time
from typing import TYPE_CHECKING, Any, Awaitable, List, Callable, Dict, Optional, Set, Tuple

from . import web
from .throttle import GrowingDelay, Rate

if TYPE_CHECKING:
    from .game import GameServer

DAY = 24 * 3600.0
# New accounts: per device over 30 days, per address over a day.
ACCOUNTS_PER_DEVICE = 3
ACCOUNTS_PER_ADDRESS = 10
DEVICE_ACCOUNT_SECONDS = 30 * DAY
# The bytes one device and one address may store in a day: usage statistics
# (a record of a few kilobytes per session) and snippet uploads (a song's
# performance is some 100 KB, the longest recording 1 MiB).
STATS_BYTES_PER_DEVICE = 1 << 20
STATS_BYTES_PER_ADDRESS = 4 << 20
UPLOAD_BYTES_PER_DEVICE = 16 << 20
UPLOAD_BYTES_PER_ADDRESS = 64 << 20


class Guards:
    def __init__(self, server: "GameServer"):
        self.server = server
        self.sign_in = (Rate(10, 600.0), Rate(120, 600.0))  # per device, per address
        # Password guesses: a handle or an address that keeps failing waits
        # longer and longer; and an address tries only so often in any case.
        self.password_failures = GrowingDelay(free=3, first=5.0, longest=900.0)
        self.password_attempts = Rate(20, 60.0)
        self._checking: Set[Tuple[str, str]] = set()
        self.password_changes = Rate(5, 3600.0)
        self.abuse_reports = (Rate(10, 3600.0), Rate(30, 3600.0))
        self.hearts = (Rate(60, 3600.0), Rate(120, 3600.0))
        self.stored_stats = (Rate(STATS_BYTES_PER_DEVICE, DAY), Rate(STATS_BYTES_PER_ADDRESS, DAY))
        self.stored_uploads = (Rate(UPLOAD_BYTES_PER_DEVICE, DAY), Rate(UPLOAD_BYTES_PER_ADDRESS, DAY))
        self._creation_locks: Dict[Tuple[str, str], List[Any]] = {}  # ("device" or "address", value) -> [lock, requests using it]

    @staticmethod
    def allowed(rates: Tuple[Rate, Rate], device: str) -> bool:
        """The device's rate and its address's, both counted."""
        device_rate, address_rate = rates
        address = web.caller_address()
        return device_rate.allow(device) and (web.is_local(address) or address_rate.allow(address))

    # Daily quotas ----------------------------------------------------------
    @staticmethod
    def may_store(quotas: Tuple[Rate, Rate], device: str, size: int) -> bool:
        """Whether the device and its address have `size` bytes of their
        daily quota left (taken from both when they have)."""
        device_quota, address_quota = quotas
        address = web.caller_address()
        counted = not web.is_local(address)
        if device_quota.left(device) < size or (counted and address_quota.left(address) < size):
            return False
        device_quota.allow(device, size)
        if counted:
            address_quota.allow(address, size)
        return True

    @staticmethod
    def address_may_store(quotas: Tuple[Rate, Rate]) -> bool:
        """Whether the caller's address has any of its daily quota left."""
        address = web.caller_address()
        return web.is_local(address) or quotas[1].left(address) >= 1.0

    # Passwords -------------------------------------------------------------
    def begin_password_attempt(self, handle: str) -> Optional[Tuple]:
        """The keys of a password check that may go ahead, held until
        end_password_attempt; None when the handle or the address must wait
        (it failed too often lately, or a check of its own is under way:
        checks one after another, so that parallel guesses gain nothing)."""
        address = web.caller_address()
        keys = (("handle", handle.lower()),) + (() if web.is_local(address) else (("address", address),))
        if any(key in self._checking or self.password_failures.waiting(key) for key in keys):
            return None
        if not web.is_local(address) and not self.password_attempts.allow(address):
            return None
        self._checking.update(keys)
        return keys

    def end_password_attempt(self, keys: Tuple, matched: bool) -> None:
        self._checking.difference_update(keys)
        if matched:
            # The handle's owner is back; the address's failures stay counted
            # (a right password of one's own does not buy more guesses).
            self.password_failures.succeeded(keys[0])
        else:
            for key in keys:
                self.password_failures.failed(key)

    # Accounts --------------------------------------------------------------
    async def create_account(self, device: str, create: Callable[[], Awaitable[Optional[int]]]) -> Optional[int]:
        """Runs `create()` (a coroutine giving the new account's id, or None
        when the handle was taken meanwhile) unless the device or its address
        has made its share of accounts (refused: 429)."""
        address = web.caller_address()
        store = self.server.store
        keys = [("device", device)] + ([] if web.is_local(address) else [("address", address)])
        # One creation at a time per device and per address (taken in that
        # order by everyone), so that a burst cannot slip past the count.
        locks = [self._creation_locks.setdefault(key, [asyncio.Lock(), 0]) for key in keys]
        for lock in locks:
            lock[1] += 1
        try:
            async with contextlib.AsyncExitStack() as held:
                for creation_lock, _ in locks:
                    await held.enter_async_context(creation_lock)
                now = time.time()
                by_device, by_address = await self.server.call(
                    store.accounts_made, device, address, now - DEVICE_ACCOUNT_SECONDS, now - DAY)
                if by_device >= ACCOUNTS_PER_DEVICE or (len(keys) > 1 and by_address >= ACCOUNTS_PER_ADDRESS):
                    raise web.Refused(429, "too many new accounts")
                user_id = await create()
                if user_id is not None:
                    await self.server.call(store.record_account_origin, user_id, device, address)
            return user_id
        finally:
            for key, lock in zip(keys, locks):
                lock[1] -= 1
                if not lock[1]:
                    del self._creation_locks[key]

    # Replays ---------------------------------------------------------------
    async def refuse_replay(self, device: str, verb: str, signature: str) -> None:
        """A signed request that sets state is taken once: sent again after
        another of its kind was taken for the device, it would put old state
        back, and is refused. Sent again while still the latest, it is a
        retry after a lost reply and changes nothing."""
        if not await self.server.call(self.server.store.take_signed_change, device, verb, signature):
            raise web.Refused(409, "replayed request")
