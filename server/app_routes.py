"""The application server's requests ("/psl/<verb>/"): settings, content,
lists, songs, performances, statistics, achievements, hearts and abuse
reports. Request forms and reply forms are the client's."""
import base64
import re
import time
from typing import TYPE_CHECKING, Any, Callable, Dict, Hashable, List, Optional, TypeVar, cast

from aiohttp import web as aioweb

from . import forms, upload_form, web
from .forms import BadRequest
from .shared_lists import SharedLists
from .upload_places import UploadPlaces
from .workers import Workers

if TYPE_CHECKING:
    from .game import GameServer

LIST_LENGTH = 50
T = TypeVar("T")
# The snippet upload: at most this many snippet bytes (a recording stops at
# 1 MiB of frames), sent as Base64 with "=+/" escaped (up to three times longer).
MAX_SNIPPET = (1 << 20) + 64
MAX_UPLOAD_BODY = 3 * (4 * MAX_SNIPPET // 3 + 4) + 4096
SNIPPET_HEADER = 22
# An upload's body is decoded in batches of about this many bytes, on threads of their own.
DECODING_BATCH = 256 * 1024
DECODING_THREADS = 2
_CONTENT_ID = re.compile(r"[A-Za-z0-9_.-]{1,64}\Z")
_STATS_KEY = re.compile(r"[A-Za-z0-9_.-]{1,64}\Z")
MAX_STATS_ENTRIES = 512

# The main user's statistics record: which keys are numbers and which texts.
USER_STATS_NUMBERS = ("objID", "tokens", "performances", "chickenExits", "performancesJudged",
                      "performancesBailed", "alignmentValue", "tokenPracticeCount", "tokenJudgeSessionCount",
                      "playerLastPreview", "playerLastPractice", "playerARPerformances", "playerARJudges")
USER_STATS_TEXTS = ("name", "countryCode", "performerLevelDescription", "judgeLevelDescription")
# What the client counts itself; the server keeps them and answers with its own counts.
CLIENT_COUNTED = ("tokens", "chickenExits", "performancesBailed", "tokenPracticeCount", "tokenJudgeSessionCount",
                  "playerLastPreview", "playerLastPractice", "playerARPerformances", "playerARJudges")


# Achievements 1 to 9; the last four only the server awards.
LAST_ACHIEVEMENT = 9
SERVER_ACHIEVEMENTS = frozenset({6, 7, 8, 9})


def achievement_owner(device: str, account: Optional[dict]) -> str:
    return "u%d" % account["id"] if account else "d" + device


# The lists everyone sees are built at most this often.
SHARED_LIST_SECONDS = 5.0


class AppVerbs:
    def __init__(self, server: "GameServer"):
        self.server = server
        self.settings = server.settings
        self.call = server.call
        self._shared_lists = SharedLists(SHARED_LIST_SECONDS)
        self._upload_places = UploadPlaces(server.settings.max_uploads, server.settings.request_seconds)
        self._decoding = Workers(DECODING_THREADS, "upload")

    async def _shared_list(self, key: Hashable, method: str, *args: Any) -> aioweb.Response:
        """A list that is the same for every player, kept for a few seconds:
        the store's `method`(*args) as the list layout."""
        body = self._shared_lists.fresh(key)
        if body is None:
            async def build() -> bytes:
                return cast(bytes, web.object_list(await self.call(getattr(self.server.store, method), *args)).body)
            body = await self._shared_lists.get(key, build)
        return web.data(body, "application/xml", "utf-8")

    def verbs(self) -> Dict[str, web.Verb]:
        return {
            "getconfigplist": self.getconfigplist, "getpreferences": self.getpreferences,
            "motd": self.motd, "infotext": self.infotext, "splashscreen": self.splashscreen,
            "getRichContent": self.rich_content, "getFile": self.get_file,
            "topratedsongs": self.song_list("rank"), "newsongs": self.song_list("new"),
            "mysongs": self.my_songs, "searchsongs": self.search_songs,
            "newperformances": self.performance_list("new"),
            "topratedperformances": self.performance_list("rated"),
            "worldrankingsperformances": self.performance_list("rated"),
            "worldrankingsdebacles": self.performance_list("debacles"),
            "myperformances": self.my_performances, "performancesforuser": self.performances_for_user,
            "myjudgingsessions": self.my_judging_sessions, "mynotifications": self.my_notifications,
            "judgingsessionsforperformance": self.judging_sessions_for_performance,
            "judgingsessionsforuser": self.judging_sessions_for_user,
            "worldrankingsjudges": self.rankings("judges"), "worldrankingsperformers": self.rankings("performers"),
            "getsongbyid": self.get_song, "getperformance": self.get_performance,
            "observe": self.observe,
            "heart": self.heart, "abuse": self.abuse, "myupdates": self.my_updates,
            "syncachievements": self.sync_achievements, "syncuser": self.sync_user,
            "alertsettings": self.alert_settings, "sessionstats": self.session_stats,
        }

    def limits(self) -> Dict[str, int]:
        return {"uploadperformance": MAX_UPLOAD_BODY}

    def streams(self) -> Dict[str, web.StreamVerb]:
        """Verbs that read their body as it arrives (web.IncomingBody)."""
        return {"uploadperformance": self.upload_performance}

    async def _account(self, device: str) -> Optional[dict]:
        return await self.call(self.server.store.account_for_device, device)

    # Settings and content ---------------------------------------------------
    async def getconfigplist(self, body: bytes) -> aioweb.Response:
        forms.plain_form(body, ("device",))
        return web.plist(self.settings.server_prefs(web.reached_address()))

    async def getpreferences(self, body: bytes) -> aioweb.Response:
        # The list form of the settings: the values after the judging server's
        # address (whose own colons the form cannot carry), in order.
        forms.plain_form(body, ("device",))
        prefs = self.settings.server_prefs()
        return web.text(":".join(str(value) for key, value in prefs.items() if key != "judgingServerUrl"))

    async def _content_text(self, name: str) -> str:
        found = await self.call(self.server.store.content, name)
        return found[0].decode("utf-8") if found else ""

    async def motd(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "affiliation", "appid"))
        forms.unsigned(fields["affiliation"]), forms.unsigned(fields["appid"])
        return web.text(await self._content_text("motd"))

    async def infotext(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "affiliation", "appid"))
        forms.unsigned(fields["affiliation"]), forms.unsigned(fields["appid"])
        return web.text(await self._content_text("infotext"))

    async def splashscreen(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "affiliation", "appid", "lasttime"))
        forms.unsigned(fields["affiliation"]), forms.unsigned(fields["appid"])
        since = forms.decimal(fields["lasttime"], 0.0, 1e12)
        found = await self.call(self.server.store.content, "splash")
        # Only an image newer than the one the client has.
        if found is None or found[1] <= since:
            return web.data(b"")
        return web.data(found[0], "image/png")

    async def rich_content(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "appid", "contentID"))
        forms.unsigned(fields["appid"])
        if not _CONTENT_ID.match(fields["contentID"]):
            raise BadRequest("bad content id")
        found = await self.call(self.server.store.content, "rich:" + fields["contentID"])
        if found is None:
            raise web.Refused(404, "no such content")
        return web.data(found[0], "text/plain", "utf-8")

    async def get_file(self, body: bytes) -> aioweb.Response:
        # The path names a stored file; it never reaches the file system.
        fields = forms.plain_form(body, ("path",))
        path = forms.text_field(fields["path"], 256, allow_empty=False)
        found = await self.call(self.server.store.content, "file:" + path)
        if found is None:
            raise web.Refused(404, "no such file")
        return web.data(found[0])

    # Lists ------------------------------------------------------------------
    def song_list(self, order: str) -> web.Verb:
        async def handler(body: bytes) -> aioweb.Response:
            forms.plain_form(body, ("device",))
            return await self._shared_list(("songs", order), "songs", order, LIST_LENGTH)
        return handler

    async def my_songs(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device",))
        account = await self._account(fields["device"])
        if account is None:
            return web.object_list([])
        return web.object_list(await self.call(self.server.store.songs, "new", LIST_LENGTH, None, account["id"]))

    async def search_songs(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "query"), escaped=("query",))
        query = forms.text_field(fields["query"].strip(), 100)
        if not query:
            return web.object_list([])
        return web.object_list(await self.call(self.server.store.songs, "rank", LIST_LENGTH, query))

    def performance_list(self, order: str) -> web.Verb:
        async def handler(body: bytes) -> aioweb.Response:
            forms.plain_form(body, ("device",))
            return await self._shared_list(("performances", order), "performances", order,
                                           LIST_LENGTH)
        return handler

    async def my_performances(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device",))
        account = await self._account(fields["device"])
        if account is None:
            return web.object_list([])
        return web.object_list(await self.call(self.server.store.performances, "new", LIST_LENGTH, account["id"]))

    async def performances_for_user(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "u"))
        user = forms.unsigned(fields["u"])
        return web.object_list(await self.call(self.server.store.performances, "new", LIST_LENGTH, user))

    async def my_judging_sessions(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device",))
        account = await self._account(fields["device"])
        if account is None:
            return web.object_list([])
        return web.object_list(await self.call(self.server.store.judging_sessions, LIST_LENGTH, None,
                                               account["id"]))

    async def my_notifications(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "timestamp"))
        since = forms.unsigned(fields["timestamp"])
        account = await self._account(fields["device"])
        if account is None:
            return web.object_list([])
        return web.object_list(await self.call(self.server.store.judging_sessions, LIST_LENGTH, None, None,
                                               account["id"], since))

    async def judging_sessions_for_performance(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "p"))
        performance = forms.unsigned(fields["p"])
        return web.object_list(await self.call(self.server.store.judging_sessions, LIST_LENGTH, performance))

    async def judging_sessions_for_user(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "u"))
        user = forms.unsigned(fields["u"])
        return web.object_list(await self.call(self.server.store.judging_sessions, LIST_LENGTH, None, user))

    def rankings(self, order: str) -> web.Verb:
        async def handler(body: bytes) -> aioweb.Response:
            forms.plain_form(body, ("device",))
            return await self._shared_list(("rankings", order), "rankings", order, LIST_LENGTH)
        return handler

    # Songs and performances -------------------------------------------------
    async def get_song(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "songid"))
        song_id = forms.unsigned(fields["songid"])
        text = await self.call(self.server.store.song_text, song_id)
        if text is None:
            raise web.Refused(404, "no such song")
        self.server.downloads.add(song_id)
        return web.text(text)

    async def get_performance(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "performance"))
        found = await self.call(self.server.store.performance, forms.unsigned(fields["performance"]))
        if found is None:
            raise web.Refused(404, "no such performance")
        return web.text(base64.b64encode(found["snippet"]).decode("ascii"))

    async def upload_performance(self, body: web.IncomingBody) -> aioweb.Response:
        guards = self.server.guards
        guards.may_begin_storing(guards.stored_uploads)
        # Read as it arrives, a few at a time and only a few per address: an
        # upload holds about its snippet's bytes (upload_form.py). A body no
        # larger than any form is decoded as a form is, on the event loop;
        # a larger one in batches of what has come on the decoding threads,
        # the last batch with the signature's check.
        async with self._upload_places.taken(web.caller_keys(), body.arrival, body.cut_off):
            form = upload_form.SignedUpload(self.settings.sha_hash_secret, "performance", MAX_SNIPPET)
            if body.announced() <= web.SMALL_BODY:
                fields, snippet, signature = form.finish(await body.read())
            else:
                batch: List[bytes] = []
                waiting = 0
                async for piece in body.chunks():
                    batch.append(piece)
                    waiting += len(piece)
                    if waiting >= DECODING_BATCH:
                        await self._decode(form.feed, b"".join(batch))
                        batch, waiting = [], 0
                fields, snippet, signature = await self._decode(form.finish, b"".join(batch))
        if set(fields) != {"device", "latitude", "longitude", "performance", "track"}:
            raise BadRequest("unexpected fields")
        device = forms.device_id(fields["device"])
        latitude = forms.decimal(fields["latitude"], -90.0, 90.0)
        longitude = forms.decimal(fields["longitude"], -180.0, 180.0)
        track = forms.unsigned(fields["track"])
        if len(snippet) < SNIPPET_HEADER:
            raise BadRequest("snippet too short")
        await guards.store(guards.stored_uploads, device, len(snippet))
        performance_id = await self.call(self.server.store.add_performance, device, track, latitude, longitude,
                                         snippet, signature)
        if performance_id is None:
            raise web.Refused(404, "no such song")
        return web.text(str(performance_id))

    async def _decode(self, step: Callable[[bytes], T], data: bytes) -> T:
        return cast(T, await self._decoding.run(step, data))

    def close(self) -> None:
        self._decoding.close()

    async def observe(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device",), ("sid",))
        session_id = forms.unsigned(fields["sid"]) if "sid" in fields else None
        session = await self.call(self.server.store.judging_session, session_id)
        if session is None:
            raise web.Refused(404, "performance id not found")
        return web.text(observe_reply(session))

    async def heart(self, body: bytes) -> aioweb.Response:
        # Unsigned: a heart counts only from a device the server has met (one
        # that signed a request of its own) and never from the performer's.
        fields = forms.plain_form(body, ("device", "session"), escaped=("session",))
        short_id = forms.text_field(fields["session"], 32, allow_empty=False)
        device = fields["device"]
        if await self.call(self.server.store.device_settings, device) is None:
            raise web.Refused(403, "unknown device")
        if not self.server.guards.allowed(self.server.guards.hearts, device):
            raise web.Refused(429, "too many hearts")
        counted = await self.call(self.server.store.add_heart, device, short_id)
        if counted is None:
            raise web.Refused(403, "a performer's own heart")
        if not counted:
            raise web.Refused(404, "no such session")
        return web.text("ok")

    async def abuse(self, body: bytes) -> aioweb.Response:
        # The client escapes the handle it reports (it was the server's text);
        # session ids are hex, the same escaped or not.
        fields = forms.plain_form(body, ("device", "handle", "session"), escaped=("handle", "session"))
        handle = forms.text_field(fields["handle"], 64, allow_empty=False)
        short_id = forms.text_field(fields["session"], 32, allow_empty=False)
        if not self.server.guards.allowed(self.server.guards.abuse_reports, fields["device"]):
            raise web.Refused(429, "too many reports")
        await self.call(self.server.store.add_abuse_report, fields["device"], handle, short_id)
        return web.text("ok")

    async def my_updates(self, body: bytes) -> aioweb.Response:
        fields = forms.plain_form(body, ("device", "timestamp"))
        since = forms.unsigned(fields["timestamp"])
        account = await self._account(fields["device"])
        count = 0
        if account is not None:
            count = len(await self.call(self.server.store.judging_sessions, LIST_LENGTH, None, None,
                                        account["id"], since))
        return web.text("%d\n" % count)

    # Signed uploads ---------------------------------------------------------
    async def sync_achievements(self, body: bytes) -> aioweb.Response:
        fields, _ = forms.signed_form(body, self.settings.sha_hash_secret)
        if set(fields) != {"achievements", "device"}:
            raise BadRequest("unexpected fields")
        device = forms.device_id(fields["device"])
        aids = []
        for line in fields["achievements"].split("\n"):
            if not line:
                continue
            number, colon, done = line.partition(":")
            if not colon or forms.unsigned(done) != 1:
                raise BadRequest("bad achievement line")
            aid = forms.unsigned(number, LAST_ACHIEVEMENT)
            if aid < 1:
                raise BadRequest("no such achievement")
            # The client sends back what the server gave it too: the server's
            # own achievements are ignored, never taken from a client.
            if aid not in SERVER_ACHIEVEMENTS:
                aids.append(aid)
        account = await self._account(device)
        owner = achievement_owner(device, account)
        # A device without an account holds its own, kept with its row.
        completed = await self.server.guards.device_row(lambda may_add: self.call(
            self.server.store.complete_achievements, owner, aids, None if account else device, may_add))
        return web.text("".join("%d:1\n" % aid for aid in completed))

    async def sync_user(self, body: bytes) -> aioweb.Response:
        # The record's texts (the handle and level names the server sent) are free text.
        fields, _ = forms.signed_form(body, self.settings.sha_hash_secret, escaped=USER_STATS_TEXTS)
        device = forms.device_id(fields.pop("device", None))
        stats: Dict[str, Any] = {}
        for key, value in fields.items():
            if key in USER_STATS_NUMBERS:
                stats[key] = forms.unsigned(value)
            elif key in USER_STATS_TEXTS:
                stats[key] = forms.text_field(value, 64)
            else:
                raise BadRequest("unknown statistics key")
        counted = {key: stats[key] for key in CLIENT_COUNTED if key in stats}
        record = await self.server.guards.device_row(lambda may_add: self.call(
            self.server.store.save_player_stats, device, counted, may_add))
        # Without an account there is nothing of the server's to answer.
        return web.plist(record) if record is not None else web.text("")

    async def alert_settings(self, body: bytes) -> aioweb.Response:
        # The address is free text ("+" and "&" are legal in it): it comes escaped.
        fields, _ = forms.signed_form(body, self.settings.sha_hash_secret, escaped=("email",))
        if set(fields) != {"device", "email", "autotweet", "automail"}:
            raise BadRequest("unexpected fields")
        email = forms.text_field(fields["email"], 254)
        device = forms.device_id(fields["device"])
        autotweet, automail = forms.unsigned(fields["autotweet"], 1), forms.unsigned(fields["automail"], 1)
        await self.server.guards.device_row(lambda may_add: self.call(
            self.server.store.set_alert_settings, device, email, autotweet, automail, may_add))
        return web.text("ok")

    async def session_stats(self, body: bytes) -> aioweb.Response:
        fields, signature = forms.device_signed_form(body, self.settings.sha_hash_secret)
        device = fields.pop("device")
        if len(fields) > MAX_STATS_ENTRIES:
            raise BadRequest("too many entries")
        record = {}
        for key, value in fields.items():
            if not _STATS_KEY.match(key):
                raise BadRequest("bad statistics key")
            record[key] = forms.text_field(value, 4096)
        await self.server.guards.store(self.server.guards.stored_stats, device, len(body))
        await self.call(self.server.store.record_session_stats, device, record, signature)
        return web.text("ok")


def observe_reply(session: dict) -> str:
    """The observed-session reply: the performer and judges paragraph, then
    one paragraph of recorded events per judge (each line ending with a line
    feed), separated by empty lines."""
    head = ["\t".join([session["short_id"], session["performer_name"], session["performer_country"],
                       session["performer_level"], "%f" % session["performer_lat"], "%f" % session["performer_lon"],
                       str(session["performance_id"]), str(session["song_id"]), session["song_name"],
                       _date_text(session["created"])])]
    events = []
    for judge in session["judges"]:
        head.append("\t".join([str(judge["user_id"] or 0), judge["name"], judge["country"], judge["level"],
                               str(int(judge["alignment"])), "%f" % judge["lat"], "%f" % judge["lon"],
                               str(judge["score"] or 0), judge["comment"]]))
        # Every event line ends with its line feed, the last one too: the
        # client reads a judge's events as ended at a text without one.
        events.append("".join("%f\t%s\t%d\t%s\n" % (seconds, handle, emoticon, comment)
                              for seconds, handle, emoticon, comment in judge["events"]))
    return "\n\n".join(["\n".join(head)] + events)


def _date_text(seconds: float) -> str:
    return time.strftime("%Y-%m-%d", time.gmtime(seconds))
