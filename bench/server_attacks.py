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
"""
import argparse
import base64
import concurrent.futures
import hashlib
import http.client
import os
import resource
import socket
import statistics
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


def run(connections=1500, uploads=16, guesses=200):
    slow_connections(connections)
    upload_memory(uploads)
    password_guesses(guesses)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--connections", type=int, default=1500)
    parser.add_argument("--uploads", type=int, default=16)
    parser.add_argument("--guesses", type=int, default=200)
    args = parser.parse_args()
    run(args.connections, args.uploads, args.guesses)


if __name__ == "__main__":
    main()
