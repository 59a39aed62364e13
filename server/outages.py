"""What the operator hears of a store that stops answering: one line when
the first request fails for it and one when a request sent since then is
answered again, however many fail in between (each of those is only its
access line, 503)."""
import logging
import time
from typing import Callable, Optional

LOG = logging.getLogger("server")


class Outages:
    def __init__(self, clock: Callable[[], float] = time.monotonic):
        self.clock = clock
        self.since: Optional[float] = None  # when the outage under way began
        self.failed_calls = 0

    def failed(self, started: float, error: BaseException) -> None:
        """A call begun at `started` found the store unavailable."""
        self.failed_calls += 1
        if self.since is None:
            self.since = self.clock()
            self.failed_calls = 1
            LOG.warning("the store does not answer (requests needing it fail until it does): %s", _described(error))

    def answered(self, started: float) -> None:
        """A call begun at `started` was answered. One begun before the
        outage was noticed says nothing of the store now."""
        if self.since is not None and started >= self.since:
            LOG.warning("the store answers again after %.0f s (%d calls failed)", self.clock() - self.since,
                        self.failed_calls)
            self.since = None


def _described(error: BaseException) -> str:
    if isinstance(error, TimeoutError):
        return "no answer in time"
    return str(error) or type(error).__name__
