"""What every handler shares: bodies read within a size and a time, the
caller's address, the replies the client reads, and the refusals it takes
as failures (any status but 200)."""
import asyncio
import contextvars
import ipaddress
import plistlib
from typing import TYPE_CHECKING, Any, AsyncIterator, Awaitable, Callable, Collection, Dict, Optional, Tuple

from aiohttp import web

from . import addresses, arrivals
from .connections import ConnectionGuard
from .forms import BadRequest, BadSignature

if TYPE_CHECKING:
    from .main import Settings

# Requests other than the snippet upload are small forms.
SMALL_BODY = 64 * 1024

# The request being handled and its caller's address (client_address), None
# outside one: what a few verbs and the request's log line ask of it.
_CALLER: contextvars.ContextVar[Optional[Tuple[web.BaseRequest, str]]] = contextvars.ContextVar(
    "caller", default=None)


class Refused(Exception):
    """A request refused with a status and a short reason."""

    def __init__(self, status: int, reason: str):
        super().__init__(reason)
        self.status = status
        self.reason = reason


class Unavailable(Refused):
    """The store cannot be reached or does not answer in time."""

    def __init__(self) -> None:
        super().__init__(503, "the store is unavailable")


def text(body: str, status: int = 200) -> web.Response:
    return web.Response(body=body.encode("utf-8"), status=status, content_type="text/plain", charset="utf-8")


def data(body: bytes, content_type: str = "application/octet-stream", charset: Optional[str] = None) -> web.Response:
    return web.Response(body=body, content_type=content_type, charset=charset)


def plist(value: Any) -> web.Response:
    """A property list in XML, as the client's list and settings readers take."""
    return web.Response(body=plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=False),
                        content_type="application/xml", charset="utf-8")


def object_list(records: list) -> web.Response:
    """The list layout: a dictionary whose "objects" holds the records."""
    return plist({"objects": records})


# The caller ---------------------------------------------------------------
def client_address(request: web.BaseRequest, trusted_proxies: Collection[str]) -> str:
    """The address of the player: the connection's, or, when that is a proxy
    the operator trusts, the last address that proxy put in X-Forwarded-For
    (both unmapped: an IPv4 caller of an IPv6 socket is its IPv4 address)."""
    peer = addresses.unmapped(request.remote or "")
    if peer in trusted_proxies:
        forwarded = request.headers.get("X-Forwarded-For", "").split(",")[-1].strip()
        try:
            return addresses.unmapped(str(ipaddress.ip_address(forwarded)))
        except ValueError:
            pass
    return peer


def caller_address() -> str:
    """The player whose request is being handled, as the per-address limits
    count them (addresses.limited_as: an IPv6 caller by its /64)."""
    caller = _CALLER.get()
    return addresses.limited_as(caller[1]) if caller is not None else ""


def caller_site() -> Optional[str]:
    """The IPv6 /48 of the player whose request is being handled; None for
    an IPv4 caller (addresses.site_of)."""
    caller = _CALLER.get()
    return addresses.site_of(caller[1]) if caller is not None else None


def caller_keys() -> Tuple[str, ...]:
    """Every key the per-address bounds count the player whose request is
    being handled in (addresses.counted_as: an IPv6 caller by its /64 and
    its /48); none for an address of this machine, which has no bound."""
    caller = _CALLER.get()
    if caller is None or addresses.is_local(caller[1]):
        return ()
    return addresses.counted_as(caller[1])


def caller_spread() -> Tuple[str, ...]:
    """What a share spread by address and prefix counts the player whose
    request is being handled as (addresses.spread_as: an address or /64,
    then its /24 or /48); none for an address of this machine."""
    caller = _CALLER.get()
    return addresses.spread_as(caller[1]) if caller is not None else ()


def logged_address(request: web.BaseRequest, trusted_proxies: Collection[str]) -> str:
    """client_address for the request's log line: the one its verb's handler
    worked out already (the line is written in the request's own context),
    else worked out now (an unknown verb, a request the parser refused)."""
    caller = _CALLER.get()
    if caller is not None and caller[0] is request:
        return caller[1]
    return client_address(request, trusted_proxies)


def local_address(request: web.BaseRequest) -> Optional[str]:
    """The local address a request came to, as a URL's host (an IPv6 one in
    brackets); None when the connection is gone."""
    sockname = request.transport.get_extra_info("sockname") if request.transport else None
    if not sockname:
        return None
    host = addresses.unmapped(sockname[0])  # an IPv4 client on a dual-stack socket
    return "[%s]" % host if ":" in host else host


def reached_address() -> Optional[str]:
    """The local address the request being handled came to: one that
    client can reach."""
    caller = _CALLER.get()
    return local_address(caller[0]) if caller is not None else None


def is_local(address: str) -> bool:
    """An address of this machine: the operator's own tools and tests."""
    return addresses.is_local(address)


# Bodies -------------------------------------------------------------------
class IncomingBody:
    """A request's body as it arrives: refused with 413 past `limit` bytes,
    and with 408 (and the connection closed) when it has not all come within
    `seconds` plus one second for every arrivals.SLOW_LINK_RATE bytes announced,
    or when, after the grace its start gets, it falls behind the least rate
    any client keeps (arrivals.MIN_BODY_RATE): a body trickled to hold its
    place loses it within seconds. Only the time spent waiting for the
    client counts against that rate, not the server's own pauses between
    pieces. `arrival` is the body as the connection's guard follows it."""

    def __init__(self, request: web.BaseRequest, limit: int, seconds: float,
                 arrival: Optional[arrivals.Arrival] = None):
        self.request = request
        self.limit = limit
        self.seconds = seconds
        self.arrival = arrival

    def announced(self) -> int:
        length = self.request.content_length
        if length is not None:
            within_limit(length, self.limit)
        return length if length is not None else self.limit

    def cut_off(self) -> None:
        """Closes the request's connection: the body's reading fails (400)."""
        if self.request.transport is not None:
            self.request.transport.abort()

    async def chunks(self) -> AsyncIterator[bytes]:
        """The body in pieces: what has come already at once (a small form
        comes whole with its head), then each piece as it arrives."""
        expected = self.announced()
        content = self.request.content
        deadline = None
        received = 0
        # Seconds the body may yet fall behind the least rate: each piece
        # earns its bytes' worth back, up to the grace.
        slack = arrivals.BODY_GRACE_SECONDS
        loop = asyncio.get_running_loop()
        while True:
            try:
                piece = content.read_nowait()
            except ConnectionResetError:  # the client went, or its place was given to another
                raise Refused(400, "body cut short") from None
            if not piece:
                if content.is_eof():
                    return
                now = loop.time()
                if deadline is None:
                    deadline = now + self.seconds + expected / arrivals.SLOW_LINK_RATE
                try:
                    async with asyncio.timeout_at(min(deadline, now + slack)):
                        piece = await content.readany()
                except TimeoutError:
                    raise Refused(408, "body too slow") from None
                except ConnectionResetError:  # the client went, or its place was given to another
                    raise Refused(400, "body cut short") from None
                slack -= loop.time() - now
                if not piece:
                    return
            received += len(piece)
            slack = min(arrivals.BODY_GRACE_SECONDS, slack + len(piece) / arrivals.MIN_BODY_RATE)
            within_limit(received, self.limit)
            yield piece

    async def read(self) -> bytes:
        whole = arrived_whole(self.request, self.limit)
        return whole if whole is not None else b"".join([piece async for piece in self.chunks()])


def within_limit(received: int, limit: int) -> None:
    """Refuses a body of `received` bytes past `limit` with 413."""
    if received > limit:
        raise Refused(413, "body too large")


def arrived_whole(request: web.BaseRequest, limit: int) -> Optional[bytes]:
    """The body when it all came with its head, as a small form does (413
    past `limit` bytes); None while more is to come."""
    content = request.content
    if not content.is_eof():
        return None
    whole = content.read_nowait()
    within_limit(len(whole), limit)
    return whole


# A route's handler as aiohttp calls it.
Handler = Callable[[web.Request], Awaitable[web.StreamResponse]]
# A verb's coroutine: the request's body to the reply; a streaming verb reads
# the body as it arrives.
Verb = Callable[[bytes], Awaitable[web.StreamResponse]]
StreamVerb = Callable[[IncomingBody], Awaitable[web.StreamResponse]]


def dispatch(verbs: Dict[str, Verb], limits: Dict[str, int], streams: Dict[str, StreamVerb],
             settings: "Settings", guard: ConnectionGuard) -> Handler:
    """A handler for "/<segment>/{verb}/" that reads the body and calls the
    verb's coroutine (a verb of `streams` reads the IncomingBody itself);
    unknown verbs are 404, malformed bodies 400. The connection's time for a
    request head (`guard`) stops while it runs."""

    async def handle(request: web.Request) -> web.StreamResponse:
        protocol = request.protocol
        arrival = arrivals.arrival_of(request)
        guard.request_started(protocol, arrival)
        reply: Optional[web.StreamResponse] = None
        try:
            verb = request.match_info["verb"]
            stream = streams.get(verb)
            if stream is None and verb not in verbs:
                reply = text("unknown request", 404)
                return reply
            _CALLER.set((request, client_address(request, settings.trusted_proxies)))
            limit = limits.get(verb, SMALL_BODY)
            try:
                if stream is not None:
                    reply = await stream(IncomingBody(request, limit, settings.request_seconds, arrival))
                else:
                    whole = arrived_whole(request, limit)
                    if whole is None:
                        whole = await IncomingBody(request, limit, settings.request_seconds, arrival).read()
                    reply = await verbs[verb](whole)
            except Refused as refused:
                reply = text(refused.reason, refused.status)
                if refused.status == 408:
                    reply.force_close()
            except BadSignature as bad:
                reply = text(str(bad), 403)
            except BadRequest as bad:
                reply = text(str(bad), 400)
            return reply
        finally:
            guard.request_finished(protocol, reply)

    return handle
