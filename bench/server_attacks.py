#!/usr/bin/env python3
"""The attack figures of the game's server, beside the load benchmark's
throughput (bench/server_load.py runs them with --attacks; alone:
/usr/bin/python3 bench/server_attacks.py). Each starts its own server (a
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
"""
import argparse
import base64
import concurrent.futures
import fcntl
import hashlib
import http.client
import os
import resource
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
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
    def __init__(self, folder, *extra, descriptors=None):
        self.folder = folder
        limit = (lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))) if descriptors else None
        env = dict(os.environ, PETAL_SHA_HASH_SECRET=APP_SECRET, PETAL_TARVO_SHA_HASH_SECRET=TARVO_SECRET,
                   PYTHONPATH=PROJECT, PYTHONDONTWRITEBYTECODE="1")
        catalogue = os.path.join(PROJECT, "server", "tests", "fixtures", "catalogue")
        self.process = subprocess.Popen(
            [sys.executable, "-m", "server", "--data", os.path.join(folder, "data"), "--port", "0",
             "--judging-port", "0", "--catalogue", catalogue, "--trusted-proxy", "127.0.0.1"] + list(extra),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, cwd=PROJECT, preexec_fn=limit)
        self.port = int(self.process.stdout.readline().split()[1])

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
    head = b"POST /psl/getconfigplist/ HTTP/1.1\r\nContent-Length: 65000\r\n\r\n"
    with tempfile.TemporaryDirectory(prefix="server-attack-") as folder:
        server = Server(folder, "--host", "0.0.0.0", descriptors=1024)

        def opened():
            try:
                sock = socket.create_connection((outside, server.port), timeout=5)
                sock.sendall(head)
                sock.setblocking(False)
                return sock
            except OSError:
                return None

        socks = [opened() for _ in range(count)]
        started = time.monotonic()
        latencies, held, next_byte = [], [], started
        while time.monotonic() - started < seconds:
            if time.monotonic() >= next_byte:
                next_byte += 1.0
                for number, sock in enumerate(socks):
                    if sock is not None and still_open(sock):
                        try:
                            sock.send(b"a")
                            continue
                        except OSError:
                            pass
                    if sock is not None:
                        sock.close()
                    socks[number] = opened()
                held.append(sum(1 for sock in socks if sock is not None and still_open(sock)))
            latencies.append(timed(lambda: server.post("getconfigplist", "device=BENCH")))
            time.sleep(0.5)
        print("trickled bodies from one address (server at 1024 descriptors): %d connections sending a byte a second,"
              " reopened when cut off, for %.0f s; the server held %d of them at the median; a player's requests "
              "meanwhile %s" % (count, seconds, statistics.median(held), latency_text(latencies)))
        for sock in socks:
            if sock is not None:
                sock.close()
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
    parser.add_argument("--only", choices=("slow", "uploads", "guesses", "trickled", "observations"),
                        help="run one attack alone")
    args = parser.parse_args()
    if args.only is None:
        run(args.connections, args.uploads, args.guesses, args.trickled, args.sessions)
        return
    {"slow": lambda: slow_connections(args.connections), "uploads": lambda: upload_memory(args.uploads),
     "guesses": lambda: password_guesses(args.guesses), "trickled": lambda: trickled_bodies(args.trickled),
     "observations": lambda: random_observations(args.sessions)}[args.only]()


if __name__ == "__main__":
    main()
