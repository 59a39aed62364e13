"""A running server for the tests (its own process on ephemeral ports of
127.0.0.1, a fresh data folder, the fixture catalogue and content) and a
client that writes requests the way the application does."""
import base64
import ctypes
import ctypes.util
import fcntl
import hashlib
import http.client
import ipaddress
import os
import re
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
from typing import Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(HERE, "fixtures")
APP_SECRET = "0123456789abcdef0123456789abcdef01234567"
TARVO_SECRET = "fedcba9876543210fedcba9876543210fedcba98"
# What the client escapes in free text (handles, passwords, search terms).
FREE_TEXT = "=+/%&"


def sha1(text):
    return hashlib.sha1(text.encode("utf-8")).hexdigest()


URL_LEGAL = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!~*'();/?:@&=+$,#[]%"


def escape(value, characters):
    """The client's percent-escaping: the given characters and every one not legal in a URL."""
    kept = "".join(ch for ch in URL_LEGAL if ch not in characters)
    others = re.compile(b"[^" + re.escape(kept.encode("ascii")) + b"]")
    return others.sub(lambda found: b"%%%02X" % found.group()[0], value.encode("utf-8")).decode("ascii")


def _values(fields):
    return "".join(fields[key] for key in sorted(fields, key=lambda k: k.encode("utf-8")))


def hash_form(fields, secret, escapes=None):
    """The hash form: signed over the raw values, sent with the escapes."""
    digest = sha1(secret + _values(fields))
    sent = dict(fields)
    for key, characters in (escapes or {}).items():
        sent[key] = escape(sent[key], characters)
    return "".join("%s=%s&" % (key, sent[key]) for key in sorted(sent, key=lambda k: k.encode("utf-8"))) \
        + "d=" + digest


def device_form(fields, device, secret):
    digest = sha1(device + secret + _values(fields))
    return "device=%s&" % device + "".join("%s=%s&" % (key, fields[key])
                                          for key in sorted(fields, key=lambda k: k.encode("utf-8"))) + "d=" + digest


class Reply:
    def __init__(self, status, body, headers):
        self.status = status
        self.body = body
        self.headers = headers

    @property
    def text(self):
        return self.body.decode("utf-8")


def post(port, path, body, tls=None, headers=None, host="127.0.0.1", source=None, rate=None):
    """`tls`: an SSL context for a server serving TLS; `headers`: more than
    the client sends (a proxy's X-Forwarded-For, say); `source`: the
    address to call from (own_network); `rate`: bytes a second the body
    goes out at, after its head (None: with its head, at once)."""
    if isinstance(body, str):
        body = body.encode("utf-8")
    connection: http.client.HTTPConnection
    bound = (source, 0) if source else None
    if tls is not None:
        connection = http.client.HTTPSConnection(host, port, timeout=30, context=tls, source_address=bound)
    else:
        connection = http.client.HTTPConnection(host, port, timeout=30, source_address=bound)
    try:
        # Like the client: method, URL, body and its length, nothing else of ours.
        connection.putrequest("POST", path, skip_accept_encoding=True)
        connection.putheader("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            connection.putheader(name, value)
        if rate is None:
            connection.endheaders(body)
        else:
            connection.endheaders()
            _send_paced(connection, body, rate)
        response = connection.getresponse()
        return Reply(response.status, response.read(), dict(response.getheaders()))
    finally:
        connection.close()


def _send_paced(connection, body, rate, every=0.1):
    """Sends `body` on the connection at `rate` bytes a second, a piece every `every` seconds."""
    started = time.monotonic()
    sent = 0
    while sent < len(body):
        due = min(len(body), int((time.monotonic() - started + every) * rate))
        if due > sent:
            connection.send(body[sent:due])
            sent = due
        time.sleep(max(0.0, started + due / rate - time.monotonic()))


SERVER_ENV = dict(os.environ, PETAL_SHA_HASH_SECRET=APP_SECRET, PETAL_TARVO_SHA_HASH_SECRET=TARVO_SECRET,
                  PYTHONPATH=PROJECT)


def server_command(data_dir, extra=(), catalogue=None, content=None):
    return [sys.executable, "-m", "server", "--data", data_dir, "--port", "0", "--judging-port", "0",
            "--catalogue", catalogue or os.path.join(FIXTURES, "catalogue"),
            "--content", content or os.path.join(FIXTURES, "content")] + list(extra)


def run_server(data_dir, extra=(), **options):
    """A server run expected to end by itself (a refused start): its exit
    status, standard output and standard error."""
    done = subprocess.run(server_command(data_dir, extra, **options), capture_output=True, env=SERVER_ENV,
                          cwd=PROJECT, timeout=120)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


# A folder whose sitecustomize counts the passwords a server hashes (ServerProcess's hashes_file).
HASHES_COUNTED = os.path.join(HERE, "hashes_counted")


class ServerProcess:
    """One server process; on SQLite in its data folder, or on the PostgreSQL
    database at the address `database`. With `hashes_file` (a path outside
    the data folder) the passwords it hashes are counted there (hashes())."""

    def __init__(self, data_dir, catalogue=None, content=None, extra=(), database=None, tls=None, hashes_file=None):
        self.data_dir = data_dir
        self.database = database
        self.catalogue = catalogue or os.path.join(FIXTURES, "catalogue")
        self.content = content or os.path.join(FIXTURES, "content")
        self.extra = list(extra)
        self.tls = tls  # an SSL context trusting the server's certificate
        self.process = None
        self.errors = ""  # what it wrote on standard error, once stopped
        self.hashes_file = hashes_file

    def start(self):
        command = server_command(self.data_dir, self.extra, self.catalogue, self.content)
        if self.database:
            command += ["--database", self.database]
        env = SERVER_ENV
        if self.hashes_file:
            open(self.hashes_file, "wb").close()
            env = dict(SERVER_ENV, PYTHONPATH=PROJECT + os.pathsep + HASHES_COUNTED,
                       PETAL_TEST_HASHES=self.hashes_file)
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                        cwd=PROJECT)
        assert self.process.stdout is not None and self.process.stderr is not None
        line = self.process.stdout.readline().decode()
        if not line.startswith("listening "):
            self.process.kill()
            raise RuntimeError("server did not start: %r %s" % (line, self.process.stderr.read().decode()))
        self.port, self.judging_port = (int(word) for word in line.split()[1:3])
        return self

    def stop(self, signum=signal.SIGTERM):
        """Stops the server and returns its exit status."""
        if self.process is None:
            return None
        self.process.send_signal(signum)
        status = self.process.wait(timeout=30)
        self.errors = self.process.stderr.read().decode()
        self.process.stdout.close()
        self.process.stderr.close()
        self.process = None
        return status

    def kill(self):
        return self.stop(signal.SIGKILL)

    def hashes(self):
        """How many passwords the server has hashed or checked so far (with a hashes_file)."""
        return os.path.getsize(self.hashes_file)

    def app(self, verb, body, headers=None):
        return post(self.port, "/psl/%s/" % verb, body, self.tls, headers)

    def tarvo(self, verb, body, headers=None):
        return post(self.port, "/tarvo/%s/" % verb, body, self.tls, headers)

    def judging(self, verb, body, headers=None):
        return post(self.judging_port, "/psl/%s/" % verb, body, self.tls, headers)

    def log(self):
        """The server's log as it stands."""
        with open(os.path.join(self.data_dir, "server.log"), encoding="utf-8") as f:
            return f.read()

    def rows(self, sql, params=()):
        """Reads the store directly (a second reader beside the server)."""
        if self.database:
            import postgres_cluster  # the driver only where PostgreSQL is used
            return postgres_cluster.fetch(self.database, sql, *params)
        db = sqlite3.connect("file:%s?mode=ro" % os.path.join(self.data_dir, "server.sqlite3"), uri=True)
        try:
            return db.execute(sql, params).fetchall()
        finally:
            db.close()

    def count(self, table):
        return self.rows("SELECT COUNT(*) FROM " + table)[0][0]

    def execute(self, sql, params=()):
        """Writes to the store directly, beside the server (what no request
        can do: make a stored record older, say)."""
        if self.database:
            import postgres_cluster
            postgres_cluster.fetch(self.database, sql, *params)
            return
        db = sqlite3.connect(os.path.join(self.data_dir, "server.sqlite3"), timeout=30)
        try:
            with db:
                db.execute(sql, params)
        finally:
            db.close()

    def cpu(self):
        """The CPU time the server process has used so far, in seconds."""
        assert self.process is not None
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Client:
    """One device, writing its requests as the application does; with an
    `address`, seen through a proxy the server trusts (--trusted-proxy
    127.0.0.1) as coming from there."""

    def __init__(self, server, device, address=None):
        self.server = server
        self.device = device
        self.headers = {"X-Forwarded-For": address} if address else None

    def _send(self, where, verb, body):
        # Headers only when there are any: a stand-in server (an app, tarvo
        # and judging of two arguments) serves a client without an address.
        return where(verb, body, self.headers) if self.headers else where(verb, body)

    def signed_app(self, verb, fields, escapes=None):
        return self._send(self.server.app, verb, hash_form(dict(fields, device=self.device), APP_SECRET, escapes))

    def signed_tarvo(self, verb, fields, escapes=None):
        return self._send(self.server.tarvo, verb, hash_form(dict(fields, device=self.device), TARVO_SECRET, escapes))

    def session_stats_body(self, fields):
        return device_form(fields, self.device, APP_SECRET).encode("utf-8")

    def session_stats(self, fields):
        """A usage-statistics record, in the device form."""
        return self._send(self.server.app, "sessionstats", self.session_stats_body(fields))

    def plain(self, verb, extra=""):
        return self._send(self.server.app, verb, "device=" + self.device + ("&" + extra if extra else ""))

    def create_account(self, handle, country="US", password=""):
        return self.signed_tarvo("accountsetupwithhandle", {"h": handle, "c": country, "p": password},
                                 {"h": FREE_TEXT, "p": FREE_TEXT})

    def login(self, handle):
        return self.signed_tarvo("loginwithhandle", {"h": handle}, {"h": FREE_TEXT})

    def upload_body(self, snippet, track=1, latitude="0.000000", longitude="0.000000"):
        """The signed snippet upload's body, as the application sends it."""
        fields = {"latitude": latitude, "longitude": longitude, "track": str(track), "device": self.device,
                  "performance": base64.b64encode(snippet).decode("ascii")}
        return hash_form(fields, APP_SECRET, {"performance": "=+/"})

    def upload(self, snippet, track=1, latitude="0.000000", longitude="0.000000"):
        return self._send(self.server.app, "uploadperformance", self.upload_body(snippet, track, latitude, longitude))

    def judge(self, verb, *lines):
        return self._send(self.server.judging, verb, "".join(str(line) + "\n" for line in (self.device,) + lines))


class ClientAt(Client):
    """A device calling from `source`, an address of the test's own network
    (own_network), to the server at `host`: seen as that address, not
    through a proxy."""

    def __init__(self, server, device, source, host):
        super().__init__(server, device)
        self.source = source
        self.host = host

    def _send(self, where, verb, body):
        segment = "tarvo" if where == self.server.tarvo else "psl"
        port = self.server.judging_port if where == self.server.judging else self.server.port
        return post(port, "/%s/%s/" % (segment, verb), body, self.server.tls, host=self.host, source=self.source)

    def upload_paced(self, snippet, rate):
        """The snippet upload with its body sent at `rate` bytes a second,
        as over a player's slow link."""
        return post(self.server.port, "/psl/uploadperformance/", self.upload_body(snippet), self.server.tls,
                    host=self.host, source=self.source, rate=rate)


# A network of the test's own (own_network): the server's addresses, and
# callers from elsewhere: any address of ELSEWHERE_V4, of SITE_V6 (a /48 of
# 65,536 /64s) and of SITES_V6 (1,024 /48s) has a route back.
SERVER_V4, SERVER_V6 = "10.77.0.1", "2001:db8:1::1"
ELSEWHERE_V4, SITE_V6, SITES_V6 = "10.77.0.0/16", "2001:db8:77::/48", "2001:db8:400::/38"
_CLONE_NEWNET = 0x40000000


def site_address(site, sixty_four=0):
    """An address of the `site`-th /48 of SITES_V6 (0 to 1,023), in its
    `sixty_four`-th /64."""
    return "2001:db8:%x:%x::1" % (0x400 + site, sixty_four)


def own_network():
    """Moves this test process, and every process it starts from now on,
    into a network namespace of its own, so that callers can come from
    addresses that are not loopback (the per-address bounds exempt it)
    without touching the machine's own network: its loopback interface up
    with SERVER_V4 and SERVER_V6, and every address of ELSEWHERE_V4,
    SITE_V6 and SITES_V6 routed to it. It goes when the process ends.
    Raises OSError where that cannot be (it takes root)."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    if libc.unshare(_CLONE_NEWNET) != 0:
        error = ctypes.get_errno()
        raise OSError(error, "no network namespace of its own: %s" % os.strerror(error))
    for command in (["link", "set", "lo", "up"],
                    ["addr", "add", SERVER_V4 + "/" + ELSEWHERE_V4.split("/")[1], "dev", "lo"],
                    ["-6", "addr", "add", SERVER_V6 + "/128", "dev", "lo"],
                    ["-6", "route", "add", "local", SITE_V6, "dev", "lo"],
                    ["-6", "route", "add", "local", SITES_V6, "dev", "lo"]):
        subprocess.run(["ip"] + command, check=True, capture_output=True)
    # Any address of these prefixes may be called from without being set up one by one.
    with open("/proc/sys/net/ipv6/ip_nonlocal_bind", "w") as f:
        f.write("1")


class Trickling:
    """Connections from `sources` (`each` per address) to the server at
    `host` (by default its address in the test's own network of the
    source's family) that send a request head announcing a `length`-byte
    body and then the body, `start` first and then `piece` bytes every
    `every` seconds (a byte every 0.5 s by default; an upload's body that
    starts as a snippet field, "performance=", is read as one however fast
    it comes), each opened again as soon as the server closes it; in a
    thread of their own until the block ends."""

    def __init__(self, server, sources, each, verb, length, host=None, every=0.5, piece=1, start=b""):
        self.server = server
        self.host = host
        self.every = every
        self.piece = b"A" * piece
        self.slots = [source for source in sources for _ in range(each)]
        self.head = b"POST /psl/%s/ HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % (verb.encode(), length) \
            + start
        self.socks = []
        self.opened = 0
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run)

    def _open(self, source):
        host = self.host or (SERVER_V6 if ":" in source else SERVER_V4)
        try:
            sock = socket.create_connection((host, self.server.port), timeout=5, source_address=(source, 0))
            sock.sendall(self.head)
        except OSError:
            return None
        self.opened += 1
        sock.setblocking(False)
        return sock

    def _run(self):
        self.socks = [self._open(source) for source in self.slots]
        while not self.stop.wait(self.every):
            for number, sock in enumerate(self.socks):
                if sock is not None and still_open(sock):
                    try:
                        sock.send(self.piece)  # what fits: the body is all one byte
                        continue
                    except BlockingIOError:  # the server is not reading it now
                        continue
                    except OSError:
                        pass
                if sock is not None:
                    sock.close()
                self.socks[number] = self._open(self.slots[number])
        for sock in self.socks:
            if sock is not None:
                sock.close()

    def held(self):
        """How many of the connections the server holds now."""
        return sum(1 for sock in list(self.socks) if sock is not None and still_open(sock))

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join(timeout=60)


def still_open(sock):
    """Whether the server still holds the connection (what it sent before
    closing, a 408 say, is read away)."""
    try:
        while sock.recv(65536, socket.MSG_DONTWAIT):
            pass
        return False
    except BlockingIOError:
        return True
    except OSError:
        return False


def snippet(seed, frames=10):
    """Snippet bytes: a 22-byte header and 7-byte frames."""
    header = bytes([seed % 256]) * 16 + (1).to_bytes(4, "little") + b"\x01\x00"
    cycle = bytes((seed + i) % 256 for i in range(256))
    return header + (cycle * (7 * frames // 256 + 1))[:7 * frames]


class ServerTest(unittest.TestCase):
    """A fresh server and data folder per test."""

    # More flags for the server.
    extra: Tuple[str, ...] = ()

    def database(self):
        """The store's database address: none, SQLite in the data folder."""
        return None

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="server-test-")
        self.server = ServerProcess(self.folder.name, extra=self.extra, database=self.database()).start()

    def tearDown(self):
        self.server.stop()
        self.folder.cleanup()

    def client(self, device, address=None):
        return Client(self.server, device, address)

    def account(self, device, handle, country="US", address=None):
        client = self.client(device, address)
        self.assertEqual(client.create_account(handle, country).text, "ok")
        return client


def cpu_seconds(work):
    """The CPU time `work()` takes in this process, in seconds."""
    started = time.process_time()
    work()
    return time.process_time() - started


def make_store_older(folder):
    """Takes the closed SQLite store of `folder` back to the schema's
    version 2: its snippets in the performance rows, compacted, as an older
    store that never held them twice."""
    db = sqlite3.connect(os.path.join(folder, "server.sqlite3"))
    with db:
        db.execute("UPDATE performances SET snippet = (SELECT data FROM snippets WHERE performance_id = id)")
        for table in ("snippets", "signed_changes", "account_origins", "account_devices"):
            db.execute("DROP TABLE IF EXISTS " + table)
        for index in ("performances_by_rating", "abuse_reports_by_device", "performances_by_device",
                      "session_stats_by_device", "devices_unseen", "abuse_reports_by_time", "events_by_time"):
            db.execute("DROP INDEX " + index)
        db.execute("ALTER TABLE devices DROP COLUMN last_seen")
        db.execute("UPDATE schema_version SET version = 2")
    db.execute("VACUUM")
    db.close()


def outside_address():
    """An IPv4 address of this machine that is not loopback, for a caller
    the per-address limits apply to (they exempt loopback); None when the
    machine has none."""
    for _, name in socket.if_nameindex():
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
            try:  # SIOCGIFADDR: the interface's IPv4 address
                answer = fcntl.ioctl(sock.fileno(), 0x8915, struct.pack("256s", name.encode()[:15]))
            except OSError:
                continue
        address = socket.inet_ntoa(answer[20:24])
        if not ipaddress.ip_address(address).is_loopback:
            return address
    return None


def form_values(body):
    return dict(urllib.parse.parse_qsl(body))


def wait_until(done, seconds=30.0, every=0.05):
    """Waits for a state the server reaches in its own time (a close, a
    count written after the reply); fails when it does not come."""
    deadline = time.monotonic() + seconds
    while not done():
        if time.monotonic() > deadline:
            raise AssertionError("not reached within %.0f s" % seconds)
        time.sleep(every)
