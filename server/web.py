"""What every handler shares: bodies read within a limit, the replies the
client reads, and the refusals it takes as failures (any status but 200)."""
import contextvars
import plistlib

from aiohttp import web

from .forms import BadRequest, BadSignature

# Requests other than the snippet upload are small forms.
SMALL_BODY = 64 * 1024


class Refused(Exception):
    """A request refused with a status and a short reason."""

    def __init__(self, status, reason):
        super().__init__(reason)
        self.status = status
        self.reason = reason


def text(body, status=200):
    return web.Response(body=body.encode("utf-8"), status=status, content_type="text/plain", charset="utf-8")


def data(body, content_type="application/octet-stream", charset=None):
    return web.Response(body=body, content_type=content_type, charset=charset)


def plist(value):
    """A property list in XML, as the client's list and settings readers take."""
    return web.Response(body=plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=False),
                        content_type="application/xml", charset="utf-8")


def object_list(records):
    """The list layout: a dictionary whose "objects" holds the records."""
    return plist({"objects": records})


async def read_body(request, limit):
    """The whole body, refused with 413 when longer than `limit`."""
    if request.content_length is not None and request.content_length > limit:
        raise Refused(413, "body too large")
    body = bytearray()
    async for piece in request.content.iter_chunked(65536):
        body += piece
        if len(body) > limit:
            raise Refused(413, "body too large")
    return bytes(body)


# The request being answered, for the replies that depend on where it came in.
current_request = contextvars.ContextVar("current_request", default=None)


def reached_address() -> "str | None":
    """The local address the request being answered came to, as a URL's
    host (an IPv6 one in brackets); None outside a request."""
    request = current_request.get()
    sockname = request.transport.get_extra_info("sockname") if request and request.transport else None
    if not sockname:
        return None
    host = sockname[0]
    if host.startswith("::ffff:") and "." in host:
        host = host[len("::ffff:"):]  # an IPv4 client on a dual-stack socket
    return "[%s]" % host if ":" in host else host


def dispatch(verbs, limits, verbose):
    """A handler for "/<segment>/{verb}/" that reads the body and calls the
    verb's coroutine; unknown verbs are 404, malformed bodies 400."""

    async def handle(request):
        current_request.set(request)
        verb = request.match_info["verb"]
        handler = verbs.get(verb)
        if handler is None:
            return text("unknown request", 404)
        try:
            body = await read_body(request, limits.get(verb, SMALL_BODY))
            reply = await handler(body)
        except Refused as refused:
            reply = text(refused.reason, refused.status)
        except BadSignature as bad:
            reply = text(str(bad), 403)
        except BadRequest as bad:
            reply = text(str(bad), 400)
        if verbose:
            print("%s %s %d" % (request.method, request.path, reply.status), flush=True)
        return reply

    return handle
