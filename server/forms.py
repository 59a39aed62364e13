"""Request bodies as the client writes them: signed forms ("k=v&...&d=hash")
and newline-separated judging bodies.

The client sends form values unescaped, except for the fields it names as
escaped (free text such as handles, search terms and passwords, and Base64
data), which it percent-escapes after hashing the raw value. A body is
therefore split at "&" and "=" as it is, and only the escaped fields are
percent-decoded before the signature is checked."""
import functools
import hashlib
import hmac
import re
import urllib.parse
from typing import Collection, Dict, List, Optional, Tuple

_HASH = re.compile(r"[0-9a-f]{40}\Z")
_DEVICE = re.compile(r"[A-Za-z0-9._:-]{1,128}\Z")


class BadRequest(Exception):
    """A body that does not have the form its verb needs."""


class BadSignature(BadRequest):
    """A signed form whose signature is missing or does not match."""


def decode_text(body: bytes) -> str:
    try:
        return body.decode("utf-8")
    except UnicodeDecodeError as error:
        raise BadRequest("body is not UTF-8") from error


def parse_fields(body: bytes, escaped: Collection[str] = ()) -> List[Tuple[str, str]]:
    """The fields of a form body, in order, as (key, value) pairs; duplicate
    or empty keys are malformed. `escaped` names the percent-escaped fields."""
    text = decode_text(body)
    if not text:
        raise BadRequest("empty body")
    pairs = []
    seen = set()
    for piece in text.split("&"):
        key, equals, value = piece.partition("=")
        if not equals or not key or key in seen:
            raise BadRequest("malformed field")
        seen.add(key)
        if key in escaped:
            try:
                value = urllib.parse.unquote(value, errors="strict")
            except UnicodeDecodeError as error:
                raise BadRequest("escaped field is not UTF-8") from error
        pairs.append((key, value))
    return pairs


def device_id(value: Optional[str]) -> str:
    if not isinstance(value, str) or not _valid_device(value):
        raise BadRequest("bad device identifier")
    return value


@functools.lru_cache(maxsize=4096)
def _valid_device(value: str) -> bool:
    # Remembered: a player's device comes with every request.
    return _DEVICE.match(value) is not None


def _sha1(text: str) -> str:
    return hashlib.sha1(text.encode("utf-8")).hexdigest()


def _joined_values(fields: Dict[str, str]) -> str:
    # The client sorts keys by plain byte order (upper case first).
    return "".join(value for key, value in sorted(fields.items(), key=lambda kv: kv[0].encode("utf-8")))


def _split_signature(pairs: List[Tuple[str, str]]) -> Tuple[Dict[str, str], str]:
    if len(pairs) < 1 or pairs[-1][0] != "d" or not _HASH.match(pairs[-1][1]):
        raise BadSignature("no signature")
    return dict(pairs[:-1]), pairs[-1][1]


def signed_form(body: bytes, secret: str, escaped: Collection[str] = ()) -> Tuple[Dict[str, str], str]:
    """Fields of a hash-form body: SHA-1(secret + values in key order).
    Returns (fields, signature); raises BadRequest when unsigned or wrong."""
    if not secret:
        raise BadSignature("no secret configured")
    fields, signature = _split_signature(parse_fields(body, escaped))
    expected = _sha1(secret + _joined_values(fields))
    if not hmac.compare_digest(expected, signature):
        raise BadSignature("bad signature")
    return fields, signature


def device_signed_form(body: bytes, secret: str) -> Tuple[Dict[str, str], str]:
    """Fields of a device-form body ("device=X&...&d=hash", hash over
    X + secret + the other values in key order); `device` is among them."""
    if not secret:
        raise BadSignature("no secret configured")
    pairs = parse_fields(body)
    if not pairs or pairs[0][0] != "device":
        raise BadRequest("device form must start with the device")
    device = device_id(pairs[0][1])
    fields, signature = _split_signature(pairs[1:])
    expected = _sha1(device + secret + _joined_values(fields))
    if not hmac.compare_digest(expected, signature):
        raise BadSignature("bad signature")
    fields["device"] = device
    return fields, signature


def plain_form(body: bytes, required: Collection[str], optional: Collection[str] = (),
               escaped: Collection[str] = ()) -> Dict[str, str]:
    """An unsigned form with exactly the `required` fields and at most the
    `optional` ones; every other key is malformed."""
    fields = dict(parse_fields(body, escaped))
    # Plain loops: every verb's body comes through here.
    for key in fields:
        if key not in required and key not in optional:
            raise BadRequest("unexpected fields")
    for key in required:
        if key not in fields:
            raise BadRequest("unexpected fields")
    device = fields.get("device")
    if device is not None:
        device_id(device)
    return fields


def lines(body: bytes, count: int) -> List[str]:
    """A judging body of exactly `count` lines, each ended by "\\n"."""
    text = decode_text(body)
    if not text.endswith("\n"):
        raise BadRequest("body must end with a line feed")
    parts = text[:-1].split("\n")
    if len(parts) != count:
        raise BadRequest("wrong number of lines")
    return parts


def unsigned(value: str, limit: int = 0xFFFFFFFF) -> int:
    """A decimal unsigned 32-bit value (no sign, no spaces)."""
    if not isinstance(value, str) or not value.isascii() or not value.isdigit() or len(value) > 10:
        raise BadRequest("not an unsigned number")
    number = int(value)
    if number > limit:
        raise BadRequest("number out of range")
    return number


def decimal(value: str, low: float, high: float) -> float:
    """A finite decimal number within [low, high]."""
    if not isinstance(value, str) or not re.fullmatch(r"[+-]?(\d+(\.\d*)?|\.\d+)", value):
        raise BadRequest("not a decimal number")
    number = float(value)
    if not low <= number <= high:
        raise BadRequest("number out of range")
    return number


def text_field(value: str, limit: int, allow_empty: bool = True) -> str:
    if not isinstance(value, str) or len(value) > limit or (not allow_empty and not value):
        raise BadRequest("text too long")
    if any(ch in value for ch in "\t\n\r\0"):
        raise BadRequest("control characters in text")
    return value


def position(value: str) -> Tuple[float, float]:
    """"lat:long" as the client prints it with "%f"."""
    lat, colon, lon = value.partition(":")
    if not colon:
        raise BadRequest("bad position")
    return decimal(lat, -90.0, 90.0), decimal(lon, -180.0, 180.0)
