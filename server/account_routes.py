"""The maker-wide account service ("/tarvo/<verb>/"): accounts made of a
unique handle bound to devices, an optional password and a country, and the
third-party account name. Every request is signed with the maker-wide secret.
Passwords are kept only as salted PBKDF2 digests; the third-party password
is not kept at all (nothing here posts on the user's behalf)."""
import hashlib
import hmac
import re
import secrets
from typing import TYPE_CHECKING, Any, Collection, Dict, Hashable, Optional, Sequence

from aiohttp import web as aioweb

from . import forms, web
from .forms import BadRequest
from .hashing import HashingQueue
from .store import Conflict

if TYPE_CHECKING:
    from .game import GameServer

_HANDLE = re.compile(r"[A-Za-z0-9]{1,30}\Z")
_COUNTRY = re.compile(r"[A-Z]{2}\Z")
PASSWORD_ITERATIONS = 100_000
MAX_PASSWORD = 256


def hash_password(password: str, salt: Optional[bytes] = None, iterations: int = PASSWORD_ITERATIONS) -> str:
    salt = salt if salt is not None else secrets.token_bytes(16)
    digest = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, iterations)
    return "pbkdf2_sha256$%d$%s$%s" % (iterations, salt.hex(), digest.hex())


def password_matches(password: str, stored: str) -> bool:
    try:
        scheme, iterations, salt, digest = stored.split("$")
    except ValueError:
        return False
    if scheme != "pbkdf2_sha256":
        return False
    again = hash_password(password, bytes.fromhex(salt), int(iterations))
    return hmac.compare_digest(again.split("$")[3], digest)


class AccountVerbs:
    # PBKDF2 takes a core for a while: at most this many at once, so that
    # password requests cannot take the whole machine; at most so many
    # waiting for them (about a second's work), past which a request that
    # needs one is refused rather than kept waiting, of which so many are
    # kept for the sign-ins of devices an account knows; and at most a few
    # of those for one address, /48 or handle (hashing.py).
    HASHING_THREADS = 2
    HASHING_QUEUE = 32
    HASHING_KEPT = 8
    HASHING_SHARE = 4

    def __init__(self, server: "GameServer"):
        self.server = server
        self.settings = server.settings
        self.call = server.call
        self.guards = server.guards
        self._hashing = HashingQueue(self.HASHING_THREADS, self.HASHING_QUEUE, self.HASHING_SHARE, self.HASHING_KEPT)

    def verbs(self) -> Dict[str, web.Verb]:
        return {"accountsetupwithhandle": self.create, "loginwithhandle": self.login,
                "isdeviceloggedin": self.handle_for_device, "setaccountpassword": self.set_password,
                "updatetwitterinfo": self.twitter}

    def limits(self) -> Dict[str, int]:
        return {}

    def streams(self) -> Dict[str, web.StreamVerb]:
        """Verbs that read their body as it arrives (web.IncomingBody)."""
        return {}

    def _signed(self, body: bytes, names: Collection[str], escaped: Collection[str] = ()) -> Dict[str, str]:
        fields, _ = forms.signed_form(body, self.settings.tarvo_sha_hash_secret, escaped)
        if set(fields) != set(names):
            raise BadRequest("unexpected fields")
        forms.device_id(fields["device"])
        return fields

    async def _hash(self, shares: Sequence[Hashable], *args: Any, kept: bool = False) -> Any:
        # PBKDF2 is slow on purpose: off the event loop, in the caller's turn.
        return await self._hashing.run(shares, *args, kept=kept)

    async def create(self, body: bytes) -> aioweb.Response:
        fields = self._signed(body, ("h", "c", "p", "device"), escaped=("h", "p"))
        handle, country, password, device = fields["h"], fields["c"], fields["p"], fields["device"]
        if not _COUNTRY.match(country):
            raise BadRequest("bad country code")
        if len(password) > MAX_PASSWORD:
            raise BadRequest("password too long")
        if not _HANDLE.match(handle):
            return web.text("invalid handle")
        existing = await self.call(self.server.store.account_by_handle, handle, device)
        if existing is None:
            async def create() -> Optional[int]:
                # Hashed once the device and its address may make an account.
                stored = await self._hash(self.guards.hashing_shares(device), hash_password, password) \
                    if password else ""
                try:
                    return await self.call(self.server.store.create_account, handle, country, stored, device)
                except Conflict:
                    return None

            if await self.guards.create_account(handle, device, create) is not None:
                return web.text("ok")
            existing = await self.call(self.server.store.account_by_handle, handle, device)
        # The handle is taken: its password signs the device into it.
        if not password:
            return web.text("handle exists")
        stored = existing["password"]

        async def check(shares: Sequence[Hashable], known: bool) -> bool:
            return bool(stored) and bool(await self._hash(shares, password_matches, password, stored, kept=known))

        if not await self.guards.check_password(handle, existing["id"], device, existing["device_known"], check):
            return web.text("invalid credentials")
        await self.call(self.server.store.bind_device, device, existing["id"])
        return web.text("ok")

    async def login(self, body: bytes) -> aioweb.Response:
        fields = self._signed(body, ("h", "device"), escaped=("h",))
        if not self.guards.allowed(self.guards.sign_in, fields["device"]):
            return web.text("invalid credentials")
        account = await self.call(self.server.store.account_for_device, fields["device"])
        if account is not None and account["handle"].lower() == fields["h"].lower():
            return web.text("ok")
        return web.text("invalid credentials")

    async def handle_for_device(self, body: bytes) -> aioweb.Response:
        fields = self._signed(body, ("device",))
        account = await self.call(self.server.store.account_for_device, fields["device"])
        return web.text(account["handle"] if account else "")

    async def set_password(self, body: bytes) -> aioweb.Response:
        fields = self._signed(body, ("p", "device"), escaped=("p",))
        if not fields["p"] or len(fields["p"]) > MAX_PASSWORD:
            raise BadRequest("bad password")
        if not self.guards.password_changes.allow(fields["device"]):
            raise web.Refused(429, "too many password changes")
        account = await self.call(self.server.store.account_for_device, fields["device"])
        if account is None:
            return web.text("no account")
        digest = await self._hash(self.guards.hashing_shares(fields["device"]), hash_password, fields["p"])
        await self.call(self.server.store.set_password, account["id"], digest)
        return web.text("ok")

    def close(self) -> None:
        self._hashing.close()

    async def twitter(self, body: bytes) -> aioweb.Response:
        fields = self._signed(body, ("device", "username", "password"), escaped=("username", "password"))
        username = forms.text_field(fields["username"], 64)
        await self.guards.device_row(lambda may_add: self.call(
            self.server.store.set_twitter_account, fields["device"], username, may_add))
        return web.text("ok")
