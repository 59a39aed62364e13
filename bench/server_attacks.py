#!/usr/bin/env python3
"""The attack figures of the game's server, beside the load benchmark's
throughput (bench/server_load.py runs them with --attacks; alone:
/usr/bin/python3 bench/server_attacks.py; --server REV attacks the server
of that git revision instead). Each starts its own server (a
fresh data folder, default limits, 127.0.0.1 named as a trusted proxy so
that the attackers can come from made-up addresses) and sends traffic to
127.0.0.1 only, bounded in count and time:

- Slow connections: N sockets each sending one byte of a request head every
  2 s; how many the server still holds after 5, 15 and 30 s, and the
  latency of ordinary requests meanwhile.
- Memory per upload: U uploads of the largest body (a 1 MiB snippet whose
  Base64 is all "/", so 4.2 MB escaped) held one byte short of their end:
  the server's resident memory before, while they are held (per upload) and
  after they are cut off.
- Password guesses: G wrong passwords for one handle, from one address and
  from G addresses, as fast as the server answers: guesses per second, the
  server's CPU per guess, and how many it actually checked (PBKDF2).
- Trickled bodies from one address: B connections from this machine's
  address that is not loopback (the per-address bounds exempt loopback;
  skipped when there is none), each sending a request head and then its
  body a byte a second, reopened when cut off, for 60 s; how many the
  server holds, and a player's requests (one per 0.5 s) meanwhile.
- Random observations: a store of S judged sessions (three judges each),
  eight callers asking to observe a random one as fast as they are
  answered for 20 s: the observations' latency, and a player's song
  downloads meanwhile against the same downloads alone.

From many addresses (--many; each in a network namespace of the
benchmark's own, where the callers come from addresses of 10.77.0.0/16, of
the /48 2001:db8:77::/48 and of the /48s of 2001:db8:400::/38 themselves,
not through a proxy; it takes root):

- Guesses from many addresses: 200 /64s of one /48, 2,000 IPv4 addresses
  of eight /24s, or 1,000 /48s guessing one handle's password, a new
  device each guess, 32 at a time, for 60 s (--postgres: on PostgreSQL):
  wrong guesses sent and about how many the server checked (its CPU, as
  above); meanwhile the owner's phone, which signed in to the account
  before, and the owner's new tablet (at an address that never guessed)
  sign in 10 times, and new players register with passwords, timed against
  the same registrations without the attack.
- Trickled bodies from 8 and 40 addresses (IPv4, and /64s of several
  /48s): two snippet uploads each announcing 4 MB, sent two bytes a second
  or 30 KB a second, reopened when cut off; then 32 getconfigplist bodies
  from each of 40 addresses, two bytes a second; a player's signed uploads
  and list requests meanwhile.
- One /48 storing: four of its /64s uploading 1 MiB recordings as fast as
  they are answered, four devices each, for 85 s: the MiB stored.
- The day's budget (256 MiB) filled from 24 new IPv4 addresses with 1 MiB
  recordings; then players who stored on an earlier day upload theirs.
- One account signed in to from new device ids at 4 IPv4 addresses, as
  fast as they are answered, for 60 s: the rows of its devices the store
  holds after.
- Claimed devices (--postgres: on PostgreSQL): a phone once signed in to an
  account, moved to an account of its own after the owner changed the
  password, guesses from its IPv4 address, 4 at once for 60 s, then sends
  the right password; and guesses with the owner's phone's own id from
  2,000 IPv4 addresses and from 1,000 /48s, 32 at once for 60 s, while the
  phone signs in 15 times from where it made the account.
- Registration floods (--postgres as well): registrations with passwords
  from the /64s of 10 /48s (a new /64 each) and from 2,000 IPv4 addresses,
  64 at once for 60 s, while the owner's phone signs in 27 times and a new
  player registers 27 times.
- Neighbours (--postgres as well): a neighbour signs 30 new devices in to
  their own account from 30 /64s of the owner's /48, or from the IPv4
  address they share; then the owner's new tablet there sends the right
  password once a second until it gets in.
- Slow links: bodies holding the upload places from 12 or 40 IPv4
  addresses or 40 /64s of 20 /48s at 2.6 KB a second, from 8 or 40 IPv4
  addresses or 8 /64s of 4 /48s at 31 KiB a second, or from 8 or 40 IPv4
  addresses at 33 KiB a second (two each, reopened when cut off); players
  send signed 100 KB uploads whole, at 30 KB and at 8 KB a second for 40 s:
  how many are stored.
- The known share: --daily-store-budget 64, 12 devices at 4 addresses of
  one /24 (or 4 /64s of one /48) that stored a 92-byte snippet the day
  before store all they are let; then the player known from the day before
  uploads 100 KB three times.
- Rows: updatetwitterinfo with a new device id each time from 4 IPv4
  addresses for 30 s: the device rows the store holds, and after they are
  made 91 days old and the server started again.
- Every password the server hashes is counted (a sitecustomize of the
  tests, server/tests/hashes_counted, on the server's path): "checked" in
  the lines of the claimed devices, registrations and neighbours is that
  count, not an estimate.
- A frozen PostgreSQL (a throwaway cluster, server/tests/postgres_cluster.py):
  64 players asking throughout a 40 s freeze; after the thaw, how long
  until the first request is answered and how many requests begun after it
  fail.
"""
import argparse
import atexit
import base64
import concurrent.futures
import contextlib
import fcntl
import hashlib
import http.client
import multiprocessing
import os
import resource
import shutil
import socket
import sqlite3
import statistics
import struct
import subprocess
import sys
import tempfile
import time

PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(PROJECT, "server", "tests"))
import support  # noqa: E402  (the tests' client pieces: trickling connections, a network of one's own)
from support import Trickling, still_open  # noqa: E402
from server_requests import tree_of  # noqa: E402  (a revision's server/ taken with git archive)
APP_SECRET = "0123456789abcdef0123456789abcdef01234567"
TARVO_SECRET = "fedcba9876543210fedcba9876543210fedcba98"


def sha1(text):
    return hashlib.sha1(text.encode()).hexdigest()


def hash_form(fields, secret, escaped=()):
    digest = sha1(secret + "".join(fields[k] for k in sorted(fields)))
    sent = dict(fields)
    for key in escaped:
        sent[key] = sent[key].replace("%", "%25").replace("=", "%3D").replace("+", "%2B").replace("/", "%2F") \
            .replace("&", "%26")
    return "".join("%s=%s&" % (k, sent[k]) for k in sorted(sent)) + "d=" + digest


class Server:
    # The project folder whose server/ runs (--server).
    tree = PROJECT

    def __init__(self, folder, *extra, descriptors=None):
        self.folder = folder
        limit = (lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))) if descriptors else None
        # Every password the server hashes or checks is counted (hashes()).
        self.hashes_file = os.path.join(folder, "hashes")
        open(self.hashes_file, "wb").close()
        env = dict(os.environ, PETAL_SHA_HASH_SECRET=APP_SECRET, PETAL_TARVO_SHA_HASH_SECRET=TARVO_SECRET,
                   PYTHONPATH=self.tree + os.pathsep + support.HASHES_COUNTED, PYTHONDONTWRITEBYTECODE="1",
                   PETAL_TEST_HASHES=self.hashes_file)
        catalogue = os.path.join(PROJECT, "server", "tests", "fixtures", "catalogue")
        self.process = subprocess.Popen(
            [sys.executable, "-m", "server", "--data", os.path.join(folder, "data"), "--port", "0",
             "--judging-port", "0", "--catalogue", catalogue, "--trusted-proxy", "127.0.0.1"] + list(extra),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, cwd=self.tree, preexec_fn=limit)
        self.port = int(self.process.stdout.readline().split()[1])

    def sqlite(self):
        """The store's SQLite file, opened beside the server."""
        return sqlite3.connect(os.path.join(self.folder, "data", "server.sqlite3"), timeout=30)

    def log(self):
        with open(os.path.join(self.folder, "data", "server.log"), encoding="utf-8") as f:
            return f.read()

    def post(self, verb, body, address=None, segment="psl"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
        try:
            connection.putrequest("POST", "/%s/%s/" % (segment, verb), skip_accept_encoding=True)
            connection.putheader("Content-Length", str(len(body)))
            if address:
                connection.putheader("X-Forwarded-For", address)
            connection.endheaders(body.encode())
            reply = connection.getresponse()
            return reply.status, reply.read()
        finally:
            connection.close()

    def hashes(self):
        """The passwords the server has hashed or checked so far."""
        return os.path.getsize(self.hashes_file)

    def memory_mb(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS"):
                    return int(line.split()[1]) / 1024.0
        return 0.0

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        self.process.terminate()
        self.process.wait()


def slow_connections(count):
    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder:
        server = Server(folder, descriptors=1024)
        socks = []
        for _ in range(count):
            try:
                sock = socket.create_connection(("127.0.0.1", server.port), timeout=5)
                sock.sendall(b"POST /psl/getconfigplist/ HTTP/1.1\r\nX-Slow: ")
                sock.setblocking(False)
                socks.append(sock)
            except OSError:
                break
        started = time.monotonic()
        held, latencies = {}, []
        marks = [5, 15, 30]
        while marks:
            for sock in socks:
                if still_open(sock):
                    try:
                        sock.send(b"a")
                    except OSError:
                        pass
            asked = time.perf_counter()
            status, _ = server.post("getconfigplist", "device=BENCH")
            latencies.append((time.perf_counter() - asked, status))
            if time.monotonic() - started >= marks[0]:
                held[marks.pop(0)] = sum(still_open(sock) for sock in socks)
            time.sleep(2.0)
        log = server.log()
        print("slow connections (server at 1024 descriptors): %d opened, each sending a byte of its head every 2 s;"
              " still held 5 s after the last was opened: %d, 15 s: %d, 30 s: %d; ordinary requests meanwhile "
              "%d/%d answered, p50 %.1f ms, max %.1f ms; server %.0f MB; log %d lines, %d tracebacks" % (
                  len(socks), held[5], held[15], held[30], sum(status == 200 for _, status in latencies),
                  len(latencies), 1000 * statistics.median(t for t, _ in latencies),
                  1000 * max(t for t, _ in latencies), server.memory_mb(), log.count("\n"),
                  log.count("Traceback")))
        for sock in socks:
            sock.close()
        server.stop()


def upload_memory(count):
    snippet = b"\xff" * (1 << 20)  # Base64 all "/": every character escaped
    fields = {"device": "BENCH", "latitude": "0.000000", "longitude": "0.000000", "track": "1",
              "performance": base64.b64encode(snippet).decode()}
    body = hash_form(fields, APP_SECRET, ("performance",)).encode()
    head = b"POST /psl/uploadperformance/ HTTP/1.1\r\nContent-Length: %d\r\n\r\n" % len(body)
    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder:
        server = Server(folder, "--max-uploads", str(count))
        time.sleep(1.0)
        before = server.memory_mb()
        socks = []
        for _ in range(count):
            sock = socket.create_connection(("127.0.0.1", server.port), timeout=60)
            sock.sendall(head + body[:-1])
            socks.append(sock)
        time.sleep(3.0)  # everything sent has been read
        held = server.memory_mb()
        peak = held
        deadline = time.monotonic() + 300
        while any(still_open(sock) for sock in socks) and time.monotonic() < deadline:
            peak = max(peak, server.memory_mb())
            time.sleep(0.5)
        time.sleep(3.0)
        after = server.memory_mb()
        complete = server.post("uploadperformance", body.decode())[0]
        print("memory per upload: %d uploads of %.1f MB held one byte short: server %.0f MB before, %.0f MB while "
              "held (%.1f MB per upload), %.0f MB after they were cut off (%.0f s); one whole upload then: %d" % (
                  count, len(body) / 1e6, before, peak, (peak - before) / count, after,
                  time.monotonic() - deadline + 300, complete))
        for sock in socks:
            sock.close()
        server.stop()


def password_guesses(count):
    started = time.process_time()
    hashlib.pbkdf2_hmac("sha256", b"guess", b"salt" * 4, 100_000)  # the server's password check
    pbkdf2 = time.process_time() - started
    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder:
        server = Server(folder)
        owner = {"device": "OWNER", "h": "victim", "c": "US", "p": ""}
        server.post("accountsetupwithhandle", hash_form(owner, TARVO_SECRET, ("h", "p")), segment="tarvo")
        server.post("setaccountpassword", hash_form({"device": "OWNER", "p": "right"}, TARVO_SECRET, ("p",)),
                    segment="tarvo")

        def guesses(address_of, first):
            cpu, started = server.cpu_seconds(), time.monotonic()

            def guess(n):
                form = {"device": "G%05d" % n, "h": "victim", "c": "US", "p": "wrong%d" % n}
                return server.post("accountsetupwithhandle", hash_form(form, TARVO_SECRET, ("h", "p")),
                                   address_of(n), segment="tarvo")[1]

            with concurrent.futures.ThreadPoolExecutor(16) as pool:
                replies = list(pool.map(guess, range(first, first + count)))
            return time.monotonic() - started, server.cpu_seconds() - cpu, set(replies)

        one = lambda n: "198.51.100.7"  # noqa: E731
        many = lambda n: "203.0.%d.%d" % (n // 250, n % 250 + 1)  # noqa: E731
        runs = [("one address", guesses(one, 0))]
        # The same again, every guess refused unchecked: the cost of a guess without its check.
        _, refused_cpu, _ = guesses(one, count)
        runs.append(("%d addresses" % count, guesses(many, 2 * count)))
        for label, (wall, cpu, replies) in runs:
            checked = max(0.0, cpu - refused_cpu) / pbkdf2
            print("password guesses from %s: %d in %.1f s (%.0f per second), answers %s; server CPU %.1f ms per "
                  "guess; about %.0f of them checked (PBKDF2 %.0f ms each)" % (
                      label, count, wall, count / wall, sorted(replies), 1000 * cpu / count, checked, 1000 * pbkdf2))
        server.stop()


def outside_address():
    """This machine's IPv4 address that is not loopback, or None."""
    for _, name in socket.if_nameindex():
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
            try:  # SIOCGIFADDR
                answer = fcntl.ioctl(sock.fileno(), 0x8915, struct.pack("256s", name.encode()[:15]))
            except OSError:
                continue
        address = socket.inet_ntoa(answer[20:24])
        if not address.startswith("127."):
            return address
    return None


def latency_text(latencies):
    times = [t for t, _ in latencies]
    return "%d/%d answered, p50 %.0f ms, max %.0f ms" % (
        sum(status == 200 for _, status in latencies), len(latencies), 1000 * statistics.median(times),
        1000 * max(times))


def timed(post):
    asked = time.perf_counter()
    try:
        status = post()[0]
    except OSError:
        status = 0
    return time.perf_counter() - asked, status


def trickled_bodies(count, seconds=60.0):
    outside = outside_address()
    if outside is None:
        print("trickled bodies: skipped, this machine has no address but loopback to call from")
        return
    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder:
        server = Server(folder, "--host", "0.0.0.0", descriptors=1024)
        latencies, held = [], []
        with Trickling(server, [outside], count, "getconfigplist", 65000, host=outside, every=1.0) as trickling:
            started = time.monotonic()
            while time.monotonic() - started < seconds:
                held.append(trickling.held())
                latencies.append(timed(lambda: server.post("getconfigplist", "device=BENCH")))
                time.sleep(0.5)
        print("trickled bodies from one address (server at 1024 descriptors): %d connections sending a byte a second,"
              " reopened when cut off, for %.0f s; the server held %d of them at the median; a player's requests "
              "meanwhile %s" % (count, seconds, statistics.median(held), latency_text(latencies)))
        server.stop()


def judged_sessions_store(folder, count):
    """A data folder whose store holds `count` judged sessions."""
    sys.path.insert(0, PROJECT)
    from server.sqlite_store import SqliteStore
    store = SqliteStore(os.path.join(folder, "data"))
    sessions = [("S%07d" % n, 1, 1, "Morning Reed", "piper", "SE", "Novice", 0.0, 0.0, float(n), 7.0)
                for n in range(count)]
    judges = [(n + 1, slot, "judge%d" % slot, "FR", "Rookie", 50.0, 0.0, 0.0, 7, "fine", "[[1.0, \"j\", 3, \"\"]]")
              for n in range(count) for slot in range(3)]

    def fill():
        store._db.executemany(
            "INSERT INTO judging_sessions (short_id, performance_id, song_id, song_name, performer_name,"
            " performer_country, performer_level, performer_lat, performer_lon, created, rating)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", sessions)
        store._db.executemany(
            "INSERT INTO judging_judges (session_id, slot, name, country, level, alignment, lat, lon, score,"
            " comment, events) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", judges)

    store.run_batch([(fill, ())])
    store.close()


def random_observations(sessions, callers=8, seconds=20.0):
    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder:
        judged_sessions_store(folder, sessions)
        server = Server(folder)
        download = lambda: server.post("getsongbyid", "device=PLAYER&songid=1")  # noqa: E731
        alone = [timed(download) for _ in range(40)]
        observations, downloads = [], []
        deadline = time.monotonic() + seconds

        def observe(number):
            while time.monotonic() < deadline:
                observations.append(timed(lambda: server.post("observe", "device=OBS%d" % number)))

        with concurrent.futures.ThreadPoolExecutor(callers) as pool:
            for number in range(callers):
                pool.submit(observe, number)
            while time.monotonic() < deadline:
                downloads.append(timed(download))
                time.sleep(0.2)
        print("random observations among %d judged sessions: %d callers, %d observations in %.0f s (%s); a player's "
              "song downloads meanwhile %s, alone %s" % (sessions, callers, len(observations), seconds,
                                                          latency_text(observations), latency_text(downloads),
                                                          latency_text(alone)))
        server.stop()


# From many addresses --------------------------------------------------------
SITE = "2001:db8:77:%x::1"  # the /64s of one /48
FAR = "10.77.%d.%d"  # IPv4 addresses, each its own


def own_network():
    """This process and the servers it starts, in a network namespace of
    their own where any address of 10.77.0.0/16 and 2001:db8:77::/48 calls
    the server (server/tests/support.py); once."""
    if not getattr(own_network, "done", False):
        support.own_network()
        own_network.done = True


def post_from(server, source, verb, body, segment="psl"):
    """A request from `source` to the server on --host :: (its IPv4 or IPv6 address)."""
    host = support.SERVER_V6 if ":" in source else support.SERVER_V4
    reply = support.post(server.port, "/%s/%s/" % (segment, verb), body, host=host, source=source)
    return reply.status, reply.body


# The guessers of one handle: a name and where each guess comes from.
GUESSERS = {
    "200 /64s of one /48": lambda n: SITE % (n % 200 + 1),
    "2,000 IPv4 addresses (eight /24s)": lambda n: FAR % (100 + n // 250 % 8, n % 250 + 1),
    "1,000 /48s": lambda n: support.site_address(n % 1000),
}


def guesses_from_many(guessers, postgres=False, seconds=60.0, at_once=32):
    """One handle's password guessed from the addresses of `guessers`
    (GUESSERS), a new device each guess, `at_once` at a time, for
    `seconds`; meanwhile the owner's phone (which made the account) and the
    owner's tablet (never signed in to it, at an address that never
    guessed) sign in 10 times, and new players register with passwords."""
    own_network()
    address_of = GUESSERS[guessers]
    started = time.process_time()
    hashlib.pbkdf2_hmac("sha256", b"guess", b"salt" * 4, 100_000)
    pbkdf2 = time.process_time() - started

    def register(server, number, source):
        form = {"device": "NEW%05d" % number, "h": "newcomer%d" % number, "c": "US", "p": "pw%d" % number}
        asked = time.perf_counter()
        status, body = post_from(server, source, "accountsetupwithhandle", hash_form(form, TARVO_SECRET, ("h", "p")),
                                 segment="tarvo")
        return time.perf_counter() - asked, 200 if body == b"ok" else status

    def sign_in(server, device, source):
        form = {"device": device, "h": "victim", "c": "US", "p": "right"}
        try:
            status, body = post_from(server, source, "accountsetupwithhandle",
                                     hash_form(form, TARVO_SECRET, ("h", "p")), "tarvo")
        except (OSError, http.client.HTTPException):
            return "unanswered"
        return body.decode() if status == 200 else "%d %s" % (status, body.decode())

    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder, store_for(postgres) as database:
        server = Server(folder, "--host", "::", *database)
        sign_in(server, "OWNERPHONE", FAR % (9, 9))
        alone = [register(server, n, FAR % (8, n % 200 + 1)) for n in range(20)]
        cpu, hashed = server.cpu_seconds(), server.hashes()
        deadline = time.monotonic() + seconds
        sent = []

        def guess(thread):
            number = thread
            while time.monotonic() < deadline:
                form = {"device": "G%06d" % number, "h": "victim", "c": "US", "p": "wrong%d" % number}
                try:
                    sent.append(post_from(server, address_of(number), "accountsetupwithhandle",
                                          hash_form(form, TARVO_SECRET, ("h", "p")), "tarvo")[1])
                except (OSError, http.client.HTTPException):  # past an address's connections
                    sent.append(b"(unanswered)")
                number += at_once

        def attack(answers):
            with concurrent.futures.ThreadPoolExecutor(at_once) as pool:
                list(pool.map(guess, range(at_once)))
            answers.send((len(sent), sorted(set(sent))))

        # The guessers run in a process of their own, so that the players'
        # requests below are timed as the server answers them, not as they
        # wait for this interpreter behind the guessers' threads.
        answers, answered = multiprocessing.Pipe()
        attacker = multiprocessing.get_context("fork").Process(target=attack, args=(answered,))
        attacker.start()
        phone, tablet, during = [], [], []
        for turn in range(10):
            time.sleep(seconds / 12)
            phone.append(sign_in(server, "OWNERPHONE", FAR % (9, 10)))
            tablet.append(sign_in(server, "OWNERTABLET", FAR % (9, 11)))
            during += [register(server, 100 + 2 * turn + n, FAR % (7, 2 * turn + n + 1)) for n in range(2)]
        sent_count, sent_answers = answers.recv()
        attacker.join()
        spent = server.cpu_seconds() - cpu
        counted = server.hashes() - hashed - sum(status == 200 for _, status in during) - phone.count("ok") \
            - tablet.count("ok")
        # A guess refused unchecked costs what these cost: as many at once, for
        # 10 s, from one of the guessers' addresses, which has failed often
        # enough to wait.
        refused_cpu, refused_sent = server.cpu_seconds(), []
        deadline = time.monotonic() + 10.0

        def refused(thread):
            number = thread
            while time.monotonic() < deadline:
                form = {"device": "R%06d" % number, "h": "victim", "c": "US", "p": "again%d" % number}
                try:
                    refused_sent.append(post_from(server, address_of(0), "accountsetupwithhandle",
                                                  hash_form(form, TARVO_SECRET, ("h", "p")), "tarvo")[1])
                except (OSError, http.client.HTTPException):  # past the address's connections
                    pass
                number += at_once

        with concurrent.futures.ThreadPoolExecutor(at_once) as pool:
            list(pool.map(refused, range(at_once)))
        per_refused = (server.cpu_seconds() - refused_cpu) / len(refused_sent)
        checked = (spent - sent_count * per_refused) / pbkdf2 - len(during) - phone.count("ok") - tablet.count("ok")
        print("guesses from %s%s: %d wrong passwords for one handle in %.0f s, %d at once; answers %s; server CPU"
              " %.1f s, about %.0f wrong guesses checked by it (%.0f a minute; PBKDF2 %.0f ms), %d counted; the"
              " owner's phone signed in %s; the owner's new tablet %s; new players' registrations during the attack"
              " %s, without it %s" % (
                  guessers, " on PostgreSQL" if postgres else "", sent_count, seconds, at_once, sent_answers, spent,
                  max(0.0, checked), max(0.0, checked) * 60 / seconds, 1000 * pbkdf2, counted, tally(phone),
                  tally(tablet), latency_text(during), latency_text(alone)))
        server.stop()


def tally(answers):
    """How many of the answers said what, most often first."""
    return ", ".join("%s %d of %d" % (answer, answers.count(answer), len(answers))
                     for answer in sorted(set(answers), key=lambda answer: -answers.count(answer)))


@contextlib.contextmanager
def store_for(postgres):
    """The server's flags for its store: none (SQLite in its folder), or a
    database of a throwaway PostgreSQL cluster."""
    if not postgres:
        yield ()
        return
    import postgres_cluster  # the tests' throwaway cluster
    cluster = postgres_cluster.Cluster()
    try:
        yield ("--database", cluster.new_database())
    finally:
        cluster.stop()


def trickled_from_many(asked=70):
    own_network()
    upload = base64.b64encode(b"\x01" * 20_000).decode()
    uploaders = [  # what, addresses
        ("8 IPv4 addresses", [FAR % (1, n) for n in range(1, 9)]),
        ("8 /64s of 4 /48s", [support.site_address(site, n) for site in range(4) for n in range(1, 3)]),
        ("40 IPv4 addresses", [FAR % (2, n) for n in range(1, 41)]),
        ("40 /64s of 20 /48s", [support.site_address(site, n) for site in range(100, 120) for n in range(1, 3)]),
    ]
    paces = [  # what, seconds between pieces, bytes a piece
        ("2 bytes a second", 0.5, 1),
        ("30 KB a second", 0.25, 7_500),
    ]
    attacks = [  # what, addresses, connections each, verb, announced body, pace
        ("uploads from " + who, sources, 2, "uploadperformance", 4_000_000, pace)
        for who, sources in uploaders for pace in paces] + [
        ("connections from 40 IPv4 addresses", [FAR % (3, n) for n in range(1, 41)], 32, "getconfigplist", 65000,
         paces[0]),
        ("connections from 40 /64s of one /48", [SITE % (0x200 + n) for n in range(1, 41)], 32, "getconfigplist",
         65000, paces[0]),
    ]
    for what, sources, each, verb, length, (pace, every, piece) in attacks:
        with tempfile.TemporaryDirectory(prefix="server-attack-") as folder:
            server = Server(folder, "--host", "::", descriptors=1024 + 64)
            uploads, lists, held = [], [], []
            # An upload's body starts as its snippet field, so that it is read as one.
            start = b"performance=" if verb == "uploadperformance" else b""
            with Trickling(server, sources, each, verb, length, every=every, piece=piece, start=start) as trickling:
                time.sleep(2.0)  # the places taken
                for number in range(asked):
                    held.append(trickling.held())
                    if verb == "uploadperformance" and number % 3 == 0:
                        fields = {"device": "PLAYER", "latitude": "0.000000", "longitude": "0.000000", "track": "1",
                                  "performance": upload[:-8] + "%08d" % number}
                        uploads.append(timed(lambda: post_from(server, FAR % (200, 1), "uploadperformance",
                                                               hash_form(fields, APP_SECRET, ("performance",)))))
                    lists.append(timed(lambda: post_from(server, FAR % (200, 1), "newsongs", "device=PLAYER")))
                    time.sleep(0.25)
            log = server.log()
            print("trickled %s (%d connections, %d bytes announced each, %s, reopened; %d opened in all):"
                  " the server held %d at the median;%s a player's list requests %s; log: %d tracebacks, %d warnings" % (
                      what, len(trickling.slots), length, pace, trickling.opened, statistics.median(held),
                      " a player's signed uploads %s;" % latency_text(uploads) if uploads else "", latency_text(lists),
                      log.count("Traceback"), log.count(" warning: ")))
            server.stop()


def one_48_storing(seconds=85.0):
    own_network()
    recording = base64.b64encode(os.urandom(1 << 20)).decode()
    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder:
        server = Server(folder, "--host", "::")
        stored, refused = [], []
        deadline = time.monotonic() + seconds

        def store(sixty_four):
            number = 0
            while time.monotonic() < deadline:
                number += 1
                fields = {"device": "D%d_%d" % (sixty_four, number % 4), "latitude": "0.000000",
                          "longitude": "0.000000", "track": "1", "performance": recording[:-8] + "%08d" % number}
                status, _ = post_from(server, SITE % (0x300 + sixty_four), "uploadperformance",
                                      hash_form(fields, APP_SECRET, ("performance",)))
                (stored if status == 200 else refused).append(status)

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            list(pool.map(store, range(4)))
        print("one /48 storing from 4 of its /64s for %.0f s: %d MiB stored, then %d uploads refused (%s)" % (
            seconds, len(stored), len(refused), sorted(set(refused))))
        server.stop()


def budget_from_new_addresses(budget=256, addresses=24, known=4):
    """The day's budget (--daily-store-budget, MiB) filled from new
    addresses, four devices each, with 1 MiB recordings, eight at a time and
    as fast as they are answered; then players known before (each device
    stored a recording more than a day ago, each at an IPv4 /24 of its own)
    upload three recordings each, and a new player one."""
    own_network()
    recording = base64.b64encode(os.urandom(1 << 20)).decode()
    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder:
        server = Server(folder, "--host", "::", "--daily-store-budget", str(budget))

        def upload(device, source, number):
            fields = {"device": device, "latitude": "0.000000", "longitude": "0.000000", "track": "1",
                      "performance": recording[:-8] + "%08d" % number}
            return post_from(server, source, "uploadperformance", hash_form(fields, APP_SECRET, ("performance",)))[0]

        players = [("KNOWN%d" % n, FAR % (210 + n, 1)) for n in range(known)]  # each at a /24 of its own
        for number, (device, source) in enumerate(players):
            upload(device, source, number)
        db = server.sqlite()
        with db:
            db.execute("UPDATE performances SET created = created - 2 * 86400")
        db.close()
        stored, refused = [], []
        started = time.monotonic()

        def fill(address):
            number = 0
            while True:
                number += 1
                status = upload("D%d_%d" % (address, number % 4), FAR % (20, address + 1), 1000 * (address + 1) + number)
                if status != 200:
                    refused.append(status)
                    return
                stored.append(status)

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            list(pool.map(fill, range(addresses)))
        filled = time.monotonic() - started
        known_answers = [upload(device, source, 100_000 * (n + 1) + turn)
                         for n, (device, source) in enumerate(players) for turn in range(3)]
        newcomer = upload("NEWPLAYER", FAR % (211, 1), 999_999)
        log = server.log()
        print("a daily budget of %d MiB filled from %d new IPv4 addresses: %d MiB stored in %.0f s, then refused %s;"
              " players known before: %d of %d uploads stored (%s); a new player's upload: %d; log: %d warnings" % (
                  budget, addresses, len(stored), filled, sorted(set(refused)),
                  known_answers.count(200), len(known_answers), sorted(set(known_answers)), newcomer,
                  log.count(" warning: ")))
        server.stop()


def devices_of_one_account(seconds=60.0, addresses=4):
    """One account signed in to from new device ids (its password known) at
    `addresses` IPv4 addresses, as fast as they are answered, for
    `seconds`: the rows the store holds of the account's devices after."""
    own_network()
    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder:
        server = Server(folder, "--host", "::")

        def sign_in(device, source):
            form = {"device": device, "h": "owner", "c": "US", "p": "pw"}
            status, body = post_from(server, source, "accountsetupwithhandle", hash_form(form, TARVO_SECRET, ("h", "p")),
                                     "tarvo")
            return body.decode() if status == 200 else str(status)

        sign_in("OWNER", FAR % (220, 1))
        deadline = time.monotonic() + seconds
        answers = []

        def new_devices(address):
            number = 0
            while time.monotonic() < deadline:
                number += 1
                answers.append(sign_in("D%d_%06d" % (address, number), FAR % (221, address + 1)))

        with concurrent.futures.ThreadPoolExecutor(addresses) as pool:
            list(pool.map(new_devices, range(addresses)))
        db = server.sqlite()
        rows = [db.execute("SELECT COUNT(*) FROM %s" % table).fetchone()[0] for table in ("account_devices", "devices")]
        db.close()
        print("one account signed in to from new devices at %d IPv4 addresses for %.0f s: %s; the store holds %d rows"
              " of the account's devices and %d device rows" % (addresses, seconds, tally(answers), *rows))
        server.stop()


def sign_in_to(server, device, source, handle, password):
    """accountsetupwithhandle from `source`: the reply's text when 200, else its status."""
    form = {"device": device, "h": handle, "c": "US", "p": password}
    try:
        status, body = post_from(server, source, "accountsetupwithhandle", hash_form(form, TARVO_SECRET, ("h", "p")),
                                 "tarvo")
    except (OSError, http.client.HTTPException):  # past an address's connections
        return "unanswered"
    return body.decode() if status == 200 else str(status)


def attacking(send, seconds, at_once):
    """Runs `send(number)` (an answer's text) from `at_once` threads for
    `seconds`, each sending its next as soon as its last is answered, in a
    process of its own (so that the players' requests are timed as the
    server answers them, not behind the attackers' threads); returns a
    function that waits for the end and gives the answers ([answer])."""

    def attack(answers):
        deadline = time.monotonic() + seconds
        sent = []

        def run(thread):
            number = thread
            while time.monotonic() < deadline:
                sent.append(send(number))
                number += at_once

        with concurrent.futures.ThreadPoolExecutor(at_once) as pool:
            list(pool.map(run, range(at_once)))
        answers.send(sent)

    answers, answered = multiprocessing.Pipe()
    attacker = multiprocessing.get_context("fork").Process(target=attack, args=(answered,))
    attacker.start()

    def finished():
        sent = answers.recv()
        attacker.join()
        return sent

    return finished


def spaced(seconds, times, step):
    """`step()` `times` times spread over `seconds`: the answers."""
    answers = []
    for _ in range(times):
        time.sleep(seconds / (times + 1))
        answers.append(step())
    return answers


def claimed_devices(postgres=False, seconds=60.0, at_once=32):
    """Guesses sent with a device id the account knows. A phone that signed
    in to the account, then (after the owner changed the password) made an
    account of its own, guesses from its one IPv4 address, 4 at once, for
    `seconds`, then sends the right password. And the owner's phone's own id
    from 2,000 IPv4 addresses and from 1,000 /48s, `at_once` at once, while
    the phone signs in 15 times from where it made the account. Every
    password the server checks is counted."""
    own_network()
    where = " on PostgreSQL" if postgres else ""
    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder, store_for(postgres) as database:
        server = Server(folder, "--host", "::", *database)
        sign_in_to(server, "OWNERPHONE", FAR % (9, 9), "victim", "right")
        sign_in_to(server, "LENTPHONE", FAR % (5, 5), "victim", "right")
        post_from(server, FAR % (9, 9), "setaccountpassword",
                  hash_form({"device": "OWNERPHONE", "p": "changed"}, TARVO_SECRET, ("p",)), "tarvo")
        sign_in_to(server, "LENTPHONE", FAR % (5, 5), "theirs", "")
        hashed = server.hashes()
        sent = attacking(lambda n: sign_in_to(server, "LENTPHONE", FAR % (5, 5), "victim", "wrong%d" % n),
                         seconds, 4)()
        checked = server.hashes() - hashed
        right = sign_in_to(server, "LENTPHONE", FAR % (5, 5), "victim", "changed")
        print("a phone once signed in to the account guessing from its IPv4 address%s, 4 at once for %.0f s: %d wrong"
              " passwords sent (%s), %d checked; then the right one: %s" % (
                  where, seconds, len(sent), tally(sent), checked, right))
        server.stop()
    for guessers in ("2,000 IPv4 addresses (eight /24s)", "1,000 /48s"):
        address_of = GUESSERS[guessers]
        with tempfile.TemporaryDirectory(prefix="server-attack-") as folder, store_for(postgres) as database:
            server = Server(folder, "--host", "::", *database)
            sign_in_to(server, "OWNERPHONE", FAR % (9, 9), "victim", "right")
            sign_in_to(server, "OWNERPHONE", FAR % (9, 9), "second", "")
            hashed = server.hashes()
            finished = attacking(lambda n: sign_in_to(server, "OWNERPHONE", address_of(n), "victim", "wrong%d" % n),
                                 seconds, at_once)
            phone = spaced(seconds, 15, lambda: sign_in_to(server, "OWNERPHONE", FAR % (9, 9), "victim", "right"))
            sent = finished()
            checked = server.hashes() - hashed - phone.count("ok")
            print("guesses with the owner's phone's id from %s%s, %d at once for %.0f s: %d sent (%s), %d checked;"
                  " the phone at its address meanwhile %s" % (guessers, where, at_once, seconds, len(sent), tally(sent),
                                                              checked, tally(phone)))
            server.stop()


def registration_floods(postgres=False, seconds=60.0, at_once=64):
    """Registrations with passwords, a new device and handle each, from the
    /64s of 10 /48s (a new /64 each) and from 2,000 IPv4 addresses,
    `at_once` at once for `seconds` (more than the hashing queue holds);
    meanwhile the owner's phone (which made
    its account, then signed in to another) signs in with its password 27
    times from its address, and a new player registers 27 times."""
    own_network()
    floods = {
        "the /64s of 10 /48s, a new /64 each": lambda n: support.site_address(n % 10, n // 10 % 65536 + 1),
        "2,000 IPv4 addresses (eight /24s)": GUESSERS["2,000 IPv4 addresses (eight /24s)"],
    }
    for what, address_of in floods.items():
        with tempfile.TemporaryDirectory(prefix="server-attack-") as folder, store_for(postgres) as database:
            server = Server(folder, "--host", "::", *database)
            sign_in_to(server, "OWNERPHONE", FAR % (9, 9), "victim", "right")
            sign_in_to(server, "OWNERPHONE", FAR % (9, 9), "second", "")
            hashed = server.hashes()
            finished = attacking(lambda n: sign_in_to(server, "F%06d" % n, address_of(n), "flood%d" % n, "pw%d" % n),
                                 seconds, at_once)
            turns = iter(range(1, 1000))

            def step():
                turn = next(turns)
                return (sign_in_to(server, "OWNERPHONE", FAR % (9, 9), "victim", "right"),
                        sign_in_to(server, "NEW%d" % turn, FAR % (7, turn), "newcomer%d" % turn, "pw"))

            steps = spaced(seconds, 27, step)
            sent = finished()
            phone, newcomer = [step[0] for step in steps], [step[1] for step in steps]
            made = sent.count("ok")
            print("registrations from %s%s, %d at once for %.0f s: %d sent (%s), %d accounts made (%.0f a minute),"
                  " %d passwords hashed in all; the owner's phone meanwhile %s; a new player's registrations %s" % (
                      what, " on PostgreSQL" if postgres else "", at_once, seconds, len(sent), tally(sent), made,
                      made * 60 / seconds, server.hashes() - hashed, tally(phone), tally(newcomer)))
            server.stop()


def neighbours(postgres=False):
    """A neighbour signs 30 new devices in to their own account from the
    /64s of the owner's /48 (or from the IPv4 address the owner's router
    shares), each as soon as the address lets it; then the owner's new
    tablet there sends the right password, once a second until it gets in,
    and one more new device of the neighbour's account tries."""
    own_network()
    places = {
        "30 /64s of one /48": (lambda n: SITE % (0x500 + n), SITE % 0x600),
        "one IPv4 address": (lambda n: FAR % (40, 1), FAR % (40, 1)),
    }
    for what, (neighbour_at, owner_at) in places.items():
        with tempfile.TemporaryDirectory(prefix="server-attack-") as folder, store_for(postgres) as database:
            server = Server(folder, "--host", "::", *database)
            sign_in_to(server, "NEIGHBOUR", FAR % (41, 1), "nextdoor", "theirs")
            sign_in_to(server, "OWNER", FAR % (41, 2), "mine", "right")
            started, refused = time.monotonic(), []
            for number in range(30):
                while True:
                    answer = sign_in_to(server, "NEW%d" % number, neighbour_at(number), "nextdoor", "theirs")
                    if answer == "ok" or time.monotonic() - started > 300:
                        break
                    refused.append(answer)
                    time.sleep(0.5)
            spent = time.monotonic() - started
            # The owner's tablet tries once a second until it gets in, for a minute at most.
            owner, started = [], time.monotonic()
            while "ok" not in owner and time.monotonic() - started < 60:
                owner.append(sign_in_to(server, "OWNERTABLET", owner_at, "mine", "right"))
                time.sleep(0 if owner[-1] == "ok" else 1.0)
            hashed = server.hashes()
            more = sign_in_to(server, "ONEMORE", FAR % (42, 1), "nextdoor", "theirs")
            print("a neighbour's 30 new devices from %s%s, signed in in %.0f s (%s refused meanwhile): the owner's new"
                  " tablet there with the right password, once a second until it got in (at most 60 s): %s; one more"
                  " new device of the neighbour's account: %s, %d passwords checked for it" % (
                      what, " on PostgreSQL" if postgres else "", spent, tally(refused) or "none", tally(owner), more,
                      server.hashes() - hashed))
            server.stop()


def upload_body(device, snippet):
    """A signed snippet upload's body, as the application sends it."""
    fields = {"device": device, "latitude": "0.000000", "longitude": "0.000000", "track": "1",
              "performance": base64.b64encode(snippet).decode()}
    return hash_form(fields, APP_SECRET, ("performance",))


def paced_upload(server, source, body, rate):
    """A signed upload from `source` with its body sent at `rate` bytes a
    second (None: whole, with its head): its status, 0 when cut off unanswered."""
    host = support.SERVER_V6 if ":" in source else support.SERVER_V4
    try:
        return support.post(server.port, "/psl/uploadperformance/", body, host=host, source=source, rate=rate).status
    except (OSError, http.client.HTTPException):
        return 0


# Bodies holding the upload places: what, addresses (two bodies each), bytes a second.
SLOW_LINK_ATTACKS = [
    ("12 IPv4 addresses at 2.6 KB/s", [FAR % (11, n) for n in range(1, 13)], 2_600),
    ("40 IPv4 addresses at 2.6 KB/s", [FAR % (12, n) for n in range(1, 41)], 2_600),
    ("40 /64s of 20 /48s at 2.6 KB/s", [support.site_address(site, n) for site in range(100, 120) for n in (1, 2)],
     2_600),
    ("8 IPv4 addresses at 31 KiB/s", [FAR % (13, n) for n in range(1, 9)], 31 * 1024),
    ("40 IPv4 addresses at 31 KiB/s", [FAR % (14, n) for n in range(1, 41)], 31 * 1024),
    ("8 /64s of 4 /48s at 31 KiB/s", [support.site_address(site, n) for site in range(200, 204) for n in (1, 2)],
     31 * 1024),
    ("8 IPv4 addresses at 33 KiB/s", [FAR % (15, n) for n in range(1, 9)], 33 * 1024),
    ("40 IPv4 addresses at 33 KiB/s", [FAR % (16, n) for n in range(1, 41)], 33 * 1024),
]


def slow_links(postgres=False, seconds=40.0):
    """Players on slow links beside bodies holding the upload places
    (SLOW_LINK_ATTACKS, reopened as soon as cut off): for `seconds`, three
    players at addresses of their own each send signed uploads of some 100
    KB one after another (a second apart, a new device each), whole, at 30
    KB a second and at 8 KB a second."""
    own_network()
    paces = [("sent whole", None), ("at 30 KB/s", 30_000), ("at 8 KB/s", 8_000)]
    for what, sources, rate in SLOW_LINK_ATTACKS:
        with tempfile.TemporaryDirectory(prefix="server-attack-") as folder, store_for(postgres) as flags:
            server = Server(folder, "--host", "::", *flags)
            deadline = time.monotonic() + seconds
            replies = {pace: [] for pace, _ in paces}

            def player(number, pace, pace_rate):
                while time.monotonic() < deadline:
                    body = upload_body("SLOW%d_%d" % (number, len(replies[pace])), bytes(22) + os.urandom(72_000))
                    replies[pace].append(paced_upload(server, FAR % (230, number + 1), body, pace_rate))
                    time.sleep(1.0)

            with Trickling(server, sources, 2, "uploadperformance", 4_000_000, every=0.25, piece=rate // 4,
                           start=b"performance=") as trickling:
                time.sleep(2.0)  # the places taken
                with concurrent.futures.ThreadPoolExecutor(len(paces)) as pool:
                    list(pool.map(lambda job: player(*job), [(n, pace, r) for n, (pace, r) in enumerate(paces)]))
            print("bodies from %s (%d held, reopened; %d opened in all)%s: a player's 100 KB uploads %s" % (
                what, len(trickling.slots), trickling.opened, " on PostgreSQL" if postgres else "",
                "; ".join("%s %d of %d stored" % (pace, replies[pace].count(200), len(replies[pace]))
                          for pace, _ in paces)))
            server.stop()


def known_share(postgres=False, budget=64, recording_mb=1):
    """The day's budget's share kept for devices known before today against
    devices prepared a day earlier: with --daily-store-budget 64, 12 devices
    at 4 addresses of one prefix (an IPv4 /24, or /64s of one /48) each
    stored a 92-byte snippet the day before, as did the player; then the 12
    store 1 MiB recordings, and then 100 KB ones, until refused, and the
    player uploads three of 100 KB, and a device new today one."""
    own_network()
    prefixes = [("4 IPv4 addresses of one /24", [FAR % (240, n) for n in range(1, 5)]),
                ("4 /64s of one /48", [SITE % (0x400 + n) for n in range(1, 5)])]
    for what, sources in prefixes:
        with tempfile.TemporaryDirectory(prefix="server-attack-") as folder, store_for(postgres) as flags:
            server = Server(folder, "--host", "::", "--daily-store-budget", str(budget), *flags)
            prepared = [("PREPARED%d" % n, source) for n, source in enumerate(sources * 3)]
            player = ("PLAYER", FAR % (241, 1))
            for number, (device, source) in enumerate(prepared + [player]):
                paced_upload(server, source, upload_body(device, bytes(22) + bytes(70) + bytes([number])), None)
            older = "UPDATE performances SET created = created - 2 * 86400"
            if postgres:
                import postgres_cluster
                postgres_cluster.fetch(flags[1], older)
            else:
                db = server.sqlite()
                with db:
                    db.execute(older)
                db.close()
            stored = [0]
            started = time.monotonic()

            def fill(job):
                number, (device, source) = job
                for size in (recording_mb << 20, 100_000):
                    turn = 0
                    while True:
                        turn += 1
                        snippet = bytes(22) + os.urandom(size - 22 - 8) + ("%08d" % (1000 * number + turn)).encode()
                        if paced_upload(server, source, upload_body(device, snippet), None) != 200:
                            break
                        stored[0] += size

            with concurrent.futures.ThreadPoolExecutor(4) as pool:
                list(pool.map(fill, enumerate(prepared)))
            filled = time.monotonic() - started
            answers = [paced_upload(server, player[1], upload_body(player[0], bytes(22) + os.urandom(100_000)), None)
                       for _ in range(3)]
            newcomer = paced_upload(server, FAR % (242, 1), upload_body("NEWCOMER", bytes(22) + os.urandom(100_000)),
                                    None)
            print("the known share against 12 devices prepared a day earlier at %s (--daily-store-budget %d%s): they"
                  " stored %.1f MiB in %.0f s; the player known from the day before %s; a device new today %d;"
                  " log: %d warnings" % (what, budget, ", PostgreSQL" if postgres else "", stored[0] / (1 << 20),
                                         filled, tally(answers), newcomer, server.log().count(" warning: ")))
            server.stop()


def rows_flood(postgres=False, seconds=30.0, addresses=4):
    """updatetwitterinfo with a new device id each time from `addresses`
    IPv4 addresses, as fast as they are answered, for `seconds`: the device
    rows the store holds after; then the same rows made 91 days old and the
    server started again: the rows left once it has aged them out."""
    own_network()
    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder, store_for(postgres) as flags:
        server = Server(folder, "--host", "::", *flags)

        def count(sql):
            if postgres:
                import postgres_cluster
                return postgres_cluster.fetch(flags[1], sql)
            db = server.sqlite()
            with db:
                rows = db.execute(sql).fetchall()
            db.close()
            return rows

        deadline = time.monotonic() + seconds
        answers = []

        def flood(address):
            number = 0
            while time.monotonic() < deadline:
                number += 1
                form = {"device": "F%d_%07d" % (address, number), "username": "fan", "password": ""}
                status, _ = post_from(server, FAR % (250, address + 1), "updatetwitterinfo",
                                      hash_form(form, TARVO_SECRET, ("username", "password")), "tarvo")
                answers.append(status)

        with concurrent.futures.ThreadPoolExecutor(addresses) as pool:
            list(pool.map(flood, range(addresses)))
        rows = count("SELECT COUNT(*) FROM devices")[0][0]
        server.stop()
        try:
            count("UPDATE devices SET last_seen = last_seen - 91 * 86400, first_seen = first_seen - 91 * 86400")
        except Exception:  # a server that keeps no time a device was last seen
            count("UPDATE devices SET first_seen = first_seen - 91 * 86400")
        server = Server(folder, "--host", "::", *flags)
        time.sleep(5.0)  # the first sweep
        left = count("SELECT COUNT(*) FROM devices")[0][0]
        print("updatetwitterinfo with a new device each time from %d IPv4 addresses for %.0f s%s: %s; the store"
              " holds %d device rows; 91 days later %d" % (addresses, seconds, " on PostgreSQL" if postgres else "",
                                                        tally(answers), rows, left))
        server.stop()


def frozen_database(freeze=40.0, players=64):
    own_network()
    import postgres_cluster  # the tests' throwaway cluster
    cluster = postgres_cluster.Cluster()
    try:
        with tempfile.TemporaryDirectory(prefix="server-attack-") as folder:
            server = Server(folder, "--database", cluster.new_database())
            form = {"device": "DEV1", "h": "keeper", "c": "US", "p": ""}
            server.post("accountsetupwithhandle", hash_form(form, TARVO_SECRET, ("h", "p")), segment="tarvo")
            asks = [lambda: server.post("getsongbyid", "device=DEV1&songid=1"),
                    lambda: server.post("isdeviceloggedin", hash_form({"device": "DEV1"}, TARVO_SECRET), segment="tarvo"),
                    lambda: server.post("newperformances", "device=DEV1")]
            asked, ending = [], []

            def player(number):
                while not ending:
                    began = time.monotonic()
                    status = asks[number % len(asks)]()[0]
                    asked.append((began, time.monotonic(), status))
                    number += 1
                    time.sleep(0.05)

            with concurrent.futures.ThreadPoolExecutor(players) as pool:
                for number in range(players):
                    pool.submit(player, number)
                time.sleep(2.0)
                cluster.freeze()
                time.sleep(freeze)
                cluster.thaw()
                thaw = time.monotonic()
                time.sleep(10.0)
                ending.append(True)
            after = [(began, ended, status) for began, ended, status in asked if began >= thaw]
            first = min(ended for began, ended, status in asked if ended >= thaw and status == 200)
            print("a frozen PostgreSQL (%.0f s, %d players asking throughout): the first request answered %.2f s after"
                  " the thaw; of the %d begun after it %d failed, the slowest took %.2f s" % (
                      freeze, players, first - thaw, len(after), sum(status != 200 for _, _, status in after),
                      max(ended - began for began, ended, _ in after)))
            server.stop()
    finally:
        cluster.stop()


def many_addresses():
    for guessers in GUESSERS:
        guesses_from_many(guessers)
    for guessers in list(GUESSERS)[1:]:
        guesses_from_many(guessers, postgres=True)
    for postgres in (False, True):
        claimed_devices(postgres)
        registration_floods(postgres)
        neighbours(postgres)
    trickled_from_many()
    one_48_storing()
    budget_from_new_addresses()
    devices_of_one_account()
    for postgres in (False, True):
        slow_links(postgres)
        known_share(postgres)
        rows_flood(postgres)
    frozen_database()


def run(connections=1500, uploads=16, guesses=200, trickled=1100, sessions=300_000):
    slow_connections(connections)
    upload_memory(uploads)
    password_guesses(guesses)
    trickled_bodies(trickled)
    random_observations(sessions)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--connections", type=int, default=1500)
    parser.add_argument("--uploads", type=int, default=16)
    parser.add_argument("--guesses", type=int, default=200)
    parser.add_argument("--trickled", type=int, default=1100)
    parser.add_argument("--sessions", type=int, default=300_000)
    parser.add_argument("--many", action="store_true", help="then the attacks from many addresses (as root)")
    parser.add_argument("--only", choices=("slow", "uploads", "guesses", "trickled", "observations", "guesses48",
                                           "guesses-ipv4", "guesses-48s", "trickled-many", "storing48",
                                           "budget", "devices", "frozen-database", "claimed", "registrations",
                                           "neighbours", "slow-links", "known-share", "rows"),
                        help="run one attack alone")
    parser.add_argument("--postgres", action="store_true",
                        help="the guesses, claimed devices, registrations, neighbours, slow links, known share and"
                             " rows on PostgreSQL")
    parser.add_argument("--server", help="a git revision (or a project folder) whose server is attacked instead")
    args = parser.parse_args()
    if args.server:
        folder = tempfile.mkdtemp(prefix="server-attack-tree-")
        atexit.register(shutil.rmtree, folder, ignore_errors=True)
        Server.tree = tree_of(args.server, folder)
    if args.only is None:
        run(args.connections, args.uploads, args.guesses, args.trickled, args.sessions)
        if args.many:
            many_addresses()
        return
    guessers = list(GUESSERS)
    {"slow": lambda: slow_connections(args.connections), "uploads": lambda: upload_memory(args.uploads),
     "guesses": lambda: password_guesses(args.guesses), "trickled": lambda: trickled_bodies(args.trickled),
     "observations": lambda: random_observations(args.sessions),
     "guesses48": lambda: guesses_from_many(guessers[0], args.postgres),
     "guesses-ipv4": lambda: guesses_from_many(guessers[1], args.postgres),
     "guesses-48s": lambda: guesses_from_many(guessers[2], args.postgres),
     "trickled-many": trickled_from_many, "storing48": one_48_storing, "budget": budget_from_new_addresses,
     "devices": devices_of_one_account, "frozen-database": frozen_database,
     "claimed": lambda: claimed_devices(args.postgres), "registrations": lambda: registration_floods(args.postgres),
     "neighbours": lambda: neighbours(args.postgres), "slow-links": lambda: slow_links(args.postgres),
     "known-share": lambda: known_share(args.postgres), "rows": lambda: rows_flood(args.postgres)}[args.only]()


if __name__ == "__main__":
    main()
