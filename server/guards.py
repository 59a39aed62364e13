"""What keeps one device or one address from taking more than its share:
limits per device and per address on account creation, sign-in, password
attempts, password changes, abuse reports and hearts, and daily quotas on
what they store. An address of this machine (the operator's own tools and
tests, or a proxy not named with --trusted-proxy) has no limit of its own;
its devices still have theirs.

Every refusal is one the client already takes as a failure: the account
service's own answer texts where it has them, else a status other than 200."""
import time
from typing import TYPE_CHECKING, Awaitable, Callable, Optional, Tuple

from . import web
from .throttle import GrowingDelay, OneAtATime, Rate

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
        # Password guesses slow the guesser, not the owner: failures count
        # against the caller's address and against the handle from that
        # address, each waiting longer and longer once past its free ones (an
        # address many players share has more), and an address tries only so
        # often in any case. A caller whose address has not failed has its
        # password checked, whatever others guessed.
        self.address_failures = GrowingDelay(free=10, first=5.0, longest=900.0)
        self.handle_failures = GrowingDelay(free=3, first=5.0, longest=900.0)
        self.password_attempts = Rate(20, 60.0)
        self._password_checks = OneAtATime()
        self.password_changes = Rate(5, 3600.0)
        self.abuse_reports = (Rate(10, 3600.0), Rate(30, 3600.0))
        self.hearts = (Rate(60, 3600.0), Rate(120, 3600.0))
        self.stored_stats = (Rate(STATS_BYTES_PER_DEVICE, DAY), Rate(STATS_BYTES_PER_ADDRESS, DAY))
        self.stored_uploads = (Rate(UPLOAD_BYTES_PER_DEVICE, DAY), Rate(UPLOAD_BYTES_PER_ADDRESS, DAY))
        self._creations = OneAtATime()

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
    async def check_password(self, handle: str, check: Callable[[], Awaitable[bool]]) -> bool:
        """Runs `check()` (the costly comparison of a password with the
        handle's) unless the caller's address, or the handle from that
        address, must wait after failing; False, unchecked, when it must.
        Checks from one address, and of one handle from one address, run one
        after another, so that guesses sent at once gain nothing."""
        address = web.caller_address()
        local = web.is_local(address)
        handle_key = (handle.lower(), address)
        async with self._password_checks.held([("handle", handle_key)] + ([] if local else [("address", address)])):
            if self.handle_failures.waiting(handle_key) or (not local and self.address_failures.waiting(address)):
                return False
            if not local and not self.password_attempts.allow(address):
                return False
            matched = await check()
            if matched:
                # The owner is back; the address's failures stay counted (a
                # right password of one's own does not buy more guesses).
                self.handle_failures.succeeded(handle_key)
            else:
                self.handle_failures.failed(handle_key)
                if not local:
                    self.address_failures.failed(address)
            return matched

    # Accounts --------------------------------------------------------------
    async def create_account(self, device: str, create: Callable[[], Awaitable[Optional[int]]]) -> Optional[int]:
        """Runs `create()` (a coroutine giving the new account's id, or None
        when the handle was taken meanwhile) unless the device or its address
        has made its share of accounts (refused: 429), counted before
        `create()` starts its costly work."""
        address = web.caller_address()
        store = self.server.store
        keys = [("device", device)] + ([] if web.is_local(address) else [("address", address)])
        # One creation at a time per device and per address (taken in that
        # order by everyone), so that a burst cannot slip past the count.
        async with self._creations.held(keys):
            now = time.time()
            by_device, by_address = await self.server.call(
                store.accounts_made, device, address, now - DEVICE_ACCOUNT_SECONDS, now - DAY)
            if by_device >= ACCOUNTS_PER_DEVICE or (len(keys) > 1 and by_address >= ACCOUNTS_PER_ADDRESS):
                raise web.Refused(429, "too many new accounts")
            user_id = await create()
            if user_id is not None:
                await self.server.call(store.record_account_origin, user_id, device, address)
        return user_id
