"""What all players together may store over any 24 hours. A share of it is
kept for devices that stored on an earlier day: devices new today, from
however many addresses, take only the rest, so that players known before an
attack still store theirs. That kept share is spread by address and by
prefix: once the rest is used, one address (an IPv6 one: its /64) takes at
most KEPT_PER_ADDRESS of it and one prefix (an IPv6 /48, an IPv4 /24) at
most KEPT_PER_PREFIX, so that devices prepared a day earlier at a few
prefixes cannot take it from the players known before."""
import logging
from typing import Sequence

from . import web
from .throttle import Rate

DAY = 24 * 3600.0
# What all players together may store in a day, unless --daily-store-budget
# says otherwise, and the share of it kept for devices that stored on an
# earlier day (those new today take only the rest).
DAILY_STORE_BUDGET = 4 << 30
KNOWN_DEVICES_SHARE = 0.25
# How much of the kept share one address, and one prefix, may take in a day:
# with the default budget 32 MiB, and 64 MiB (what one address may store a
# day), several of a player's performances at the smallest budget.
KEPT_PER_ADDRESS = 1 / 32
KEPT_PER_PREFIX = 1 / 16
LOG = logging.getLogger("server")


class _BudgetPart:
    """Who may take from the day's budget while more than `kept` bytes of
    it are left: once something does not fit, everything of theirs is
    refused until a tenth of their part has come back, and the operator
    hears of it in one line each time."""

    def __init__(self, kept: float, part: float, warning: str):
        self.kept = kept
        self.part = part
        self.warning = warning
        self.used_up = False

    def fits(self, left: float, size: int) -> bool:
        room = left - self.kept
        if self.used_up and room >= self.part / 10:
            self.used_up = False
        return room >= size and not self.used_up

    def refuse(self) -> None:
        if not self.used_up:
            self.used_up = True
            LOG.warning(self.warning)
        raise web.Refused(503, "the server stores no more today")


class StoreBudget:
    def __init__(self, budget: int):
        self.budget = budget
        self._rate = Rate(budget, DAY, keys=1)
        kept = budget * KNOWN_DEVICES_SHARE
        self._parts = {  # by whether the device stored on an earlier day
            False: _BudgetPart(kept, budget - kept, "the daily storage budget's part for devices new today (%g MiB of"
                               " %g) is used up: their uploads are refused until it refills, devices that stored on"
                               " an earlier day take the rest (--daily-store-budget)"
                               % ((budget - kept) / (1 << 20), budget / (1 << 20))),
            True: _BudgetPart(0, budget, "the daily storage budget (%d MiB) is used up: players' uploads are refused"
                              " until it refills (--daily-store-budget)" % (budget >> 20)),
        }
        # What each address, and each prefix, has left of the kept share.
        self._kept_shares = (Rate(int(kept * KEPT_PER_ADDRESS), DAY), Rate(int(kept * KEPT_PER_PREFIX), DAY))

    def _from_kept_share(self, size: int) -> bool:
        """Whether `size` bytes would come out of the kept share: the rest is used."""
        return not self._parts[False].fits(self._rate.left("all"), size)

    def _kept_share_left(self, keys: Sequence[str]) -> float:
        """What the address and prefix `keys` (addresses.spread_as; none for
        this machine's addresses) have left of the kept share."""
        return min((rate.left(key) for rate, key in zip(self._kept_shares, keys)), default=float(self.budget))

    def room_for(self, size: int, known: bool, keys: Sequence[str]) -> None:
        """Refuses with 503 unless `size` bytes fit now what a device may
        take (`known`: one that stored on an earlier day) from the address
        and prefix `keys`; nothing is counted."""
        if not self._from_kept_share(size):
            return
        if not known or not self._parts[True].fits(self._rate.left("all"), size):
            self._parts[known].refuse()
        if self._kept_share_left(keys) < size:
            raise web.Refused(503, "the server stores no more today")

    def take(self, size: int, keys: Sequence[str]) -> None:
        """Counts `size` bytes stored (room_for said they fit) from the address and prefix `keys`."""
        if self._from_kept_share(size):
            for rate, key in zip(self._kept_shares, keys):
                rate.allow(key, size)
        self._rate.allow("all", size)

    def fits_for_anyone(self, size: int) -> bool:
        """Whether `size` bytes fit now what a device new today may take; nothing is counted."""
        return not self._from_kept_share(size)
