"""How a request's body is arriving, measured from its head: a player's
client sends its body right after the head, at the network's pace, while a
body trickled to hold a place (a connection's, an upload's) falls behind
any pace a client keeps. What is bounded by places lets such bodies give
way first: a full server closes the slowest body to make room for a
newcomer (connections.py, upload_places.py), and a free upload place goes
to the body that comes fastest."""
import time
from typing import Optional

from aiohttp import web

# The least a body must average from its head on (bytes a second): far
# below any network a player uses, far above a body trickled to hold a place.
MIN_BODY_RATE = 2048
# A body whose reading falls this many seconds behind MIN_BODY_RATE is cut
# off (web.IncomingBody): the grace a slow start gets.
BODY_GRACE_SECONDS = 5.0
# A body has its request's time plus a second for every this many bytes
# announced to come whole (web.IncomingBody): a player's slowest link, a
# weak mobile signal, sends its upload in that time.
SLOW_LINK_RATE = 8 * 1024


class Arrival:
    """A request body on its way: `announced` bytes, of which the request's
    stream has had `arrived()` (read or not) since `started`."""

    __slots__ = ("content", "announced", "started")

    def __init__(self, request: web.BaseRequest, announced: int, started: Optional[float] = None):
        self.content = request.content
        self.announced = announced
        self.started = time.monotonic() if started is None else started

    def arrived(self) -> int:
        return self.content.total_bytes

    def whole(self) -> bool:
        """Whether all of the body has come."""
        return self.arrived() >= self.announced

    def pace(self, now: float) -> float:
        """Bytes a second since the head (the first second counted whole)."""
        return self.arrived() / max(now - self.started, 1.0)


def arrival_of(request: web.BaseRequest) -> Optional[Arrival]:
    """The request's body on its way; None when it has none or it came whole with the head."""
    if request.content.is_eof():  # a small form comes whole with its head
        return None
    length = request.content_length
    return Arrival(request, length) if length else None
