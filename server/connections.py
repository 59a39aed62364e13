"""The connections of the server's ports. At most `max_connections` are
open at once (both ports together); each must deliver its request's head
within `request_seconds` of connecting or of its last reply, whether it
trickles bytes or sends nothing, or it is closed. When every place is taken,
the connection that has waited longest for its head (past a second: a newer
one is sending its request) gives its place to the newcomer, so that slow or
silent connections cannot keep players out; else the connection whose body
arrives slowest (arrivals.py), so that a few dozen addresses trickling
bodies cannot keep out requests that finish quickly; else one waiting for a
head from the address that holds the most places, or one that has sent
nothing yet. One address (an IPv6 one: its /64) holds at most
`per_address` of the places and one IPv6 /48 at most `per_site`: its
newcomer takes the place of its own longest-waiting idle connection, or is
closed. The server's own machine and the trusted proxies, behind which
every player comes, have no such bound. TLS, when configured, is started
here, so that the handshake is part of the head's time. (Bodies have their
own time: web.IncomingBody.)

The heads' times are kept as deadlines that one sweep looks over a few
times a second (a connection is closed up to a quarter of its time late),
rather than as a timer per connection set and cancelled around every
request."""
import asyncio
import collections
import functools
import logging
import socket
import ssl
import time
from typing import Any, Callable, Collection, Dict, List, Optional, Tuple, cast

from . import addresses, server_log
from .arrivals import Arrival
from .throttle import Tally

# A reply of n bytes gives a slow reader n / this many seconds more before
# the next request's head is due.
MIN_TRANSFER_RATE = 32 * 1024
# Connections one address may hold at once (a household behind one
# address has several players, each with a few requests under way).
PER_ADDRESS = 32
# And one IPv6 /48 (a site, or a tunnel broker's free allotment of 65,536 /64s).
PER_SITE = 2 * PER_ADDRESS
# When every place is taken, a newcomer takes the place of a connection
# waiting past FRESH_SECONDS for a head, else of a body arriving slower than
# this (bytes a second since its head), else of one waiting for a head from
# the address holding the most places, else of one waiting for a head that
# has sent nothing yet; else it is closed.
SLOW_BODY_RATE = MIN_TRANSFER_RATE
# A connection waiting this long for a head is no longer new: it gives way
# before a slow body does. One newer is sending its request (the places a
# player's quick request needs for a few milliseconds).
FRESH_SECONDS = 1.0
# Connections that fail before a request (server_log keeps their lines to
# one now and then).
NETWORK_LOG = logging.getLogger(server_log.NETWORK)
# The sweep for heads overdue: at most this long apart.
SWEEP_SECONDS = 0.5


class ConnectionGuard:
    def __init__(self, max_connections: int, request_seconds: float, unbounded: Collection[str] = (),
                 per_address: int = PER_ADDRESS, per_site: int = PER_SITE):
        self.max_connections = max_connections
        self.request_seconds = request_seconds
        self.unbounded = frozenset(unbounded)  # addresses without a bound of their own (trusted proxies)
        self.bounds = (per_address, per_site)  # for the keys of addresses.counted_as, in order
        self.by_address = Tally()  # the bounded addresses' and sites' open connections
        self.open = 0
        self.refused = 0
        self.evicted = 0
        self.expired = 0
        # Connections waiting for a request head, oldest first.
        self._waiting: collections.OrderedDict[_Connection, None] = collections.OrderedDict()
        self._by_handler: Dict[asyncio.BaseProtocol, _Connection] = {}  # the aiohttp protocol a connection carries
        # Connections inside a request whose body is on its way.
        self._in_body: Dict[_Connection, Arrival] = {}
        self._sweep_every = min(SWEEP_SECONDS, request_seconds / 4)
        self._sweep: Optional[asyncio.TimerHandle] = None
        self._loop: Optional[asyncio.AbstractEventLoop] = None  # the one serving, kept (asking for it costs a system call)

    def protocol_factory(self, handler_factory: Callable[[], asyncio.Protocol],
                         ssl_context: Optional[ssl.SSLContext]) -> Callable[[], asyncio.Protocol]:
        """What loop.create_server takes: each connection's aiohttp protocol
        (from `handler_factory`) behind this guard."""
        return functools.partial(_Connection, self, handler_factory, ssl_context)

    async def serve(self, sock: socket.socket, handler_factory: Callable[[], asyncio.Protocol],
                    ssl_context: Optional[ssl.SSLContext]) -> asyncio.AbstractServer:
        self._loop = loop = asyncio.get_running_loop()
        return await loop.create_server(self.protocol_factory(handler_factory, ssl_context), sock=sock)

    # The requests of a connection (from the handlers of its routes) ---------
    def request_started(self, handler: asyncio.BaseProtocol, arrival: Optional[Arrival] = None) -> None:
        """A request's head has come on the connection carrying `handler`
        (aiohttp's protocol): its body (`arrival`, when one is on its way)
        has its own time now."""
        connection = self._by_handler.get(handler)
        if connection is not None:
            self._waiting.pop(connection, None)
            if arrival is not None and connection.counted:
                self._in_body[connection] = arrival

    def request_finished(self, handler: asyncio.BaseProtocol, reply: Any) -> None:
        """The reply (None when there is none) is out: the next head is due."""
        connection = self._by_handler.get(handler)
        if connection is not None:
            self._in_body.pop(connection, None)
        if connection is not None and connection.counted:
            body = getattr(reply, "body", None) or b""
            self._waits(connection, self.request_seconds + len(body) / MIN_TRANSFER_RATE)

    # Heads' times ------------------------------------------------------------
    def _waits(self, connection: "_Connection", seconds: float) -> None:
        """The connection waits for a head, due in `seconds` (the event
        loop's clock, which is time.monotonic, read without the call
        through the loop)."""
        now = time.monotonic()
        connection.since = now
        connection.deadline = now + seconds
        connection.heard = False
        waiting = self._waiting
        waiting[connection] = None
        waiting.move_to_end(connection)
        if self._sweep is None:
            self._sweep = (self._loop or asyncio.get_running_loop()).call_later(self._sweep_every,
                                                                                self._close_overdue)

    def _close_overdue(self) -> None:
        loop = self._loop or asyncio.get_running_loop()
        now = time.monotonic()
        for connection in [connection for connection in self._waiting if connection.deadline <= now]:
            self.expired += 1
            connection.close()
        self._sweep = loop.call_later(self._sweep_every, self._close_overdue) if self._waiting else None

    # Places --------------------------------------------------------------
    def bounded_as(self, peer: str) -> Tuple[str, ...]:
        """What the connection from `peer` is counted as (its address or
        /64, and its /48); nothing when that address has no bound of its own."""
        if addresses.is_local(peer) or addresses.unmapped(peer) in self.unbounded:
            return ()
        return addresses.counted_as(peer)

    def _admit(self, connection: "_Connection") -> bool:
        for key, bound in zip(connection.keys, self.bounds):
            if self.by_address.get(key, 0) >= bound:
                own_idle = next((waiting for waiting in self._waiting if key in waiting.keys), None)
                if own_idle is None:
                    self.refused += 1
                    return False
                self.evicted += 1
                own_idle.close()
        if self.open >= self.max_connections:
            giving_way = self._long_idle() or self._slowest_body() or self._crowded() or self._silent()
            if giving_way is None:
                self.refused += 1
                return False
            self.evicted += 1
            giving_way.close()
        self.open += 1
        self.by_address.add(connection.keys)
        return True

    def _long_idle(self) -> Optional["_Connection"]:
        """The connection waiting longest for a head, when it has waited
        past FRESH_SECONDS: one just opened is about to send its request."""
        oldest = next(iter(self._waiting), None)
        if oldest is None or oldest.since > time.monotonic() - FRESH_SECONDS:
            return None
        return oldest

    def _crowded(self) -> Optional["_Connection"]:
        """A connection waiting for a head from the address or site that
        holds the most places, when that is more than one: a burst of new
        connections from a few addresses gives way before a player's one."""
        crowded, most = None, 1
        for waiting in self._waiting:
            held = max((self.by_address[key] for key in waiting.keys), default=0)
            if held > most:
                crowded, most = waiting, held
        return crowded

    def _silent(self) -> Optional["_Connection"]:
        """The connection waiting longest for a head that has sent nothing
        since it began to wait (one that has is sending its request)."""
        return next((waiting for waiting in self._waiting if not waiting.heard), None)

    def _slowest_body(self) -> Optional["_Connection"]:
        """The connection whose body arrives slowest, when one is slow."""
        now = time.monotonic()
        slowest, slowest_pace = None, float(SLOW_BODY_RATE)
        for connection, arrival in self._in_body.items():
            pace = arrival.pace(now)
            if pace < slowest_pace:
                slowest, slowest_pace = connection, pace
        return slowest

    def _release(self, connection: "_Connection") -> None:
        self._waiting.pop(connection, None)
        self._in_body.pop(connection, None)
        self.open -= 1
        self.by_address.remove(connection.keys)


class _Connection(asyncio.Protocol):
    """One connection: its place, its head's deadline and, once TLS is up,
    the aiohttp protocol that reads its requests."""

    __slots__ = ("guard", "handler", "ssl_context", "transport", "attached", "since", "deadline", "counted", "handshake",
                 "early", "keys", "given_way", "heard")

    def __init__(self, guard: ConnectionGuard, handler_factory: Callable[[], asyncio.Protocol],
                 ssl_context: Optional[ssl.SSLContext]):
        self.guard = guard
        self.handler = handler_factory()
        self.ssl_context = ssl_context
        self.transport: Optional[asyncio.Transport] = None
        self.attached: Optional[asyncio.Transport] = None  # the transport the handler reads and writes
        self.since = 0.0  # waiting for a head since (the event loop's time)
        self.deadline = 0.0  # for the next head, while waiting for one
        self.counted = False
        self.handshake: Optional[asyncio.Future[None]] = None
        self.early: List[bytes] = []
        self.keys: Tuple[str, ...] = ()  # what the guard counts it as, when bounded
        self.given_way = False  # closed by the guard
        self.heard = False  # whether anything came since it began waiting for a head

    def connection_made(self, transport: asyncio.BaseTransport) -> None:
        stream = self.transport = cast(asyncio.Transport, transport)  # what a stream server makes
        peer = stream.get_extra_info("peername")
        self.keys = self.guard.bounded_as(peer[0]) if peer else ()
        if not self.guard._admit(self):
            stream.abort()
            return
        self.counted = True
        self.guard._waits(self, self.guard.request_seconds)
        if self.ssl_context is None:
            self._attach(stream)
        else:
            stream.pause_reading()
            self.handshake = asyncio.ensure_future(self._start_tls(stream, self.ssl_context))

    async def _start_tls(self, raw: asyncio.Transport, ssl_context: ssl.SSLContext) -> None:
        loop = asyncio.get_running_loop()
        try:
            secure = await loop.start_tls(raw, self, ssl_context, server_side=True,
                                          ssl_handshake_timeout=self.guard.request_seconds)
        except asyncio.CancelledError:  # the connection is gone
            raw.abort()
            return
        except OSError as error:  # a TLS fault, a reset, the handshake's time up
            peer = raw.get_extra_info("peername")
            NETWORK_LOG.info("a TLS handshake failed (%s): %s", addresses.unmapped(peer[0]) if peer else "?",
                             _handshake_fault(error))
            raw.abort()
            return
        if not self.counted:  # closed meanwhile
            secure.abort()
            return
        self._attach(secure)

    def _attach(self, transport: asyncio.Transport) -> None:
        self.attached = transport
        self.guard._by_handler[self.handler] = self
        self.handler.connection_made(transport)
        # What came with the end of the handshake, before start_tls returned.
        early, self.early = self.early, []
        for data in early:
            self.handler.data_received(data)

    def close(self) -> None:
        """Closes at once, giving the place back now."""
        self.given_way = True
        self._give_back()
        transport = self.attached or self.transport
        if transport is not None:
            transport.abort()

    def _give_back(self) -> None:
        if self.counted:
            self.counted = False
            self.guard._release(self)

    # The transport's calls -------------------------------------------------
    def data_received(self, data: bytes) -> None:
        self.heard = True
        if self.attached is not None:
            self.handler.data_received(data)
        elif self.handshake is not None and self.counted:
            self.early.append(data)

    def eof_received(self) -> Optional[bool]:
        if self.attached is not None:
            return self.handler.eof_received()
        return None

    def pause_writing(self) -> None:
        if self.attached is not None:
            self.handler.pause_writing()

    def resume_writing(self) -> None:
        if self.attached is not None:
            self.handler.resume_writing()

    def connection_lost(self, error: Optional[Exception]) -> None:
        self._give_back()
        if self.handshake is not None and not self.handshake.done():
            self.handshake.cancel()
        if self.attached is not None:
            self.guard._by_handler.pop(self.handler, None)
            self.attached = None
            if self.given_way:
                # A turn of the loop later: a head that came just before the
                # guard closed it has its request's task about to start,
                # which needs aiohttp's handler whole.
                (self.guard._loop or asyncio.get_running_loop()).call_soon(self.handler.connection_lost, error)
            else:
                self.handler.connection_lost(error)


def _handshake_fault(error: OSError) -> str:
    if isinstance(error, ssl.SSLError) and error.reason == "HTTP_REQUEST":
        return "plain HTTP sent to a TLS port"
    if isinstance(error, TimeoutError):
        return "no handshake in time"
    return str(error) or type(error).__name__
