"""Song downloads counted without making a download wait or fail: counts
gather in memory (one number per song of the catalogue) for a second and go
to the store in the background, one write at a time for everything counted
since the last one, so that a busy server writes them once a second rather
than once a download. A write that fails (a full disk, say) keeps its counts
for the next try; a clean stop writes what is left at once."""
import asyncio
import collections
import contextlib
import logging
from typing import TYPE_CHECKING, Optional

from . import web

if TYPE_CHECKING:
    from .game import GameServer

GATHER_SECONDS = 1.0
RETRY_SECONDS = 2.0


class DownloadCounter:
    def __init__(self, server: "GameServer"):
        self.server = server
        self.pending: collections.Counter[int] = collections.Counter()
        self._writing: Optional[asyncio.Future[None]] = None
        self._failing = False
        self._stopping = asyncio.Event()

    def add(self, song_id: int) -> None:
        self.pending[song_id] += 1
        if self._writing is None:
            self._writing = asyncio.ensure_future(self._write_all())

    async def _write_all(self) -> None:
        try:
            while self.pending:
                await self._pause(GATHER_SECONDS)
                counts, self.pending = self.pending, collections.Counter()
                try:
                    await self.server.call(self.server.store.count_downloads, dict(counts))
                    self._failing = False
                except Exception as error:  # kept for the next try
                    self.pending.update(counts)
                    if not self._failing and not isinstance(error, web.Unavailable):  # an outage is said once
                        logging.getLogger("server").warning("counting song downloads failed (kept for later): %s",
                                                            error)
                    self._failing = True
                    if self._stopping.is_set():
                        return
                    await self._pause(RETRY_SECONDS)
        finally:
            self._writing = None

    async def _pause(self, seconds: float) -> None:
        """`seconds` long, or until a clean stop begins."""
        with contextlib.suppress(TimeoutError):
            async with asyncio.timeout(seconds):
                await self._stopping.wait()

    async def flush(self) -> None:
        """At a clean stop: what was counted goes to the store (one more
        try when writing failed)."""
        self._stopping.set()
        if self._writing is None and self.pending:
            self._writing = asyncio.ensure_future(self._write_all())
        if self._writing is not None:
            await self._writing
