"""What keeps one device or one address from taking more than its share:
limits per device and per address on account creation, sign-in, password
attempts, password changes, abuse reports and hearts, new devices signed in
per account, a budget of wrong passwords per handle across all addresses
and per device the account knows, the devices new to the store (each a
row), and daily quotas on what they store, records and bytes, with an
overall daily budget beside them (a share of it kept for devices known
before today: store_budget.py). An IPv6 caller counts by its /64 and, where
an attacker could multiply /64s, by its /48 as well. An address of this
machine (the operator's own tools and tests, or a proxy not named with
--trusted-proxy) has no limit of its own; its devices still have theirs.

Every refusal is one the client already takes as a failure: the account
service's own answer texts where it has them, else a status other than 200.
A password is answered "invalid credentials" only once it has been checked
and found wrong: one refused unchecked gets 429, which the client shows as
a failure to try again later."""
import logging
import time
from typing import TYPE_CHECKING, Awaitable, Callable, Hashable, Optional, Sequence, Tuple, TypeVar

from . import web
from .store_budget import DAY, StoreBudget
from .throttle import GrowingDelay, OneAtATime, Rate, Recent

if TYPE_CHECKING:
    from .game import GameServer

# New accounts: per device over 30 days, per address (an IPv6 /48 as one)
# over a day.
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
# And the records one address stores a day, however small: a household's
# sessions and performances, beside the bytes.
STATS_RECORDS_PER_ADDRESS = 1000
UPLOADS_PER_ADDRESS = 500
# Devices the store meets for the first time (each a row of its own) at one
# address a day.
NEW_DEVICE_ROWS_PER_ADDRESS = 100
# Wrong passwords checked for one handle a minute, however many addresses
# guess (the account's own devices are not counted: they have budgets of
# their own).
HANDLE_GUESSES_PER_MINUTE = 15
# Devices an account may have signed in to it that it does not know, a day.
NEW_DEVICES_PER_ACCOUNT = 30
# The addresses (IPv6: /64s) a device signed in from that the checks of its
# account's password remember.
PLACES_PER_DEVICE = 4
# What a password refused unchecked is told.
TRY_LATER = "too many password attempts: try again later"
LOG = logging.getLogger("server")


T = TypeVar("T")


class DailyQuota:
    """The bytes of one kind (`what`) a device, and an address (an IPv6
    one: its /64, and its /48 as a whole), may store over any 24 hours, and
    the records an address may."""

    def __init__(self, what: str, per_device: int, per_address: int, records_per_address: int):
        self.what = what
        self.devices = Rate(per_device, DAY)
        self.addresses = Rate(per_address, DAY)
        self.records = Rate(records_per_address, DAY)


def _try_later(new_devices: bool = False) -> web.Refused:
    """The refusal of a password not checked: a failure the client shows as
    one to try again later, never as a wrong password."""
    return web.Refused(429, "too many new devices today: try again later" if new_devices else TRY_LATER)


class Guards:
    def __init__(self, server: "GameServer"):
        self.server = server
        self.sign_in = (Rate(10, 600.0), Rate(120, 600.0))  # per device, per address
        # Password guesses slow the guesser, not the owner: failures count
        # against the caller's address and against the handle from that
        # address, each waiting longer and longer once past its free ones (an
        # address many players share has more), and an address tries only so
        # often in any case. The account's own devices have budgets of their
        # own (below).
        self.address_failures = GrowingDelay(free=10, first=5.0, longest=900.0)
        self.handle_failures = GrowingDelay(free=3, first=5.0, longest=900.0)
        self.password_attempts = Rate(20, 60.0)
        # An IPv6 /48 holds 65,536 /64s: its failures count as one caller's
        # on the handle, and all its /64s' on any handles (it may be a site
        # of many players: it has more free ones).
        self.site_failures = GrowingDelay(free=30, first=5.0, longest=900.0)
        # And however many addresses guess, the handle's wrong guesses are
        # so many a minute: past them only the account's own devices are
        # checked (the owner on a new device waits for the minute's guesses
        # to come round, or signs in on a device used before).
        self.handle_guesses = Rate(HANDLE_GUESSES_PER_MINUTE, 60.0)
        # A device the account knows is checked whatever others guessed, but
        # its id is no secret from whoever held it: its wrong guesses on the
        # handle have a growing wait of their own, from wherever they come,
        # and so do those from each address. An address it signed in from
        # before (one of its last few) passes the wait of the others: guesses
        # that claim the owner's phone from elsewhere keep it out only where
        # it never signed in.
        self.device_failures = GrowingDelay(free=3, first=5.0, longest=900.0)
        self.device_places = Recent(PLACES_PER_DEVICE)
        # Each new device signed in is one more of the 16 devices its account
        # keeps (account_devices.py): an account takes so many a day, which
        # bounds the rows it turns over and spends nobody else's.
        self.new_devices = Rate(NEW_DEVICES_PER_ACCOUNT, DAY)
        self._password_checks = OneAtATime()
        self.password_changes = Rate(5, 3600.0)
        self.abuse_reports = (Rate(10, 3600.0), Rate(30, 3600.0))
        self.hearts = (Rate(60, 3600.0), Rate(120, 3600.0))
        self.stored_stats = DailyQuota("statistics", STATS_BYTES_PER_DEVICE, STATS_BYTES_PER_ADDRESS,
                                       STATS_RECORDS_PER_ADDRESS)
        self.stored_uploads = DailyQuota("upload", UPLOAD_BYTES_PER_DEVICE, UPLOAD_BYTES_PER_ADDRESS,
                                         UPLOADS_PER_ADDRESS)
        self.device_rows = Rate(NEW_DEVICE_ROWS_PER_ADDRESS, DAY)
        self.store_budget = StoreBudget(server.settings.daily_store_budget)
        self._creations = OneAtATime()

    @staticmethod
    def allowed(rates: Tuple[Rate, Rate], device: str) -> bool:
        """The device's rate and its address's (an IPv6 one: its /64, and its
        /48 as a whole), all counted."""
        device_rate, address_rate = rates
        return device_rate.allow(device) and all(address_rate.allow(key) for key in web.caller_keys())

    async def device_row(self, write: Callable[[bool], Awaitable[Tuple[Optional[bool], T]]]) -> T:
        """Runs `write(may_add)`, a store call that marks a device seen and
        adds its row when the store does not know it and `may_add` (store.py):
        a device new to the store takes one of the new devices its address
        and /48 have a day (counted once added, so that a device the store
        knows costs no count). Past them a device the store does not know is
        refused (429), one it knows goes on."""
        keys = web.caller_keys()
        device_rows = self.device_rows
        added, result = await write(all(device_rows.left(key) >= 1.0 for key in keys))
        if added is None:
            raise web.Refused(429, "too many new devices from this address")
        if added:
            for key in keys:
                device_rows.allow(key)
        return result

    # Daily quotas ----------------------------------------------------------
    async def store(self, quota: DailyQuota, device: str, size: int) -> None:
        """Takes `size` bytes, one record, from the daily quotas of the
        device and its address, and from the overall budget; refused, and
        nothing taken, when one has not that much left (429 for the
        caller's quotas, 503 for the budget). Only once the budget's part for devices new today
        is used up does the store say whether the device stored on an
        earlier day (and may take the rest, its address's and prefix's
        share of it: store_budget.py)."""
        known = not self.store_budget.fits_for_anyone(size) and await self.server.call(
            self.server.store.stored_before, device, time.time() - DAY)
        keys = web.caller_keys()
        if quota.devices.left(device) < size or any(
                quota.addresses.left(key) < size or quota.records.left(key) < 1.0 for key in keys):
            raise web.Refused(429, "daily %s quota used" % quota.what)
        spread = web.caller_spread()
        self.store_budget.room_for(size, known, spread)
        quota.devices.allow(device, size)
        for key in keys:
            quota.addresses.allow(key, size)
            quota.records.allow(key)
        self.store_budget.take(size, spread)

    def may_begin_storing(self, quota: DailyQuota) -> None:
        """Refuses before a body is read when the caller's address has none
        of its daily quota left (429), or the overall budget none for
        anyone (503)."""
        if any(quota.addresses.left(key) < 1.0 or quota.records.left(key) < 1.0 for key in web.caller_keys()):
            raise web.Refused(429, "daily %s quota used" % quota.what)
        self.store_budget.room_for(1, True, web.caller_spread())

    # Passwords -------------------------------------------------------------
    def hashing_shares(self, device: str) -> Tuple[Hashable, ...]:
        """The shares of the password hashing queue (hashing.py) the caller
        counts in: its IPv6 /48 and its address, or, from this machine, its
        device."""
        keys = web.caller_keys()
        if not keys:
            return (("device", device),)
        return tuple(("address", key) for key in reversed(keys))

    async def check_password(self, handle: str, account_id: int, device: str, known: bool,
                             check: Callable[[Sequence[Hashable], bool], Awaitable[bool]]) -> bool:
        """Runs `check(shares, kept)` (the costly comparison of a password
        with the handle's, in those shares of the hashing queue, in its
        places kept for the account's own devices or not) unless the caller
        must wait: then it is refused unchecked (429, "try again later"),
        never told that its password is wrong. A device that has been
        signed in to the account before (`known`, as the store says with
        the account) is checked whatever others guessed, within its own
        budget of wrong guesses (_check_known). Any other caller is checked
        only while the handle has wrong guesses of the minute left, however
        many addresses guess: past them it is refused at once (no lock, no
        hashing turn, no store call). It also waits when its address, its
        /48, or the handle from either has failed too often, or when the
        account has had its new devices of the day signed in. Checks from
        one address, and of one handle from one address or /48, run one
        after another, so that guesses sent at once gain nothing."""
        name = handle.lower()
        if known:
            return await self._check_known(name, device, check)
        address = web.caller_address()
        local = web.is_local(address)
        if self.new_devices.left(account_id) < 1.0:
            raise _try_later(new_devices=True)
        if not local and self.handle_guesses.left(name) < 1.0:
            raise _try_later()
        site = web.caller_site()
        handle_key = (name, address)
        site_key = (name, site) if site else None
        locks = [("handle", handle_key)] + ([("site", site_key)] if site_key else []) \
            + ([] if local else [("address", address)])
        async with self._password_checks.held(locks):
            if self.handle_failures.waiting(handle_key) or (site_key and self.handle_failures.waiting(site_key)):
                raise _try_later()
            if not local and (self.address_failures.waiting(address)
                              or (site and self.site_failures.waiting(site))):
                raise _try_later()
            # The account's new device is counted before its check (and given
            # back unless it signs in), so that a burst cannot pass the count.
            if not self.new_devices.allow(account_id):
                raise _try_later(new_devices=True)
            matched = False
            try:
                if not local and not (self.password_attempts.allow(address) and self.handle_guesses.allow(name)):
                    raise _try_later()
                matched = await check(self.hashing_shares(device) + (("handle", name),), False)
            finally:
                if not matched:
                    self.new_devices.give_back(account_id)
            if matched:
                # The owner is back; the address's failures stay counted (a
                # right password of one's own does not buy more guesses).
                self.handle_failures.succeeded(handle_key)
                if site_key:
                    self.handle_failures.succeeded(site_key)
                if not local:
                    self.handle_guesses.give_back(name)
                self.signed_in(name, device)
            else:
                self.handle_failures.failed(handle_key)
                if site_key:
                    self.handle_failures.failed(site_key)
                if not local:
                    self.address_failures.failed(address)
                if site:
                    self.site_failures.failed(site)
            return matched

    async def _check_known(self, name: str, device: str,
                           check: Callable[[Sequence[Hashable], bool], Awaitable[bool]]) -> bool:
        """A device the account knows: checked in the hashing places kept
        for such sign-ins unless its wrong guesses on the handle wait, those
        from the caller's address or, unless the device signed in from that
        address before, those from anywhere. Its checks run one after
        another."""
        address = web.caller_address()
        claim = (name, device)
        here = (name, device, address)
        anywhere = not self.device_places.has(claim, address)

        def waiting() -> bool:
            return self.device_failures.waiting(here) or (anywhere and self.device_failures.waiting(claim))

        if waiting():
            raise _try_later()
        async with self._password_checks.held([("device", claim)]):
            if waiting():
                raise _try_later()
            shares = (("device", device),) + tuple(("kept", key) for key in reversed(web.caller_keys()))
            matched = await check(shares, True)
            if matched:
                # Only this address starts again: the owner signing in at home
                # gives guesses elsewhere no more.
                self.device_failures.succeeded(here)
                self.signed_in(name, device)
            else:
                self.device_failures.failed(here)
                self.device_failures.failed(claim)
            return matched

    def signed_in(self, handle: str, device: str) -> None:
        """Notes that the device signed in to the handle's account (with its
        password, or making it) from the caller's address."""
        self.device_places.note((handle.lower(), device), web.caller_address())

    # Accounts --------------------------------------------------------------
    async def create_account(self, handle: str, device: str,
                             create: Callable[[], Awaitable[Optional[int]]]) -> Optional[int]:
        """Runs `create()` (a coroutine giving the new account's id, or None
        when the handle was taken meanwhile) unless the device or its address
        (an IPv6 caller's /48 as a whole) has made its share of accounts
        (refused: 429), counted before `create()` starts its costly work."""
        keys = web.caller_keys()
        store = self.server.store
        # One creation at a time per device and per address (its widest
        # count: an IPv6 caller's /48), taken in that order by everyone, so
        # that a burst cannot slip past the count.
        locks = [("device", device)] + [("address", key) for key in keys[-1:]]
        async with self._creations.held(locks):
            now = time.time()
            by_device, by_address = await self.server.call(
                store.accounts_made, device, keys, now - DEVICE_ACCOUNT_SECONDS, now - DAY)
            if by_device >= ACCOUNTS_PER_DEVICE or (keys and by_address >= ACCOUNTS_PER_ADDRESS):
                raise web.Refused(429, "too many new accounts")
            user_id = await create()
            if user_id is not None:
                await self.server.call(store.record_account_origin, user_id, device,
                                       keys[-1] if keys else web.caller_address())
                self.signed_in(handle, device)
        return user_id

