"""The snippet upload read as it arrives. Its body is a hash form (forms.py)
in the order the client writes it: fields sorted by key, the signature "d"
last. The one large field, the Base64 snippet escaped with "=+/", is
unescaped, hashed and decoded piece by piece, so that an upload holds about
its snippet's bytes however large its escaped body, and never a copy of it
per step of parsing."""
import binascii
import hashlib
import hmac
from typing import Dict, Optional, Tuple

from .forms import BadRequest, BadSignature, _HASH
from .web import Refused

SMALL_FIELD = 256
_BASE64_ESCAPES = tuple((b"%%%02X" % ord(c), c.encode()) for c in "=+/") \
    + tuple((b"%%%02x" % ord(c), c.encode()) for c in "=+/")


class _Base64Pieces:
    """Base64 text given in pieces of any length, decoded four characters at
    a time; padding may only end it. Past `limit` decoded bytes: 413."""

    def __init__(self, limit: int):
        self.limit = limit
        self.decoded = bytearray()
        self.pending = b""
        self.ended = False
        self.error: Optional[str] = None

    def feed(self, text: bytes) -> None:
        if self.error is not None or not text:
            return
        if self.ended:
            self.error = "snippet is not Base64"
            return
        text = self.pending + text
        whole = len(text) // 4 * 4
        quads, self.pending = text[:whole], text[whole:]
        if len(self.decoded) + len(quads) // 4 * 3 > self.limit + 2:
            raise Refused(413, "snippet too large")
        try:
            self.decoded += binascii.a2b_base64(quads, strict_mode=True)
        except binascii.Error:
            self.error = "snippet is not Base64"
            return
        self.ended = quads.endswith(b"=")
        if len(self.decoded) > self.limit:
            raise Refused(413, "snippet too large")

    def finish(self) -> bytes:
        if self.error is None and self.pending:
            self.error = "snippet is not Base64"
        if self.error is not None:
            raise BadRequest(self.error)
        return bytes(self.decoded)


def _unescape(text: bytes) -> bytes:
    """Base64 with its "=+/" escaped, unescaped at the speed of a copy. No
    other character of Base64 is ever escaped: any other escape is refused."""
    for escape, character in _BASE64_ESCAPES:
        if b"%" not in text:
            return text
        text = text.replace(escape, character)
    if b"%" in text:
        raise BadRequest("snippet is not Base64")
    return text


class SignedUpload:
    """Reads a hash-form body fed in pieces; `large` names the escaped field
    decoded from Base64 on the way, every other field is short text."""

    def __init__(self, secret: str, large: str, large_limit: int):
        if not secret:
            raise BadSignature("no secret configured")
        self.large = large.encode("ascii")
        self.hash = hashlib.sha1(secret.encode("utf-8"))
        self.fields: Dict[str, str] = {}
        self.snippet = _Base64Pieces(large_limit)
        self.key = bytearray()
        self.value = bytearray()
        self.in_value = False
        self.last_key = b""
        self.escape_tail = b""  # an escape the last piece cut short ("%" or "%2")

    def feed(self, data: bytes) -> None:
        while data:
            if not self.in_value:
                equals = data.find(b"=")
                self.key += data if equals < 0 else data[:equals]
                if len(self.key) > SMALL_FIELD:
                    raise BadRequest("malformed field")
                if equals < 0:
                    return
                self._begin_value()
                data = data[equals + 1:]
                continue
            ampersand = data.find(b"&")
            self._value_piece(data if ampersand < 0 else data[:ampersand])
            if ampersand < 0:
                return
            self._end_value()
            data = data[ampersand + 1:]

    def _begin_value(self) -> None:
        key = bytes(self.key)
        if self.last_key == b"d":
            raise BadRequest("the signature must come last")
        # The client sorts its fields by key (byte order), one of each; "d" ends the form.
        if not key or (key != b"d" and key <= self.last_key):
            raise BadRequest("malformed field")
        self.last_key = key
        self.in_value = True

    def _value_piece(self, piece: bytes) -> None:
        if self.last_key != self.large:
            self.value += piece
            if len(self.value) > SMALL_FIELD:
                raise BadRequest("field too long")
            return
        text = self.escape_tail + piece
        cut = len(text)
        for back in (1, 2):  # keep an escape that runs past this piece
            if len(text) >= back and text[-back:-back + 1 or None] == b"%":
                cut = len(text) - back
                break
        self.escape_tail = text[cut:]
        self._large_piece(_unescape(text[:cut]))

    def _large_piece(self, unescaped: bytes) -> None:
        self.hash.update(unescaped)
        self.snippet.feed(unescaped)

    def _end_value(self) -> None:
        key = self.last_key.decode("ascii", "replace")
        if self.last_key == self.large:
            self._large_piece(self.escape_tail)
            self.escape_tail = b""
            self.fields[key] = ""
        else:
            try:
                value = bytes(self.value).decode("utf-8")
            except UnicodeDecodeError as error:
                raise BadRequest("body is not UTF-8") from error
            self.fields[key] = value
            if self.last_key != b"d":
                self.hash.update(self.value)
            self.value = bytearray()
        self.key = bytearray()
        self.in_value = False

    def finish(self, last: bytes = b"") -> Tuple[Dict[str, str], bytes, str]:
        """After the `last` piece: the short fields (the large one as ""),
        the decoded large field and the signature, once the signature
        matches."""
        self.feed(last)
        if not self.in_value:
            raise BadRequest("malformed field")
        self._end_value()
        signature = self.fields.pop("d", None)
        if self.last_key != b"d" or signature is None or not _HASH.match(signature):
            raise BadSignature("no signature")
        if not hmac.compare_digest(self.hash.hexdigest(), signature):
            raise BadSignature("bad signature")
        if self.large.decode("ascii") not in self.fields:
            raise BadRequest("unexpected fields")
        return self.fields, self.snippet.finish(), signature
